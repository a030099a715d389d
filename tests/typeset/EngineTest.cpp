#include <gtest/gtest.h>

#include <unicode/brkiter.h>

#include <cmath>
#include <numeric>

#include "support/CorpusFiles.h"
#include "typeset/PlainParagraphs.h"
#include "typeset/Engine.h"
#include "typeset/SectionLayouter.h"
#include "typeset/TypesetStyle.h"

namespace nivlet::engine_test {
namespace {

using Kind = BoxText::Role::Kind;
using test::typesetStyle;

BoxText::Piece piece(std::string text, BoxText::Role role = Kind::body, Marks marks = {}) {
    return BoxText::Piece(std::move(text), role, marks, std::nullopt);
}

BoxText box(std::vector<BoxText::Piece> pieces, std::optional<double> line = std::nullopt,
            BoxText::Alignment alignment = BoxText::Alignment::leading) {
    return BoxText(std::move(pieces), line, alignment);
}

const std::string prose =
    "The engine sets every paragraph in lines of one height, whatever the fonts on them ask for, so that "
    "a column of text keeps its rhythm from the first line to the last one, and the reader's eye finds "
    "the next line where it expects it.";

TEST(EngineTest, EveryLineOfAParagraphIsExactlyItsHeight) {
    Engine engine(typesetStyle());
    const double body = engine.lineHeight(Kind::body);
    for (const std::optional<double> fixed : {std::optional<double>(), std::optional<double>(31.5)}) {
        const BoxText text = box({piece(prose), piece("\n"), piece("Heading", Kind::heading), piece("\n"), piece(prose)}, fixed);
        const Engine::Lines set = engine.lines(engine.attributedString(text), 240);
        ASSERT_GT(set.lines.size(), 6u);
        double y = 0;
        for (const TextLine& line : set.lines) {
            const bool heading = line.range.location == static_cast<std::int32_t>(Text::utf16Length(prose)) + 1;
            const double h = fixed ? *fixed : heading ? engine.lineHeight(Kind::heading) : body;
            EXPECT_EQ(line.rect.y, y);
            EXPECT_EQ(line.rect.height, h);
            y += h;
        }
        EXPECT_EQ(set.height, y);
    }
}

TEST(EngineTest, LineHeightsByRoleRoundNaturalHeightsUp) {
    LayoutStyle style = typesetStyle();
    Engine engine(style);
    const Font& heading = engine.fonts().font(style.heading);
    const double natural = std::ceil(heading.ascender() - heading.descender() + heading.leading());
    EXPECT_GT(natural, style.line);
    EXPECT_EQ(engine.lineHeight(Kind::heading), natural);
    // A face whose own height is below the style's line takes the line.
    style.subheading = test::face("Source Serif 4", 9);
    EXPECT_EQ(Engine(style).lineHeight(Kind::subheading), style.line);
    // A key takes the body's height, not its own face's; tables take their fixed heights.
    EXPECT_EQ(engine.lineHeight(Kind::key), engine.lineHeight(Kind::body));
    EXPECT_EQ(engine.lineHeight(BoxText::Role::mark(true)), engine.lineHeight(Kind::body));
    EXPECT_EQ(engine.lineHeight(Kind::label), style.calloutLabel);
    EXPECT_EQ(engine.lineHeight(Kind::cell), style.table.row);
    EXPECT_EQ(engine.lineHeight(Kind::definition), style.table.line);
}

TEST(EngineTest, FacesFollowRolesAndMarks) {
    const LayoutStyle style = typesetStyle();
    Engine engine(style);
    EXPECT_EQ(engine.face(Kind::body, {Marks::strong, Marks::emphasis}), style.strongEmphasis);
    EXPECT_EQ(engine.face(Kind::body, {Marks::code, Marks::strong}), style.code);
    EXPECT_EQ(engine.face(Kind::cell, {Marks::strong, Marks::emphasis}), style.table.strong);
    EXPECT_EQ(engine.face(Kind::heading, Marks::strong), style.heading);
    EXPECT_EQ(engine.face(BoxText::Role::mark(false), {}), style.mark);
    // Links are underlined in body text, but not in a key or label.
    const AttributedText text =
        engine.attributedString(box({piece("a", Kind::body, Marks::link), piece("b", Kind::key, Marks::link)}));
    EXPECT_TRUE(text.styleAt(0).underline);
    EXPECT_FALSE(text.styleAt(1).underline);
}

TEST(EngineTest, SentenceMarkIsRaisedWithoutChangingItsLine) {
    const LayoutStyle style = typesetStyle();
    Engine engine(style);
    const BoxText text = box({piece("A short sentence."), piece("\u00A0note", BoxText::Role::mark(true))});
    const Engine::Lines set = engine.lines(engine.attributedString(text), 400);
    ASSERT_EQ(set.lines.size(), 1u);
    const TextLine& line = set.lines[0];
    EXPECT_EQ(line.rect.height, engine.lineHeight(Kind::body));
    const Font& mark = engine.fonts().font(style.heavyMark);
    bool raised = false;
    for (const PlacedGlyph& g : line.glyphs) {
        if (g.font == &mark) {
            EXPECT_EQ(g.y, line.baseline - style.markRaise);
            raised = true;
        } else {
            EXPECT_EQ(g.y, line.baseline);
        }
    }
    EXPECT_TRUE(raised);
}

TEST(EngineTest, LineSeparatorBreaksTheLineInsideTheParagraph) {
    Engine engine(typesetStyle());
    const AttributedText text = engine.attributedString(box({piece("one"), piece("\u2028"), piece("two")}, 30));
    ASSERT_EQ(text.paragraphs().size(), 1u);
    const Engine::Lines set = engine.lines(text, 500);
    ASSERT_EQ(set.lines.size(), 2u);
    EXPECT_EQ(set.lines[0].range, (Text::Range{0, 4}));  // the separator ends the first line
    EXPECT_EQ(set.lines[1].range, (Text::Range{4, 3}));
    EXPECT_EQ(set.lines[1].rect.y, 30);
    EXPECT_EQ(set.height, 60);
}

TEST(EngineTest, NoEmptyTrailingLine) {
    Engine engine(typesetStyle());
    const Engine::Lines one = engine.lines(engine.attributedString(box({piece("words"), piece("\n")}, 20)), 300);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_EQ(one.lines[0].range, (Text::Range{0, 6}));
    EXPECT_EQ(one.height, 20);
    // An empty paragraph between two others is a line of its own.
    const Engine::Lines three =
        engine.lines(engine.attributedString(box({piece("a"), piece("\n"), piece("\n"), piece("b")}, 20)), 300);
    EXPECT_EQ(three.lines.size(), 3u);
    EXPECT_EQ(engine.lines(AttributedText(), 300).height, 0);
}

TEST(EngineTest, ChipSpacingAndMergedChipRanges) {
    const LayoutStyle style = typesetStyle();
    Engine engine(style);
    const double pad = std::max(2.0, std::round(style.code.size * 0.28));
    // "use " + "ls" + "-l" (two code pieces, one stretch) + " now"
    const BoxText text = box({piece("use "), piece("ls", Kind::body, Marks::code), piece("-l", Kind::body, Marks::code),
                              piece(" now"), piece("\u2028"), piece("cd", Kind::body, Marks::code), piece(" x")});
    const std::vector<Text::Range> chips = SectionLayouter::chipRanges(text);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0], (Text::Range{4, 4}));
    EXPECT_EQ(chips[1], (Text::Range{13, 2}));
    const AttributedText set = engine.attributedString(text);
    EXPECT_EQ(set.styleAt(3).kern, pad);   // the space before the stretch
    EXPECT_EQ(set.styleAt(4).kern, 0);
    EXPECT_EQ(set.styleAt(7).kern, pad);   // its last character
    EXPECT_EQ(set.styleAt(12).kern, 0);    // a line separator before a stretch stays unkerned
    EXPECT_EQ(set.styleAt(14).kern, pad);
    // A stretch at the very start only widens its own last character.
    const AttributedText first = engine.attributedString(box({piece("x", Kind::body, Marks::code), piece(" y")}));
    EXPECT_EQ(first.styleAt(0).kern, pad);
    // Code in a table cell makes no chip.
    EXPECT_TRUE(SectionLayouter::chipRanges(box({piece("x", Kind::cell, Marks::code)})).empty());
    // The kern stands after its character: the caret after "use " moves by the pad.
    const Engine::Lines lines = engine.lines(set, 1000);
    const Engine::Lines plain = engine.lines(engine.attributedString(box({piece("use "), piece("ls")})), 1000);
    EXPECT_NEAR(lines.lines[0].x(4) - lines.lines[0].x(3), plain.lines[0].x(4) - plain.lines[0].x(3) + pad, 1e-9);
}

