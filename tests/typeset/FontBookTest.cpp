/*
 * Turns face names such as ".system-text@600" into fonts and checks the family, weight, slant,
 * axes and features that come out. The tests build a face with a small helper, pass it to a
 * FontBook and read the result back through two lookups, one for axis values and one for feature
 * tags. Several tests hold a font by reference while asking the same book for more, so they rely
 * on earlier fonts staying in place as the book grows.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "typeset/FontBook.h"

namespace nivlet::font_book_test {
namespace {

// Takes the old-style flag before the tracking, the reverse of the LayoutFace constructor, so a
// test about tracking has to pass false first.
LayoutFace face(std::string name, double size, bool oldStyle = false, double tracking = 0) {
    return LayoutFace(std::move(name), size, tracking, oldStyle);
}

// Gives no value when the font doesn't set the axis, so comparing the result with a number also
// fails for a missing axis. The array parameter admits only four-letter literals, the fifth place
// being the terminator.
std::optional<double> axis(const Font& font, const char (&tag)[5]) {
    for (const Font::Variation& v : font.variations()) {
        if (v.tag == fontTag(tag)) return v.value;
    }
    return std::nullopt;
}

bool has(const Font& font, const char (&tag)[5]) {
    return std::count(font.features().begin(), font.features().end(), fontTag(tag)) > 0;
}

TEST(FontBookTest, SystemNamesPickDesignWeightSlantAndFigures) {
    struct Case {
        std::string name;
        std::string family;
        double weight;
        bool italic;
    };
    // A system weight snaps to a step: 849 gives 800 and 850 gives 900. At the light end 249.9
    // gives 100 while 250 gives 300, so 200 is never the outcome at that border.
    const Case cases[] = {
        {".system-serif", "EB Garamond", 400, false},
        {".system-serif@600", "EB Garamond", 600, false},
        {".system-serif-bold", "EB Garamond", 700, false},
        {".system-serif-bold@300", "EB Garamond", 300, false},  // the suffix wins over the word
        {".system-mono-tabular", "JetBrains Mono", 400, false},
        {".system-serif-mono", "JetBrains Mono", 400, false},  // mono is applied after serif
        {".system-body", "Inter", 400, false},
        {".system-italic", "Inter", 400, true},
        {".system-italic-bold", "Inter", 700, false},  // the slant counts only at the end
        {".system-text@249.9", "Inter", 100, false},
        {".system-text@250", "Inter", 300, false},
        {".system-text@849", "Inter", 800, false},
        {".system-text@850", "Inter", 900, false},
    };
    FontBook book;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Font& font = book.font(face(c.name, 17));
        EXPECT_EQ(font.family(), c.family);
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_EQ(font.italic(), c.italic);
        EXPECT_EQ(font.size(), 17);
    }
    // A semibold serif takes the heavier of the static faces; a variable system face sets its axis.
    EXPECT_NE(book.font(face(".system-serif@600", 17)).face().path().find("Bold"), std::string::npos);
    // Reads the axis itself, which must hold the snapped 100 and not the requested 249.9.
    EXPECT_EQ(axis(book.font(face(".system-text@249.9", 17)), "wght"), 100);
    EXPECT_EQ(axis(book.font(face(".system-text@850", 17)), "wght"), 900);
    // "tabular" asks for tabular figures: Inter's digits change to their fixed-width forms.
    const Font& tabular = book.font(face(".system-text-tabular", 17));
    EXPECT_TRUE(has(tabular, "tnum"));
    EXPECT_FALSE(has(book.font(face(".system-text", 17)), "tnum"));
    // Different glyphs for the same digit show that the feature reaches shaping and isn't merely
    // listed.
    EXPECT_NE(tabular.glyphs(u"1"), book.font(face(".system-text", 17)).glyphs(u"1"));
}

TEST(FontBookTest, NamedVariableFontTakesWeightAndOpticalSizeWithinLimits) {
    FontBook book;
    struct Case {
        std::string name;
        double size;
        double wght;
        double opsz;
    };
    // Weights are held to 200 through 900 and optical sizes to 8 through 60, so 1000 becomes 900
    // and size 6 becomes 8. Inside the limits a named font keeps its exact weight: 650 stays 650,
    // with no snapping to hundreds.
    const Case cases[] = {
        {"Source Serif 4@1000", 17, 900, 17},
        {"Source Serif 4", 17, 400, 17},
        {"Source Serif 4@100", 17, 200, 17},
        {"Source Serif 4", 6, 400, 8},
        {"Source Serif 4", 72, 400, 60},
        {"SourceSerif4Roman-Regular@650", 20, 650, 20},  // by PostScript name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.size));
        const Font& font = book.font(face(c.name, c.size));
        EXPECT_EQ(font.family(), "Source Serif 4");
        EXPECT_EQ(axis(font, "wght"), c.wght);
        EXPECT_EQ(axis(font, "opsz"), c.opsz);
    }
}

TEST(FontBookTest, UnknownNameFallsBackToTheSystemFaceOfItsSize) {
    // The book is a temporary that ends with this statement, so the font is kept by value.
    const Font font = FontBook().resolve(face("No Such Font@700", 13));
    EXPECT_EQ(font.family(), "Inter");
    EXPECT_EQ(font.size(), 13);
    // The axes are read from the font it fell back to.
    EXPECT_EQ(axis(font, "wght"), 700);
}

TEST(FontBookTest, OldStyleFiguresOnlyWhereTheFontHasThem) {
    FontBook book;
    // EB Garamond has old-style figures; the feature is asked for on top of the rest.
    const Font& garamond = book.font(face(".system-serif-tabular", 17, true));
    EXPECT_TRUE(has(garamond, "onum"));
    EXPECT_EQ(garamond.family(), "EB Garamond");
    // The same family without the flag must not carry the feature, so it comes from the request
    // and not from the font.
    EXPECT_FALSE(has(book.font(face(".system-serif", 17)), "onum"));
    // DejaVu has none: the font stays as it was.
    const Font& dejaVu = book.font(face("DejaVu Serif", 17, true));
    EXPECT_EQ(dejaVu.family(), "DejaVu Serif");
    EXPECT_FALSE(has(dejaVu, "onum"));
    // Equal glyphs for all ten digits confirm that the unmet request changes nothing in the
    // output.
    EXPECT_EQ(dejaVu.glyphs(u"1234567890"), book.font(face("DejaVu Serif", 17)).glyphs(u"1234567890"));
}

TEST(FontBookTest, CacheKeyIsTheWholeFace) {
    FontBook book;
    const Font& plain = book.font(face(".system-serif", 17));
    const Font& tracked = book.font(face(".system-serif", 17, false, 0.5));
    // Compares addresses, not contents: tracking alone is enough to make a second entry, though
    // file and axes are the same.
    EXPECT_NE(&plain, &tracked);
    EXPECT_EQ(plain.face().path(), tracked.face().path());
    EXPECT_EQ(plain.variations(), tracked.variations());
    EXPECT_EQ(&plain, &book.font(face(".system-serif", 17)));
    // Three lookups leave two entries, because the last one repeats the first face.
    EXPECT_EQ(book.count(), 2u);
}

}  // namespace
}  // namespace nivlet::font_book_test
