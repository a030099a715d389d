#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Shown.h"

namespace nivlet::shown_test {
namespace {

TEST(Shown, LineBreaksOfDocumentTextShowAsSpacesAndOtherControlsStayEscaped) {
    struct Case {
        std::string text;
        std::string oneLine;  // shownOnOneLine
        std::string escaped;  // shown
    };
    const std::vector<Case> cases{
        {"high low\n6:00 12:10", "high low 6:00 12:10", "high low\\x0A6:00 12:10"},
        {"a\r\nb", "a b", "a\\x0D\\x0Ab"},
        {"a\rb\n\nc", "a b  c", "a\\x0Db\\x0A\\x0Ac"},
        {"a\u0085b", "a b", "a\\u0085b"},
        {"a\tb\x1B[2J\x7F", "a\\x09b\\x1B[2J\\x7F", "a\\x09b\\x1B[2J\\x7F"},
        {"a\u009Bb\f", "a\\u009Bb\\x0C", "a\\u009Bb\\x0C"},
        {"caf\u00E9 \u00B7 na\u00EFve", "caf\u00E9 \u00B7 na\u00EFve", "caf\u00E9 \u00B7 na\u00EFve"},
        {"\n", " ", "\\x0A"},
        {"\xC2", "\\xC2", "\\xC2"},  // bytes that are not UTF-8 show as what they were
        {"caf\xE9\n", "caf\\xE9 ", "caf\\xE9\\x0A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tools::shownOnOneLine(c.text), c.oneLine) << c.escaped;
        EXPECT_EQ(tools::shown(c.text), c.escaped) << c.escaped;
    }
}

}  // namespace
}  // namespace nivlet::shown_test