TEST(EngineTest, AddedKernSplitsRunsAroundEachUnit) {
    const TextStyle a{nullptr, 0.5, 1, false, false};
    const TextStyle b{nullptr, 0, 2, true, false};
    AttributedText text;
    text.append(u"abc", a);
    text.append(u"def", b);
    // Units outside the text are passed over; a unit listed twice takes the amount twice.
    text.addKern({-1, 2, 3, 3, 5, 9}, 2);
    auto with = [](TextStyle style, double kern) {
        style.kern = kern;
        return style;
    };
    const std::vector<std::pair<std::int32_t, TextStyle>> wanted{
        {0, a}, {2, with(a, 2.5)}, {3, with(b, 4)}, {4, b}, {5, with(b, 2)}};
    ASSERT_EQ(text.runs().size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_EQ(text.runs()[i].start, wanted[i].first) << i;
        EXPECT_EQ(text.runs()[i].style, wanted[i].second) << i;
    }
}

TEST(EngineTest, CaretIsClampedToTheLine) {
    Engine engine(typesetStyle());
    const Engine::Lines set = engine.lines(engine.attributedString(box({piece(prose)})), 200);
    ASSERT_GE(set.lines.size(), 3u);
    const TextLine& middle = set.lines[1];
    EXPECT_EQ(middle.x(0), middle.x(middle.range.location));
    EXPECT_EQ(middle.x(middle.range.location), middle.rect.x);
    EXPECT_EQ(middle.x(1'000'000), middle.x(middle.range.end()));
    EXPECT_GT(middle.x(middle.range.end()), middle.x(middle.range.end() - 1));
}

