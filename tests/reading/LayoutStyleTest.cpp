/*
 * Checks the value types that describe a page's type and spacing: how a face name carries a
 * weight, how the list column follows from the body size, and how styles compare and hash. The
 * helpers build a complete style in which only the body size varies, so two calls with the same
 * size must give equal styles, and a test can change one field of a copy.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "reading/LayoutStyle.h"

namespace nivlet::layout_style_test {
namespace {

// The last "@" is the only place a name may split, and what follows it must be a finite number
// through to the end. So "Brand@Sans@700" gives 700 and "Brand@Sans", while "Brand@700@wide" is
// kept whole because "wide" is no number. On failure base() returns the full name, "@" included,
// and weight() is empty. One sign is accepted but not two, and 1e999 overflows a double, so it is
// no weight either.
TEST(LayoutStyleTest, WeightSuffixAndBase) {
    const struct {
        const char* name;
        std::optional<double> weight;
        const char* base;
    } cases[] = {
        {"Inter", std::nullopt, "Inter"},
        {"Inter@650", 650, "Inter"},
        {"Inter@650.5", 650.5, "Inter"},
        {"Inter@-10", -10, "Inter"},
        {"Inter@+5", 5, "Inter"},
        {"Inter@1e2", 100, "Inter"},
        {"Inter@", std::nullopt, "Inter@"},
        {"Inter@bold", std::nullopt, "Inter@bold"},
        {"Inter@ 650", std::nullopt, "Inter@ 650"},
        {"Inter@650 ", std::nullopt, "Inter@650 "},
        {"Inter@650x", std::nullopt, "Inter@650x"},
        {"Inter@+-5", std::nullopt, "Inter@+-5"},
        {"Brand@Sans@700", 700, "Brand@Sans"},
        {"Brand@700@wide", std::nullopt, "Brand@700@wide"},
        {"@400", 400, ""},
        // Only finite numbers are weights: these stay part of the name.
        {"Inter@nan", std::nullopt, "Inter@nan"},
        {"Inter@NaN", std::nullopt, "Inter@NaN"},
        {"Inter@inf", std::nullopt, "Inter@inf"},
        {"Inter@-infinity", std::nullopt, "Inter@-infinity"},
        {"Inter@1e999", std::nullopt, "Inter@1e999"},
    };
    for (const auto& c : cases) {
        const LayoutFace face(c.name, 15, 0, false);
        EXPECT_EQ(face.weight(), c.weight) << c.name;
        EXPECT_EQ(face.base(), c.base) << c.name;
    }
}

LayoutFace face(std::string name, double size = 15) { return LayoutFace(std::move(name), size, 0, false); }

// Only the body face takes the size. The other values are fixed, and mostly differ from their
// neighbours, so they serve as a filled-in style rather than as expected results.
LayoutStyle styleWithBody(double size) {
    const LayoutStyle::Table table(20, 18, 6, 12, face("Inter@600", 13), face("Inter", 13), face("Inter@700", 13),
                                   face("Inter Italic", 13), face("Mono", 12), 120, 16, 8, face("Inter@600", 14),
                                   face("Inter", 14), 20);
    return LayoutStyle(face("Serif", size), face("Serif@700"), face("Serif Italic"), face("Serif Italic@700"),
                       face("Mono", 13), face("Serif@700", 28), face("Serif@600", 20), face("Inter@700", 11),
                       face("Serif@600"), face("Inter", 10), face("Inter@700", 10), 5, 24, 16, 32, 10, 6, 3, 14, 18,
                       table, LayoutStyle::Code(face("Mono", 13), 19, 12), 240, 0.75);
}

// The column is 1.5 times the body size, rounded: 17 gives 25.5 and then 26. Size 15 is the
// telling row, since 22.5 must become 23, where rounding halves to even would give 22.
TEST(LayoutStyleTest, ListColumnRoundsHalvesAway) {
    const struct {
        double size;
        double column;
    } cases[] = {{15, 23}, {16, 24}, {17, 26}, {13, 20}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(styleWithBody(c.size).listColumn(), c.column) << c.size;
}

TEST(LayoutStyleTest, EqualityAndHashingCoverEveryField) {
    const LayoutStyle base = styleWithBody(15);
    EXPECT_EQ(base, styleWithBody(15));
    EXPECT_EQ(std::hash<LayoutStyle>{}(base), std::hash<LayoutStyle>{}(styleWithBody(15)));

    // Each copy differs from base in a single field, at different depths: inside a face, inside a
    // face of the table, directly in the style, and in the code block. A field left out of the
    // comparison or the hash would go unnoticed unless it is changed here.
    LayoutStyle oldStyle = base;
    oldStyle.heavyMark.oldStyle = true;
    LayoutStyle deepField = base;
    deepField.table.text.tracking = 0.5;
    LayoutStyle lastField = base;
    lastField.figureCap = 0.8;
    LayoutStyle codeLine = base;
    codeLine.codeBlock.line = 20;
    for (const LayoutStyle& changed : {oldStyle, deepField, lastField, codeLine}) {
        EXPECT_NE(changed, base);
        // std::hash allows unequal values to collide, so this asks for more than the standard
        // does. It holds for these fixed values, but a new way of combining hashes has to keep
        // them apart too.
        EXPECT_NE(std::hash<LayoutStyle>{}(changed), std::hash<LayoutStyle>{}(base));
    }
}

}  // namespace
}  // namespace nivlet::layout_style_test
