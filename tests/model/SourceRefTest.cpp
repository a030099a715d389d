/*
 * Checks how a reference to a quoted source is shown and stored. A reference points either at
 * lines of a file or at a passage of a document, and carries the outcome of checking its quote:
 * unchecked, passed or failed with a reason. The tests cover the location text, the message of
 * each failure and the JSON forms, where each variant is an object with a single key naming it.
 */
#include <gtest/gtest.h>

#include "model/SourceRef.h"

namespace nivlet::source_ref_test {
namespace {

using Failure = SourceRef::Failure;

// Path and quote are fixed, so two references built with the same arguments are equal; the hash
// check at the end relies on this.
SourceRef fileRef(std::int64_t from, std::int64_t to, std::optional<CitedFile> file = std::nullopt) {
    return SourceRef("docs/setup.md", from, to, "quote", SourceRef::Unchecked{}, std::move(file));
}

TEST(SourceRefTest, Location) {
    // A range of one line is written as a single number.
    EXPECT_EQ(fileRef(12, 12).location(), "docs/setup.md:12");
    EXPECT_EQ(fileRef(12, 14).location(), "docs/setup.md:12-14");
    // The location prints the numbers as they stand: a reversed or negative range is neither
    // swapped nor clamped.
    EXPECT_EQ(fileRef(14, 12).location(), "docs/setup.md:14-12");
    EXPECT_EQ(fileRef(-1, 2).location(), "docs/setup.md:-1-2");
    // A cited file with a path of its own replaces path and line numbers together; without one the
    // usual form returns.
    EXPECT_EQ(fileRef(1, 2, CitedFile(SourceRecord(), {}, 1, "docs/setup.docx")).location(), "docs/setup.docx");
    EXPECT_EQ(fileRef(1, 2, CitedFile(SourceRecord(), {}, 1, std::nullopt)).location(), "docs/setup.md:1-2");
    SourceRef passage(SourceRef::Passage{"design.md", std::nullopt, "Design", "b4"}, "q", SourceRef::Unchecked{});
    EXPECT_EQ(passage.location(), "Design");
    // Without a title the passage falls back to its file name, and the path set next plays no part
    // while a passage is present.
    passage.passage->title.reset();
    passage.path = "ignored";
    EXPECT_EQ(passage.location(), "design.md");
}

TEST(SourceRefTest, FailureMessages) {
    // The flag tells whether the cited lines may be shown beside the message. It is false for the
    // four failures where the source was out of reach or cited in the wrong way. Only a count of
    // exactly 1 takes the singular "line", so 0 and -1 read "lines".
    const std::vector<std::tuple<Failure, std::string, bool>> cases{
        {SourceRef::OutsideFolder{}, "Path is outside the folder", false},
        {SourceRef::NotInCopy{}, "File was not among what the run could read", false},
        {SourceRef::NoSuchLines{1}, "File has 1 line", true},
        {SourceRef::NoSuchLines{0}, "File has 0 lines", true},
        {SourceRef::NoSuchLines{250}, "File has 250 lines", true},
        {SourceRef::NoSuchLines{-1}, "File has -1 lines", true},
        {SourceRef::TooWide{}, "Cites too many lines", true},
        {SourceRef::TooShort{}, "Quote too short to check", true},
        {SourceRef::NotAtLines{7}, "Quote is at line 7, not these", true},
        {SourceRef::NotInFile{}, "Quote is not in this file", true},
        {SourceRef::DocumentNotRead{}, "Document was not in this run", false},
        {SourceRef::NoSuchBlock{}, "No such passage in this document", true},
        {SourceRef::NotAtBlock{"b9"}, "Quote is in another passage of this document", true},
        {SourceRef::NotInDocument{}, "Quote is not in this document", true},
        {SourceRef::DocumentByLine{}, "Cites a document by line, not by passage", false},
    };
    for (const auto& [failure, message, mayShow] : cases) {
        EXPECT_EQ(failure.message(), message);
        EXPECT_EQ(failure.mayShowLines(), mayShow) << message;
        // Goes through text and back, so the written form has to carry the values too, such as the
        // 7 in NotAtLines.
        EXPECT_EQ(Failure::fromJson(*Json::parseOrdered(failure.toJson().dump())), failure) << message;
    }
    EXPECT_EQ(label(SourceRef::QuoteKind::comment), "Comment");
}

TEST(SourceRefTest, Json) {
    // A passage still writes path, from and to, as an empty string and zeros, while its absent run
    // and title are left out.
    const SourceRef passage(SourceRef::Passage{"d.md", std::nullopt, std::nullopt, "b2"}, "q", SourceRef::Unchecked{});
    EXPECT_EQ(passage.toJson().dump(),
              R"({"path":"","from":0,"to":0,"quote":"q","check":{"unchecked":{}},"passage":{"file":"d.md","block":"b2"}})");
    // A value without a name is stored under "_0", and a failure nests its own single-key object
    // inside, as in notAtBlock with found.
    const std::vector<std::pair<SourceRef::Check, std::string>> checks{
        {SourceRef::Passed{SourceRef::QuoteKind::comment}, R"({"passed":{"_0":"comment"}})"},
        {SourceRef::Failed{SourceRef::NotInFile{}}, R"({"failed":{"_0":{"notInFile":{}}}})"},
        {SourceRef::Failed{SourceRef::NoSuchLines{12}}, R"({"failed":{"_0":{"noSuchLines":{"fileLines":12}}}})"},
        {SourceRef::Failed{SourceRef::NotAtBlock{"b3"}}, R"({"failed":{"_0":{"notAtBlock":{"found":"b3"}}}})"},
    };
    for (const auto& [check, text] : checks) {
        EXPECT_EQ(check.toJson().dump(), text);
        EXPECT_EQ(SourceRef::Check::fromJson(*Json::parseOrdered(text)), check);
    }
    // Two known keys, no key and an unknown key all give the same message, so only recognised keys
    // are counted.
    for (const char* bad : {R"({"passed":{"_0":"code"},"failed":{"_0":{"tooWide":{}}}})", "{}", R"({"checked":{}})"}) {
        try {
            SourceRef::Check::fromJson(*Json::parseOrdered(bad));
            // Reached only when nothing was thrown; the catch is written out because the message
            // is compared as well.
            ADD_FAILURE() << bad;
        } catch (const DecodingError& e) {
            EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
        }
    }
    // The kind is case-sensitive, and the value under "unchecked" has to be an object even though
    // it holds nothing.
    EXPECT_THROW(SourceRef::Check::fromJson(*Json::parseOrdered(R"({"passed":{"_0":"Code"}})")), DecodingError);
    EXPECT_THROW(SourceRef::Check::fromJson(*Json::parseOrdered(R"({"unchecked":[]})")), DecodingError);

    SourceRef a = fileRef(1, 2), b = a;
    b.check = SourceRef::Passed{SourceRef::QuoteKind::code};
    EXPECT_NE(a, b);
    // Equal references must hash alike, so a separately built one is used. Nothing is asked of the
    // hash of b, since unequal values may collide.
    EXPECT_EQ(std::hash<SourceRef>{}(a), std::hash<SourceRef>{}(fileRef(1, 2)));
}

}  // namespace
}  // namespace nivlet::source_ref_test