TEST(EngineTest, AlignmentMovesTheLineWithinTheColumn) {
    Engine engine(typesetStyle());
    for (const auto& [alignment, where] : {std::pair{BoxText::Alignment::leading, 0.0}, std::pair{BoxText::Alignment::center, 0.5},
                                          std::pair{BoxText::Alignment::trailing, 1.0}}) {
        const Engine::Lines set = engine.lines(engine.attributedString(box({piece("Total")}, 20, alignment)), 300);
        ASSERT_EQ(set.lines.size(), 1u);
        EXPECT_NEAR(set.lines[0].rect.x, (300 - set.lines[0].rect.width) * where, 1e-9);
    }
}

TEST(EngineTest, LongWordIsCutAtGraphemes) {
    Engine engine(typesetStyle());
    const std::string word = "Donaudampfschifffahrtsgesellschaftskapit\u00E4n";
    const AttributedText text = engine.attributedString(box({piece("a " + word + " b")}));
    const Engine::Lines set = engine.lines(text, 90);
    ASSERT_GE(set.lines.size(), 4u);
    for (const TextLine& line : set.lines) EXPECT_LE(line.rect.width, 90 + 1e-6);
    // A column narrower than one letter still takes one grapheme per line.
    const Engine::Lines narrow = engine.lines(engine.attributedString(box({piece("e\u0301x")})), 1);
    ASSERT_EQ(narrow.lines.size(), 2u);
    EXPECT_EQ(narrow.lines[0].range, (Text::Range{0, 2}));
}

// A letter with more marks than the shaper is handed at once keeps every mark, in the letter's
// face, with no dotted circle where the marks were cut into pieces.
TEST(EngineTest, LongRunsOfMarksKeepEveryMark) {
    Engine engine(typesetStyle());
    for (const int marks : {30, 31, 100}) {
        SCOPED_TRACE(marks);
        std::string text = "a";
        for (int i = 0; i < marks; ++i) text += "\u0301";
        const Engine::Lines set = engine.lines(engine.attributedString(box({piece(text + " b")})), 500);
        ASSERT_EQ(set.lines.size(), 1u);
        const std::vector<PlacedGlyph>& glyphs = set.lines[0].glyphs;
        ASSERT_EQ(glyphs.size(), static_cast<std::size_t>(marks) + 3);  // the letter, its marks, " b"
        for (std::size_t g = 0; g < glyphs.size(); ++g) {
            EXPECT_NE(glyphs[g].glyph, 0u);
            if (g <= static_cast<std::size_t>(marks)) {
                EXPECT_EQ(glyphs[g].font, glyphs.front().font);
            }
        }
    }
}

TEST(EngineTest, FallbackFaceForCharactersTheFontLacks) {
    Engine engine(typesetStyle());
    const AttributedText text = engine.attributedString(box({piece("\u03B1\u2192\u05D0")}));
    const Engine::Lines set = engine.lines(text, 500);
    ASSERT_EQ(set.lines.size(), 1u);
    ASSERT_EQ(set.lines[0].glyphs.size(), 3u);
    for (const PlacedGlyph& g : set.lines[0].glyphs) EXPECT_NE(g.glyph, 0u);  // no missing-glyph boxes
}

