#include <gtest/gtest.h>

#include "import/PDFLayout.h"
#include "import/PDFRecords.h"

namespace nivlet::pdf_text_patterns_test {
namespace {

using testing::L;

TEST(PDFTextPatternsTest, PageNumbersAndFolios) {
    for (const char* text : {"12", "Page 12", "page 3 of 40", "3 / 40", "xiv", "XIV", "12 | Introduction",
                             "Rivers | 12", "  7\t", "I", "xl"})
        EXPECT_TRUE(PDFLayout::isPageNumber(text)) << text;
    // Words that merely spell with Roman letters are not folios.
    for (const char* text : {"12a", "Page twelve", "iiii v", "Mix", "Civil", "CD", "Lid", "mix", "Xiv", ""})
        EXPECT_FALSE(PDFLayout::isPageNumber(text)) << text;
}

TEST(PDFTextPatternsTest, RunningKeysChapterLabelsAndHeadingKeys) {
    EXPECT_EQ(PDFLayout::runningKey("Chapter 3   Rivers"), "chapter # rivers");
    EXPECT_EQ(PDFLayout::runningKey("chapter 12 rivers"), "chapter # rivers");
    EXPECT_EQ(PDFLayout::runningKey("Page 12"), PDFLayout::runningKey("Page 13"));

    for (const char* text : {"Chapter 3", "PART II", "Lesson 4.", "Appendix B", "  Unit 7"})
        EXPECT_TRUE(PDFLayout::isChapterLabel(text)) << text;
    for (const char* text : {"Chapter 3: Rivers", "Chapter 12345678901234567", "Rivers 3", ""})
        EXPECT_FALSE(PDFLayout::isChapterLabel(text)) << text;

    EXPECT_EQ(PDFLayout::headingKey("Section 1.2 Method"), "method");
    EXPECT_EQ(PDFLayout::headingKey("1.2 Method"), "method");
    EXPECT_EQ(PDFLayout::headingKey("Chapter 2: The River"), "theriver");
    EXPECT_EQ(PDFLayout::headingKey("2. The River"), "theriver");
    EXPECT_EQ(PDFLayout::headingKey("Appendix A"), "");
}

TEST(PDFTextPatternsTest, OutlineMatching) {
    const std::vector<PDFOutlineEntry> entries{{"Introduction", 0, 1}, {"The River", 1, 1}};
    EXPECT_EQ(PDFLayout::outlineEntry("An Introduction", entries)->title, "Introduction");
    EXPECT_EQ(PDFLayout::outlineEntry("2 The River", entries)->title, "The River");
    EXPECT_FALSE(PDFLayout::outlineEntry("River", {{"The River", 0, 1}}));   // 50 < 56
    EXPECT_FALSE(PDFLayout::outlineEntry("Rivers", {{"River", 0, 1}}));
    EXPECT_FALSE(PDFLayout::outlineEntry("Appendix A", {{"Appendix A", 0, 1}}));
    EXPECT_FALSE(PDFLayout::outlineEntry("Introduction", {}));
}

TEST(PDFTextPatternsTest, EdgesOfTextAndColumns) {
    EXPECT_EQ(PDFLayout::textEdges({72.4, 72.6, 71.5, 72.49}, false), (std::vector<double>{72}));
    EXPECT_EQ(PDFLayout::textEdges({50, 60, 70}, false), (std::vector<double>{50}));
    EXPECT_EQ(PDFLayout::textEdges({50, 60, 70}, true), (std::vector<double>{70}));
    EXPECT_TRUE(PDFLayout::textEdges({}, true).empty());

    EXPECT_EQ(PDFLayout::columnEdges(L{"x"}.at(101, 0).wide(10).line(), {72, 100, 300}, {}).first, 100);
    EXPECT_EQ(PDFLayout::columnEdges(L{"x"}.at(98, 0).wide(10).line(), {72, 100, 300}, {}).first, 72);
    EXPECT_EQ(PDFLayout::columnEdges(L{"x"}.at(98, 0).wide(10).line(), {}, {}), (std::pair<double, double>{98, 108}));
    EXPECT_EQ(PDFLayout::columnEdges(L{"x"}.at(72, 0).wide(200).line(), {}, {250, 540}).second, 540);
    EXPECT_EQ(PDFLayout::columnEdges(L{"x"}.at(72, 0).wide(500).line(), {}, {250, 540}).second, 572);
}

TEST(PDFTextPatternsTest, EdgeLinesOfAPage) {
    // One line in the bottom eighth is returned once; three lines in the top eighth give the first two.
    auto single = testing::page(0, {L{"17"}.at(300, 760).line()});
    EXPECT_EQ(PDFLayout::edgeLines(single), (std::set<std::size_t>{0}));
    auto top = testing::page(0, {L{"a"}.at(72, 20).line(), L{"b"}.at(72, 40).line(), L{"c"}.at(72, 60).line()});
    EXPECT_EQ(PDFLayout::edgeLines(top), (std::set<std::size_t>{0, 1}));
    EXPECT_TRUE(PDFLayout::edgeLines(testing::page(0, {})).empty());
}

TEST(PDFTextPatternsTest, ListMarkers) {
    struct Case {
        const char* text;
        std::optional<std::string> marker;
        std::optional<std::int64_t> ordinal;
    };
    const std::vector<Case> cases{{"\u2022 item", "\u2022", {}}, {"\u2022item", "\u2022", {}}, {"- item", "-", {}},
                                  {"1. item", "1. ", 1},         {"12) item", "12) ", 12},     {"-item", {}, {}},
                                  {"*item", {}, {}},             {"- 42", {}, {}},              {"123. item", {}, {}},
                                  {"1.item", {}, {}},            {"\u2022", {}, {}}};
    for (const Case& c : cases) {
        auto marker = PDFLayout::listMarker(c.text);
        EXPECT_EQ(marker ? std::optional(marker->text) : std::nullopt, c.marker) << c.text;
        if (marker) {
            EXPECT_EQ(marker->ordinal, c.ordinal) << c.text;
        }
    }
    auto stripped = PDFLayout::stripListMarker({nivlet::Run("1."), nivlet::Run(" First", Marks::strong)});
    EXPECT_EQ(stripped, (std::vector<nivlet::Run>{nivlet::Run("First", Marks::strong)}));
}

TEST(PDFTextPatternsTest, ReferenceMarkersInRuns) {
    auto line = [](std::string before, std::string small) {
        PDFLine out = L{before}.line();
        out.runs.push_back({small, 6, Marks()});
        out.runs.push_back({" more", 10, Marks()});
        return out;
    };
    auto text = [](const std::vector<nivlet::Run>& runs) {
        std::string out;
        for (const nivlet::Run& run : runs) out += run.text;
        return out;
    };
    bool found = false;
    EXPECT_EQ(text(PDFLayout::runs(line("word", "1"), {}, found)), "word1 more");
    EXPECT_FALSE(found);
    EXPECT_EQ(text(PDFLayout::runs(line("word", "1"), {"1"}, found)), "word more");
    EXPECT_TRUE(found);
    found = false;
    EXPECT_EQ(text(PDFLayout::runs(line("the end.", "1"), {}, found)), "the end. more");
    EXPECT_TRUE(found);
    found = false;
    EXPECT_EQ(text(PDFLayout::runs(line("10", "1"), {}, found)), "10^1 more");
    EXPECT_EQ(text(PDFLayout::runs(line("word", "*"), {}, found)), "word more");
    EXPECT_TRUE(found);
    found = false;
    EXPECT_EQ(text(PDFLayout::runs(line("word", "12345"), {}, found)), "word12345 more");
    EXPECT_FALSE(found);
    EXPECT_EQ(PDFLayout::repairLigatures("\uFB01nd the \uFB04"), "find the ffl");

    // The text layer gives the space after a small run to that run: removing a mark or setting an
    // exponent keeps the space, so the words on both sides stay apart.
    struct Case {
        std::string before, small, after;
        std::unordered_set<std::string> markers;
        std::string expected;
    };
    const std::vector<Case> spaced = {
        {"naval survey.", "1 ", "The survey", {}, "naval survey. The survey"},
        {"suitable", "2 ", "tar files", {"2"}, "suitable tar files"},
        {"of 10", "3 ", "metres", {}, "of 10^3 metres"},
        {"the end.", "1", "Next", {}, "the end.Next"},  // nothing to keep: the layer saw no space
        // A small letter between letters is part of its word (the LaTeX logo), even where a
        // note marked "a" stands on the page; after a word and before a space it is a marker.
        {"determined by L", "A", "TEX, while", {"a"}, "determined by LATEX, while"},
        {"silicon", "a ", "and lead", {"a"}, "silicon and lead"},
    };
    for (const Case& c : spaced) {
        PDFLine out = L{c.before}.line();
        out.runs.push_back({c.small, 6, Marks()});
        out.runs.push_back({c.after, 10, Marks()});
        EXPECT_EQ(text(PDFLayout::runs(out, c.markers, found)), c.expected) << c.before;
    }
}

TEST(PDFTextPatternsTest, TrimmingAndCommonMarks) {
    EXPECT_EQ(PDFLayout::trimRuns({nivlet::Run("  "), nivlet::Run(" a "), nivlet::Run("b \n")}), (std::vector<nivlet::Run>{nivlet::Run("a "), nivlet::Run("b")}));
    EXPECT_EQ(PDFLayout::trimRuns({nivlet::Run(""), nivlet::Run(" a")}), (std::vector<nivlet::Run>{nivlet::Run(""), nivlet::Run(" a")}));

    // 19 of 20 letters bold: the mark goes; 17 of 20 keep it.
    auto bold = PDFLayout::dropCommonMarks({nivlet::Run("abcdefghijklmnopqrs", Marks::strong), nivlet::Run("t")});
    EXPECT_TRUE(bold[0].marks.isEmpty());
    auto some = PDFLayout::dropCommonMarks({nivlet::Run("abcdefghijklmnopq", Marks::strong), nivlet::Run("rst")});
    EXPECT_EQ(some[0].marks, Marks::strong);
}

TEST(PDFTextPatternsTest, FootnoteMarkers) {
    EXPECT_EQ(PDFLayout::footnoteMarker(L{"1 First note"}.sized(8).line()), "1");
    EXPECT_EQ(PDFLayout::footnoteMarker(L{"a) A note"}.sized(8).line()), "a");
    EXPECT_EQ(PDFLayout::footnoteMarker(L{"\u2020 A note"}.sized(8).line()), "\u2020");
    EXPECT_FALSE(PDFLayout::footnoteMarker(L{"continued here"}.sized(8).line()));
    PDFLine superscript = L{" Text of the note"}.sized(8).line();
    superscript.runs.insert(superscript.runs.begin(), PDFRun{"12", 5, Marks()});
    EXPECT_EQ(PDFLayout::footnoteMarker(superscript), "12");
}

}  // namespace
}  // namespace nivlet::pdf_text_patterns_test
