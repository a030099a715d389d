#include <gtest/gtest.h>

#include <random>

#include "model/MarkdownLineIndex.h"
#include "model/MarkdownExtras.h"
#include "platform/Text.h"

namespace nivlet {
namespace {

using MarkdownExtras::IndexedLine;
using MarkdownExtras::LineIndex;

// What a line's marks must be, found the slow way.
std::uint8_t expectedMarks(std::string_view line) {
    std::uint8_t marks = 0;
    using namespace MarkdownExtras;
    const std::pair<char, std::uint8_t> bytes[] = {{'|', pipeMark},   {'[', openBracketMark}, {']', closeBracketMark},
                                                   {'$', dollarMark}, {'<', angleMark},       {'~', tildeMark}};
    for (const auto& [byte, mark] : bytes)
        if (line.find(byte) != std::string_view::npos) marks |= mark;
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 0x80) marks |= nonASCIIMark;
    return marks;
}

// The index must agree with splitting line by line, tracking fences line by line and searching
// each line, whatever falls on the edges of the blocks it reads the text in.
void expectIndexAgrees(const std::string& text) {
    const LineIndex index(text);
    const std::vector<std::string_view> lines = MarkdownExtras::lines(text);
    const std::vector<bool> fenced = MarkdownExtras::fenceMask(lines, true);
    ASSERT_EQ(index.lines().size(), lines.size()) << testing::PrintToString(text);
    std::uint8_t all = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const IndexedLine& line = index.lines()[i];
        ASSERT_EQ(line.text.data(), lines[i].data()) << i << " of " << testing::PrintToString(text);
        ASSERT_EQ(line.text, lines[i]) << i << " of " << testing::PrintToString(text);
        ASSERT_EQ(line.fenced, fenced[i]) << i << " of " << testing::PrintToString(text);
        ASSERT_EQ(line.marks, expectedMarks(lines[i])) << i << " of " << testing::PrintToString(text);
        all |= line.marks;
    }
    EXPECT_EQ(index.marks(), all);
    EXPECT_EQ(index.lineFeedsOnly(), MarkdownExtras::joinedLines(lines) == text) << testing::PrintToString(text);
    EXPECT_EQ(index.isValidUTF8(), Text::isValidUTF8(text)) << testing::PrintToString(text);
    const std::vector<IndexedLine> again = MarkdownExtras::indexedLines(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(again[i].fenced, fenced[i]);
        EXPECT_EQ(again[i].marks, index.lines()[i].marks);
    }
}

TEST(MarkdownLineIndex, AgreesWithLineByLineWork) {
    const std::vector<std::string> cases = {
        "",
        "\n",
        "one line without a break",
        "a\r\nb\rc\vd\fe\xC2\x85" "f\xE2\x80\xA8g\xE2\x80\xA9h\n",
        // Breaks and marks on both sides of the sixteen-byte edges.
        "0123456789abcde\n0123456789abcdef|\n0123456789abcdefg[x]\n",
        "0123456789abcdef0123456789abcdef$$\r\n",
        "0123456789abcd\r\n",
        // Bytes a break could open with that open none: C2 and E2 of other characters, at the end.
        "copyright \xC2\xA9 dash \xE2\x80\x94 quote \xE2\x80\x9C at block end \xC2",
        "0123456789abcde\xE2\x80",
        // Not UTF-8: a broken sequence, a lone continuation byte, an encoded surrogate.
        "ok\n\xE2\x28\xA1 line\n\x80\n\xED\xA0\x80\n",
        "```py\n<svg>\n```\n<PRE>\n~~~\n</pre>\n   ~~~~\n| a |\n",
    };
    for (const auto& text : cases) expectIndexAgrees(text);
}

TEST(MarkdownLineIndex, AgreesOnRandomMixes) {
    const std::vector<std::string> pieces = {
        "\n", "\r\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\xA9", "\xE2\x80\x94",
        "\xC2", "\xE2", "\xE2\x80", "\xFF", "abcdefghijklmnopqrstuvwxyz", "word ", " ", "   ", "\t", "|", "[", "]",
        "$", "<", "~", "```", "~~~", "<pre>", "</pre>", "<script>", "</script>", "\xE4\xB8\xAD", "e\xCC\x81"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int count = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < count; ++i) text += pieces[piece(random)];
        expectIndexAgrees(text);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace nivlet