// Chinese, Japanese, Korean and emoji (a skin-tone sequence, and text symbols that the emoji
// presentation selector asks to show as emoji) take the Noto fallbacks, in every design, and the
// emoji the colour face; so do the scripts of Debian's other Noto faces, and a letter whose marks
// its own face lacks takes a face that has the letter and its marks together.
TEST(EngineTest, EveryScriptFindsAFaceWithItsGlyphs) {
    struct Case {
        const char* script;
        std::string text;
        const char* family;  // every glyph's face, when one is meant
    };
    const std::vector<Case> cases = {
        {"Chinese", "\u6C49\u5B57\u6392\u7248\u3002", nullptr},
        {"Japanese", "\u3072\u3089\u304C\u306A\u3068\u30AB\u30BF\u30AB\u30CA\u3068\u6F22\u5B57", nullptr},
        {"Korean", "\uD55C\uAE00 \uC870\uD310", nullptr},
        {"emoji", "\U0001F600\U0001F98A\U0001F44D\U0001F3FD\u2764\uFE0F", "Noto Color Emoji"},
        {"symbols shown as emoji", "\u2764\uFE0F\u263A\uFE0F\u2600\uFE0F", "Noto Color Emoji"},
        {"Devanagari", "\u0939\u093F\u0928\u094D\u0926\u0940 \u092D\u093E\u0937\u093E", nullptr},
        {"Thai", "\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22", nullptr},
        {"Tamil", "\u0BA4\u0BAE\u0BBF\u0BB4\u0BCD \u0BAE\u0BCA\u0BB4\u0BBF", nullptr},
        {"letters with combining marks", "q\u0307 x\u0323\u0307 a\u0301\u0331", nullptr},
    };
    Engine engine(typesetStyle());
    for (const Case& c : cases) {
        for (const auto& [design, role, marks] : {std::tuple("serif", Kind::body, Marks{}),
                                                   std::tuple("sans", Kind::label, Marks{}),
                                                   std::tuple("mono", Kind::body, Marks{Marks::code})}) {
            SCOPED_TRACE(std::string(c.script) + " in the " + design + " face");
            const Engine::Lines set = engine.lines(engine.attributedString(box({piece(c.text, role, marks)})), 500);
            ASSERT_EQ(set.lines.size(), 1u);
            ASSERT_FALSE(set.lines[0].glyphs.empty());
            for (const PlacedGlyph& g : set.lines[0].glyphs) {
                EXPECT_NE(g.glyph, 0u) << "a missing-glyph box";
                ASSERT_NE(g.font, nullptr);
                if (c.family != nullptr) {
                    EXPECT_EQ(g.font->family(), c.family);
                }
            }
        }
    }
}

TEST(EngineTest, RightToLeftRunsAreReordered) {
    Engine engine(typesetStyle());
    // "ab " then three Hebrew letters: the Hebrew run is set right to left after the Latin one.
    const AttributedText text = engine.attributedString(box({piece("ab \u05D0\u05D1\u05D2")}));
    const Engine::Lines set = engine.lines(text, 500);
    ASSERT_EQ(set.lines.size(), 1u);
    const TextLine& line = set.lines[0];
    EXPECT_LT(line.x(0), line.x(1));
    EXPECT_GT(line.x(3), line.x(4));  // within the Hebrew run the caret moves left
    EXPECT_GT(line.x(4), line.x(5));
    EXPECT_GT(line.x(3), line.x(2));
}

void checkBreaks(const std::string& source, double width) {
    Engine engine(typesetStyle());
    std::vector<BoxText::Piece> pieces;
    for (const std::string& p : test::plainParagraphs(source)) {
        pieces.push_back(piece(p));
        pieces.push_back(piece("\n"));
    }
    const AttributedText text = engine.attributedString(box(std::move(pieces)));
    const Engine::Lines set = engine.lines(text, width);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString units(false, text.text().data(), text.length());
    breaks->setText(units);
    std::int32_t next = 0;
    std::size_t cut = 0;
    for (const TextLine& line : set.lines) {
        ASSERT_EQ(line.range.location, next) << "every unit in exactly one line";
        ASSERT_GT(line.range.length, 0);
        next = line.range.end();
        if (line.rect.width > width + 1e-6) ADD_FAILURE() << "line wider than " << width << " at " << next;
        if (next == text.length() || text.text()[next - 1] == u'\n' || breaks->isBoundary(next)) continue;
        // Not an opportunity: the word it cuts must be wider than the column.
        const std::int32_t from = breaks->preceding(next);
        const std::int32_t to = breaks->following(next);
        EXPECT_GT(engine.width(text, Text::Range{from, to - from}), width) << "cut at " << next;
        ++cut;
    }
    EXPECT_EQ(next, text.length());
    EXPECT_LT(cut, set.lines.size() / 10 + 1);
}

TEST(EngineTest, RealTextBreaksOnlyAtOpportunities) {
    const std::string gpl = test::readFile("/usr/share/common-licenses/GPL-3");
    ASSERT_FALSE(gpl.empty());
    for (double width : {120.0, 333.3, 600.0}) {
        SCOPED_TRACE(width);
        checkBreaks(gpl, width);
    }
    const auto sources = test::pythonDocumentationSources();
    if (sources.empty()) GTEST_SKIP() << "python3-doc is not installed";
    std::string python;
    for (std::size_t i = 0; i < sources.size() && python.size() < 400'000; i += 37) python += test::readDocumentation(sources[i]) + "\n\n";
    checkBreaks(python, 260);
}

}  // namespace
}  // namespace nivlet::engine_test
