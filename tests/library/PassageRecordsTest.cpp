#include <gtest/gtest.h>

#include <cmath>

#include "library/PassageRecords.h"
#include "platform/Error.h"

namespace nivlet::passage_records_test {
namespace {

TEST(PassageRecordsTest, MissAndClose) {
    PassageSearch::Query words;
    words.terms = {"tide"};
    PassageSearch::Query phrase;
    phrase.phrases = {"high tide"};
    PassageSearch::Query dateOnly;
    dateOnly.dateWords = "last week";

    auto result = [](const PassageSearch::Query& q, std::optional<double> firstMatch) {
        PassageResult r;
        r.query = q;
        if (firstMatch) {
            PassageHit hit;
            hit.match = *firstMatch;
            r.hits.push_back(hit);
        }
        return r;
    };
    const struct {
        PassageResult result;
        bool miss;
    } cases[] = {
        {result(words, 0.5), false},    {result(words, 0.49), true}, {result(phrase, 1.0), false},
        {result(words, NAN), true},     {result(dateOnly, 0), false}, {result(words, std::nullopt), true},
        {result(dateOnly, std::nullopt), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.isMiss(), c.miss);
        EXPECT_EQ(c.result.isClose(), !c.miss);
    }
}

TEST(PassageRecordsTest, ScopesProgressAndNotes) {
    EXPECT_EQ(PassageSearch::scope("read"), PassageSearch::Scope::read);
    EXPECT_EQ(PassageSearch::scope("library"), PassageSearch::Scope::library);
    EXPECT_FALSE(PassageSearch::scope("Read"));
    EXPECT_EQ(PassageSearch::title(PassageSearch::Scope::library), "All");
    EXPECT_EQ(PassageSearch::title(PassageSearch::Scope::read), "Read");

    EXPECT_TRUE(PassageIndexProgress(3, 2, 5).isDone());
    EXPECT_FALSE(PassageIndexProgress(3, 1, 5).isDone());
    EXPECT_TRUE(PassageIndexProgress().isDone());

    PassageHit hit;
    hit.file = FolderLines("f", "p", 1, 2);
    EXPECT_FALSE(hit.isNote());
    hit.noteThread = UUID::random();
    EXPECT_TRUE(hit.isNote());
}

TEST(PassageRecordsTest, FolderLinesLabelAndJson) {
    EXPECT_EQ(FolderLines("/repo", "src/a.cpp", 12, 18).label(), "src/a.cpp:12-18");
    EXPECT_EQ(FolderLines("/repo", "src/a.cpp", 12, 12).label(), "src/a.cpp:12");
    EXPECT_EQ(FolderLines("/repo", "a", 9, 3).label(), "a:9-3");

    const FolderLines lines("/repo", "a.txt", 1, 4);
    EXPECT_EQ(Json::write(lines.toJson()), R"({"folder":"/repo","path":"a.txt","from":1,"to":4})");
    EXPECT_EQ(FolderLines::fromJson(ordered_json::parse(R"({"to":4,"from":1,"path":"a.txt","folder":"/repo","x":0})")),
              lines);
    for (const char* bad : {R"({"folder":"/r","path":"a","from":1})", R"({"folder":"/r","path":"a","from":"1","to":2})",
                            R"([1])"})
        EXPECT_THROW(FolderLines::fromJson(ordered_json::parse(bad)), DecodingError) << bad;
}

}  // namespace
}  // namespace nivlet::passage_records_test
