#include "citations/TextLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nivlet::text_lines_test {
namespace {

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : TextLines::split(text)) lines.emplace_back(line);
    return lines;
}

TEST(TextLinesTest, EveryLineEndCountsOnceAndTheLastOneOpensNoLine) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\rc", {"a", "b", "c"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"page one\fpage two", {"page one", "page two"}},
        {"a\vb", {"a", "b"}},
        {"a\u0085b", {"a", "b"}},
        {"a\u2028b\u2029c", {"a", "b", "c"}},
        // Neighbours of the separators are ordinary characters.
        {"\u2027\u202A\u00A0", {"\u2027\u202A\u00A0"}},
    };
    for (const auto& [text, lines] : table) EXPECT_EQ(split(text), lines) << testing::PrintToString(text);
}

TEST(TextLinesTest, DecodesAsTheImporterDoesAndRefusesBinaryBytes) {
    EXPECT_EQ(TextLines::decoded("caf\xC3\xA9"), "café");
    EXPECT_EQ(TextLines::decoded("caf\xE9 cr\xE8me"), "café crème");  // Latin-1
    EXPECT_EQ(TextLines::decoded(std::string("\xFF\xFE" "a\0b\0", 6)), "ab");  // UTF-16LE with its mark
    EXPECT_EQ(TextLines::decoded(std::string("\x7F" "ELF\0\0\0", 7)), std::nullopt);
    EXPECT_EQ(TextLines::fileLines("caf\xE9\r\nline two\r\n"), (std::vector<std::string>{"café", "line two"}));
    EXPECT_TRUE(TextLines::fileLines(std::string("PK\3\4\0\0", 6)).empty());
}

}  // namespace
}  // namespace nivlet::text_lines_test
