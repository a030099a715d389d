/*
 * Checks that section plans survive reading from JSON and writing back, and which values the
 * reader accepts. The tests parse one sample section, change a single key where needed and decode
 * the result. An unknown genre text is tolerated, while an unknown shape kind is an error.
 */
#include <gtest/gtest.h>

#include "model/SectionPlan.h"

namespace nivlet::section_plan_test {
namespace {

// The ordered type keeps keys as written, which lets a dump be compared with its source text. The
// text must be valid JSON, as the result is dereferenced unchecked.
ordered_json parse(const std::string& text) { return *Json::parseOrdered(text); }

// Keys stand in the order toJson writes them and without spaces, because the round trip compares
// the text exactly.
const std::string section =
    R"({"end":{"block":"b3"},"title":"T","keyIdeas":["a","b","c"],)"
    R"("ideaSentences":[{"block":"b1","offset":0},null,{"block":"b2","sentence":"s4"}],"genre":"ai_reply"})";

TEST(SectionPlanTest, SectionsRoundTrip) {
    const auto s = SectionPlan::Section::fromJson(parse(section));
    EXPECT_EQ(s.genre, Genre::aiReply);
    ASSERT_TRUE(s.ideaSentences);
    ASSERT_EQ(s.ideaSentences->size(), 3u);
    // The null keeps its place, so the sentence after it still belongs to the third idea, "c".
    EXPECT_FALSE((*s.ideaSentences)[1]);
    EXPECT_EQ((*s.ideaSentences)[0]->offset, 0);  // an offset of 0 stays, and is written
    EXPECT_FALSE(s.end.offset || s.end.sentence);
    EXPECT_FALSE(s.terms || s.shape);
    EXPECT_EQ(s.toJson().dump(), section);

    auto withTerms = parse(section);
    withTerms["terms"] = ordered_json::array();
    const auto t = SectionPlan::Section::fromJson(withTerms);
    ASSERT_TRUE(t.terms);
    EXPECT_NE(t, s);  // an empty list differs from an absent one
    EXPECT_NE(t.toJson().dump().find(R"("terms":[])"), std::string::npos);

    const SectionPlan empty = SectionPlan::fromJson(parse(R"({"sections":[],"model":"m","createdAt":5.5})"));
    EXPECT_TRUE(empty.sections.empty());
    EXPECT_EQ(empty.createdAt, 5.5);
}

TEST(SectionPlanTest, GenresAndShapes) {
    // Matching is exact: "ai_reply" is the written form, so the enumerator's spelling "aiReply"
    // and the capitalised "Essay" both fall back to other.
    const std::vector<std::pair<std::string, Genre>> genres{
        {"\"news\"", Genre::news}, {"\"ai_reply\"", Genre::aiReply}, {"\"aiReply\"", Genre::other},
        {"\"Essay\"", Genre::other}, {"\"\"", Genre::other},         {"\"poem\"", Genre::other}};
    for (const auto& [value, genre] : genres) {
        auto s = parse(section);
        s["genre"] = parse(value);
        EXPECT_EQ(SectionPlan::Section::fromJson(s).genre, genre) << value;
    }
    // The fallback covers strings alone; null, a number, an object or a missing key throws.
    for (const char* bad : {"null", "3", "{}"}) {
        auto s = parse(section);
        s["genre"] = parse(bad);
        EXPECT_THROW(SectionPlan::Section::fromJson(s), DecodingError) << bad;
    }
    auto missing = parse(section);
    missing.erase("genre");
    EXPECT_THROW(SectionPlan::Section::fromJson(missing), DecodingError);

    EXPECT_EQ(SectionPlan::Shape::fromJson(parse(R"({"kind":"chain","sentence":{"block":"b1"}})")).kind,
              SectionPlan::Shape::Kind::chain);
    // A shape kind has no fallback value, so "none" and even "Table" with a capital throw.
    for (const char* kind : {"none", "Table", "list"})
        EXPECT_THROW(SectionPlan::Shape::fromJson(parse(std::string(R"({"kind":")") + kind + R"(","sentence":{"block":"b1"}})")),
                     DecodingError)
            << kind;
    // Pins the order of the cases as well as their number, so adding or moving an enumerator shows
    // up here.
    EXPECT_EQ(allCases<SectionPlan::Shape::Kind>(),
              (std::array{SectionPlan::Shape::Kind::table, SectionPlan::Shape::Kind::steps, SectionPlan::Shape::Kind::chain}));
    EXPECT_EQ(allCases<Genre>(), (std::array{Genre::news, Genre::essay, Genre::textbook, Genre::narrative,
                                             Genre::technical, Genre::aiReply, Genre::other}));

    SectionPlan a{{SectionPlan::Section::fromJson(parse(section))}, "m", 1};
    SectionPlan b = a;
    // The copy owns its sections, so this leaves a unchanged and equality has to look inside them.
    b.sections[0].genre = Genre::news;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace nivlet::section_plan_test
