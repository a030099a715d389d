#include "citations/DocumentExport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"

namespace nivlet::document_export_test {
namespace {

Block block(Block::Kind kind, const std::string& text = "") { return Block("b1", std::move(kind), {nivlet::Run(text)}); }

TEST(DocumentExportTest, PlainTextOfEachKind) {
    const Block table = block(Block::Kind::table({{"Name", "Age"}, {"Ada", "36"}}));
    EXPECT_EQ(DocumentExport::text(table), "Name | Age\nAda | 36");
    EXPECT_EQ(DocumentExport::text(block(Block::Kind::image("A heron"), "ignored")), "A heron");
    EXPECT_EQ(DocumentExport::text(block(Block::Kind::separator(), "ignored")), "");
    EXPECT_EQ(DocumentExport::text(Block("b2", Block::Kind::heading(2), {nivlet::Run("Two "), nivlet::Run("runs")})), "Two runs");
    EXPECT_EQ(DocumentExport::text(block(Block::Kind::code("cpp"), "int x;")), "int x;");
}

TEST(DocumentExportTest, LongLinesAreCutAtWhiteSpaceIntoPiecesOf800Characters) {
    std::string words;
    while (words.size() < 2000) words += words.empty() ? "abcde" : " abcde";
    words.resize(2000);  // 334 words, the last one cut to "ab"
    const auto pieces = DocumentExport::pieces(words);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 797u);
    EXPECT_EQ(pieces[1].size(), 797u);
    EXPECT_EQ(pieces[2].size(), 404u);
    for (const std::string& piece : pieces) {
        EXPECT_NE(piece.front(), ' ');
        EXPECT_NE(piece.back(), ' ');
    }

    const auto hard = DocumentExport::pieces(std::string(801, 'x'));
    ASSERT_EQ(hard.size(), 2u);
    EXPECT_EQ(hard[0].size(), 800u);
    EXPECT_EQ(hard[1], "x");

    // Characters, not bytes: 801 accented letters are cut after 800 of them.
    std::string accents;
    for (int k = 0; k < 801; ++k) accents += "e\u0301";
    const auto cut = DocumentExport::pieces(accents);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(Text::graphemeCount(cut[0]), 800u);
    EXPECT_EQ(DocumentExport::pieces("short line"), std::vector<std::string>{"short line"});
}

TEST(DocumentExportTest, FileNamesOfTitles) {
    struct Case {
        std::string title, stem;
    };
    const std::vector<Case> cases{
        {"  Report: Q3/2024!  ", "report-q3-2024"},
        {"\u65e5\u672c\u8a9e", "document"},
        {"", "document"},
        {"Cr\u00e8me Br\u00fbl\u00e9e \u2014 \u00c9TUDE", "creme-brulee-etude"},
        {std::string(100, 'a'), std::string(60, 'a')},
        {std::string(59, 'a') + " b", std::string(59, 'a')},  // the 60th character, a hyphen, is trimmed
    };
    for (const Case& c : cases) EXPECT_EQ(DocumentExport::fileName(c.title), c.stem) << c.title;

    auto document = [](std::string title) { return CitableDocument(UUID::random(), std::move(title), std::nullopt, {}); };
    EXPECT_EQ(DocumentExport::fileNames({document("Notes"), document("Notes"), document("notes!"), document("Other")}),
              (std::vector<std::string>{"notes.txt", "notes-2.txt", "notes-3.txt", "other.txt"}));
    // A title that itself ends in "-2" does not take the name of the second "Notes".
    EXPECT_EQ(DocumentExport::fileNames({document("Notes 2"), document("Notes"), document("Notes")}),
              (std::vector<std::string>{"notes-2.txt", "notes.txt", "notes-3.txt"}));
}

}  // namespace
}  // namespace nivlet::document_export_test
