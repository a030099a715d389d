#include "citations/CitedLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace nivlet::cited_lines_test {
namespace {

namespace fs = std::filesystem;
using CitedLines::Found;
using CitedLines::Line;
using CitedLines::QuoteGone;
using CitedLines::Unavailable;

SourceRef reference(std::string path, std::int64_t from, std::int64_t to, std::string quote,
                    SourceRef::Check check = SourceRef::Passed{SourceRef::QuoteKind::code}) {
    return SourceRef(std::move(path), from, to, std::move(quote), std::move(check));
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> lines;
    for (int k = 1; k <= count; ++k) lines.push_back("line " + std::to_string(k));
    return lines;
}

std::vector<std::int64_t> numbers(const std::vector<Line>& lines) {
    std::vector<std::int64_t> out;
    for (const Line& line : lines) out.push_back(line.number);
    return out;
}

TEST(CitedLinesTest, TheWindowHoldsContextAroundTheQuote) {
    const auto reading = CitedLines::reading(numbered(30), reference("a.c", 3, 4, "line 3 line 4"), 6);
    const auto& lines = std::get<Found>(reading).lines;
    EXPECT_EQ(numbers(lines), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(lines[2].isCited && lines[3].isCited && !lines[1].isCited && !lines[4].isCited);
    EXPECT_EQ(lines[2].quote, (Text::Range{0, 6}));
    EXPECT_EQ(lines[3].quote, (Text::Range{0, 6}));
    EXPECT_FALSE(lines[4].quote);
}

TEST(CitedLinesTest, AQuoteOverTwoLinesMarksTheEndOfOneAndTheStartOfTheNext) {
    const std::vector<std::string> file{"int a = 1; int b", "    = 2; int c;"};
    const auto reading = CitedLines::reading(file, reference("a.c", 1, 2, "int b = 2;"), 6);
    const auto& lines = std::get<Found>(reading).lines;
    EXPECT_EQ(lines[0].quote, (Text::Range{11, 5}));
    EXPECT_EQ(lines[1].quote, (Text::Range{4, 4}));
}

TEST(CitedLinesTest, TheWindowFollowsAQuoteThatMoved) {
    std::vector<std::string> file = numbered(20);
    file.insert(file.begin(), {"new 1", "new 2", "new 3"});
    // Cited as lines 5-6, a check that failed with notAtLines is read all the same.
    const auto reading = CitedLines::reading(
        file, reference("a.c", 5, 6, "line 5 line 6", SourceRef::Failed{SourceRef::NotAtLines{8}}), 1);
    const auto& lines = std::get<Found>(reading).lines;
    EXPECT_EQ(numbers(lines), (std::vector<std::int64_t>{7, 8, 9, 10}));
    EXPECT_TRUE(lines[1].isCited && lines[2].isCited && !lines[0].isCited);
}

TEST(CitedLinesTest, AGoneQuoteShowsTheOldPlaceClampedToTheFile) {
    const auto reading = CitedLines::reading(numbered(5), reference("a.c", 4, 9, "not here any more"), 1);
    const auto& lines = std::get<QuoteGone>(reading).lines;
    EXPECT_EQ(numbers(lines), (std::vector<std::int64_t>{3, 4, 5}));
    EXPECT_TRUE(lines[1].isCited && lines[2].isCited);
    for (const Line& line : lines) EXPECT_FALSE(line.quote);
    EXPECT_EQ(CitedLines::reading({}, reference("a.c", 1, 1, "anything"), 6), CitedLines::Reading(QuoteGone{}));
}

class CitedLinesFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(linked / "src");
        std::ofstream(linked / "src" / "a.c") << "int a;\r\nint b;\fint c;\n";
        std::string binary = "int x;\n";
        binary += '\0';
        std::ofstream(linked / "src" / "bin.c", std::ios::binary) << binary;
        std::ofstream(folder.path() / "outside.c") << "int secret;\n";
        fs::create_symlink(folder.path() / "outside.c", linked / "src" / "out.c");
        std::ofstream(folder.path() / "plain-file") << "x";
    }
    std::string reason(const SourceRef& ref, const std::optional<std::string>& in) {
        const auto reading = CitedLines::read(ref, in);
        const auto* unavailable = std::get_if<Unavailable>(&reading);
        return unavailable ? unavailable->reason : "(shown)";
    }
    test::TempFolder folder;
    const fs::path linked = folder.path() / "linked";
};

TEST_F(CitedLinesFolderTest, ReasonsWhyLinesCannotBeShown) {
    const std::string in = linked.string();
    const std::string gone = (folder.path() / "deleted").string();
    struct Case {
        SourceRef ref;
        std::optional<std::string> folder;
        std::string reason;
    };
    const std::vector<Case> cases{
        {reference("src/a.c", 1, 1, "int a;", SourceRef::Failed{SourceRef::OutsideFolder{}}), in,
         "Path is outside the folder"},
        {reference("src/a.c", 1, 1, "int a;", SourceRef::Failed{SourceRef::DocumentByLine{}}), in,
         "Cites a document by line, not by passage"},
        {reference("src/a.c", 1, 1, "int a;"), std::nullopt, "Not from a folder"},
        {reference("src/a.c", 1, 1, "int a;"), gone, "Folder moved or deleted. Locate it from the project"},
        {reference("src/a.c", 1, 1, "int a;"), (folder.path() / "plain-file").string(), "Folder not reachable"},
        {reference("../outside.c", 1, 1, "int secret;"), in, "File is outside the folder now"},
        {reference("src/out.c", 1, 1, "int secret;"), in, "File is outside the folder now"},
        {reference("src/deleted.c", 1, 1, "int a;"), in, "This file is gone"},
        {reference("src/bin.c", 1, 1, "int x;"), in, "This file can't be shown as text"},
        {reference("src/a.c", 1, 1, "int a;", SourceRef::Failed{SourceRef::NotInFile{}}), in, "(shown)"},
    };
    for (const Case& c : cases) EXPECT_EQ(reason(c.ref, c.folder), c.reason) << c.ref.path;
}

TEST_F(CitedLinesFolderTest, LinesAreNumberedAsTheShelfNumbersThem) {
    // A carriage return with a line feed ends one line, and a form feed ends one too.
    const auto reading = CitedLines::read(reference("src/a.c", 3, 3, "int c;"), linked.string());
    const auto& lines = std::get<Found>(reading).lines;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "int a;");
    EXPECT_TRUE(lines[2].isCited);
    EXPECT_EQ(lines[2].text, "int c;");
}

TEST_F(CitedLinesFolderTest, TheTextOfAWordFileIsReadFromTheFileItself) {
    fs::copy_file(fs::path(NIVLET_FIXTURES) / "docx" / "pandoc.docx", linked / "tides.docx");
    SourceRef ref = reference("tides.docx.txt", 1, 1, "Field Notes on Tides");
    ref.file = CitedFile(SourceRecord(), {"Field Notes on Tides"}, 1, std::string("tides.docx"));
    const auto reading = CitedLines::read(ref, linked.string(), 0);
    const auto& lines = std::get<Found>(reading).lines;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Field Notes on Tides");
}

}  // namespace
}  // namespace nivlet::cited_lines_test
