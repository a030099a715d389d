#include <gtest/gtest.h>

#include "import/PDFLayout.h"
#include "import/PDFRecords.h"

namespace nivlet::pdf_layout_test {
namespace {

using testing::bodyLines;
using testing::L;
using testing::page;

std::vector<PDFLine> with(std::vector<PDFLine> lines, const std::vector<PDFLine>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST(PDFLayoutTest, NoPagesKeepsTheDefaults) {
    PDFLayout layout({}, {});
    EXPECT_EQ(layout.body, 10);
    EXPECT_FALSE(layout.bodyFamily);
    EXPECT_EQ(layout.pitch, 12);
    EXPECT_TRUE(layout.running.empty() && layout.skipped.empty() && layout.words.empty() && layout.sizeLevels.empty());
    EXPECT_FALSE(layout.hardHyphens);
    EXPECT_EQ(layout.level(30), 1);
}

TEST(PDFLayoutTest, BodySizeFamilyPitchAndEdges) {
    // 500 characters at 10 and at 11 points: the smaller size wins the tie.
    std::vector<PDFLine> lines;
    for (int k = 0; k < 10; ++k) lines.push_back(L{std::string(50, 'a')}.at(72, 100 + 13 * k).inFamily("Body").line());
    for (int k = 0; k < 10; ++k) lines.push_back(L{std::string(50, 'b')}.at(72, 400 + 40 * k).sized(11).line());
    PDFLayout layout({page(0, lines)}, {});
    EXPECT_EQ(layout.body, 10);
    EXPECT_EQ(layout.bodyFamily, "Body");
    EXPECT_EQ(layout.pitch, 13);
    EXPECT_EQ(layout.documentLefts, (std::vector<double>{72}));
    EXPECT_EQ(layout.documentRights, (std::vector<double>{322}));

    // Gaps of exactly 8 and 20, and lines in two columns, are no pitch.
    PDFLayout apart({page(0, {L{"a"}.at(72, 100).line(), L{"b"}.at(72, 108).line(), L{"c"}.at(72, 128).line(),
                              L{"d"}.at(300, 140).line()})},
                    {});
    EXPECT_EQ(apart.pitch, 12);
}

TEST(PDFLayoutTest, RunningHeadsRepeatAtTheEdges) {
    auto headed = [](int index, const std::string& head, const std::string& foot) {
        return page(index, with({L{head}.at(72, 40).line()}, with(bodyLines(10), {L{foot}.at(72, 760).line()})));
    };
    PDFLayout layout({headed(0, "Rivers of the World", "Chapter 1"), headed(1, "Rivers of the World", "Chapter 2"),
                      headed(2, "Rivers of the World", "Chapter 3"), headed(3, "Rivers of the World", "Chapter 4"),
                      headed(4, "Another head", "Chapter 5"), headed(5, "Another head", "Chapter 6")},
                     {});
    EXPECT_EQ(layout.running, (std::unordered_set<std::string>{"rivers of the world", "chapter #"}));

    // Two pages need two repeats; one page has no running heads.
    EXPECT_EQ(PDFLayout({headed(0, "Head", "x"), headed(1, "Head", "y")}, {}).running.size(), 1u);
    EXPECT_TRUE(PDFLayout({headed(0, "Head", "x")}, {}).running.empty());
}

TEST(PDFLayoutTest, RunningHeadsOfShortChaptersFollowThePatternOfTheOthers) {
    // Chapter 2 has one page after its opener, chapter 3 two: their heads repeat too seldom to be
    // counted, but stand numbered in the place of the other heads, under the same label.
    auto headed = [](int index, const std::string& head, double y = 40) {
        return page(index, with({L{head}.at(72, y).line()}, bodyLines(10)));
    };
    std::vector<PDFPageContent> pages;
    for (int k = 0; k < 4; ++k) pages.push_back(headed(k, "Chapter 1: Rivers " + std::to_string(k + 1)));
    pages.push_back(page(4, bodyLines(10)));
    pages.push_back(headed(5, "Chapter 2: Emacs 6"));
    pages.push_back(headed(6, "Chapter 3: Lakes 7"));
    pages.push_back(headed(7, "Chapter 3: Lakes 8"));
    // Numbered, but lower on the page than the heads, or sharing neither end with them, or
    // without a number.
    pages.push_back(headed(8, "Chapter 4: Seas 9", 52));
    pages.push_back(headed(9, "Section 5: Ponds"));
    pages.push_back(headed(10, "Rivers of the World"));
    PDFLayout layout(pages, {});
    EXPECT_EQ(layout.running, (std::unordered_set<std::string>{"chapter #: rivers #", "chapter #: emacs #",
                                                               "chapter #: lakes #"}));
}

TEST(PDFLayoutTest, NumberedLinesOfTheTextAreNoRunningHeads) {
    // Heads and folios in the margins; on other pages a numbered label opens the text ("Example
    // 2: ...", all under one label, in one place, set apart from what follows) and a synopsis
    // line ends it, numbered and in one place too. They are text, however alike.
    auto folio = [](int k) { return L{std::to_string(k + 1)}.at(300, 760).line(); };
    std::vector<PDFPageContent> pages;
    for (int k = 0; k < 4; ++k)
        pages.push_back(page(k, with({L{"Rivers of the World"}.at(72, 40).line()}, with(bodyLines(10), {folio(k)}))));
    const std::vector<std::string> labels{"Example 1: Counting birds", "Example 2: Tallies by site", "Example 3: The winter totals"};
    const std::vector<std::string> params{"<xsl:param name=\"toc.depth\">2</xsl:param>", "<xsl:param name=\"page.margin\">1in</xsl:param>",
                                          "<xsl:param name=\"doc.lot.show\">figure,table</xsl:param>"};
    for (int k = 4; k < 7; ++k)
        pages.push_back(page(k, with({L{labels[std::size_t(k - 4)]}.at(72, 72).line()},
                                     with(bodyLines(10, 100), {L{params[std::size_t(k - 4)]}.at(72, 700).line(), folio(k)}))));
    EXPECT_EQ(PDFLayout(pages, {}).running, (std::unordered_set<std::string>{"rivers of the world", "#"}));
}

TEST(PDFLayoutTest, NumberedFootnotesInOnePlaceAreNoRunningFeet) {
    // A one-line footnote on each page, set in one place and size: each is numbered, but they
    // share only their number, which says nothing of a running foot.
    const std::vector<std::string> notes{"4 Instructions are on the archive.", "5 On a Unix-alike it is omitted.",
                                         "6 Not NM, as make overrides that.", "7 Probably also later versions."};
    std::vector<PDFPageContent> pages;
    for (int k = 0; k < 4; ++k) pages.push_back(page(k, with(bodyLines(10), {L{notes[k]}.at(72, 740).sized(8).line()})));
    EXPECT_TRUE(PDFLayout(pages, {}).running.empty());
}

TEST(PDFLayoutTest, LinesThatMerelyStartPagesAreNoRunningHeads) {
    // "Exercises" starts three pages as a bold heading right above its text, "Table 1"… as
    // captions at line spacing, "Summary" set large: none of them is a running head.
    std::vector<PDFPageContent> pages;
    for (int k = 0; k < 4; ++k)
        pages.push_back(page(k, with({L{"Exercises"}.at(72, 88).inBold().line()}, bodyLines(10))));
    for (int k = 4; k < 8; ++k)
        pages.push_back(page(k, with({L{"Table " + std::to_string(k)}.at(72, 88).line()}, bodyLines(10))));
    for (int k = 8; k < 11; ++k)
        pages.push_back(page(k, with({L{"Summary"}.at(72, 60).sized(16).line()}, bodyLines(10))));
    EXPECT_TRUE(PDFLayout(pages, {}).running.empty());
}

// Pages of the contents section keep their text and lose their list's lines; front matter
// before the contents and index pages go whole.
std::set<int> pagesWithContents(const PDFLayout& layout) {
    std::set<int> out;
    for (const auto& [page, lines] : layout.contentsLines) out.insert(page);
    return out;
}

TEST(PDFLayoutTest, SkippedPagesFromTheOutline) {
    std::vector<PDFPageContent> pages;
    for (int k = 0; k < 12; ++k) pages.push_back(page(k, {L{"Text of the page."}.line()}));
    pages[4] = page(4, {L{"Contents"}.line(), L{"Rivers 10"}.line(), L{"Lakes 12"}.line(), L{"Thanks are due."}.line()});
    pages[7] = page(7, {L{"Seas 14"}.line()});
    PDFLayout layout(pages, {{"Contents", 0, 4}, {"Acknowledgements", 1, 6}, {"Chapter 1", 0, 9}});
    EXPECT_EQ(layout.skipped, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(layout.contentsLines, (std::map<int, std::set<std::size_t>>{{4, {0, 1, 2}}, {7, {0}}}));
    EXPECT_EQ(PDFLayout(pages, {{"Introduction", 0, 3}, {"Index", 0, 10}}).skipped, (std::set<int>{10, 11}));
    EXPECT_EQ(PDFLayout(pages, {{"Cover", 0, 0}, {"Introduction", 0, 3}}).skipped, (std::set<int>{0}));
}

TEST(PDFLayoutTest, ContentsPagesByTheirLook) {
    auto lines = [](const std::vector<std::string>& texts) {
        std::vector<PDFLine> out;
        for (std::size_t k = 0; k < texts.size(); ++k) out.push_back(L{texts[k]}.at(72, 100 + 14 * double(k)).line());
        return out;
    };
    const std::vector<std::string> contents{"Preface . . . . . . . ix", "Rivers ......... 1",  "Lakes ......... 14",
                                            "Seas ......... 29",        "Oceans ....... 40",    "Ice .......... 52"};
    const std::vector<std::string> more{"Deltas 61", "Estuaries 66", "Tides 70", "Waves 77", "Currents 85", "Notes"};
    const std::vector<std::string> prices{"Coffee ......... 350", "Tea ......... 120",   "Cake ......... 400",
                                          "Juice ......... 250",  "Water ......... 90", "Soup ......... 500"};
    std::vector<PDFPageContent> pages{page(0, lines(contents)), page(1, lines(more)), page(2, lines(prices)),
                                      page(3, lines({"a", "b", "c .......... 1", "d .......... 2", "e .... 3"}))};
    PDFLayout layout(pages, {});
    // Contents with ascending page references and the page that carries on; a price list
    // and a page of five lines stay. Only the lists' lines go: "Notes" ends the second page.
    EXPECT_TRUE(layout.skipped.empty());
    EXPECT_EQ(pagesWithContents(layout), (std::set<int>{0, 1}));
    EXPECT_EQ(layout.contentsLines.at(1), (std::set<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(PDFLayoutTest, AContentsListLeavesTheBodyBelowIt) {
    // A one-page report: its contents list, then its text, whose lines end in numbers here and
    // there, under a heading or straight below the list.
    auto lines = [](const std::vector<std::string>& texts, double top) {
        std::vector<PDFLine> out;
        for (std::size_t k = 0; k < texts.size(); ++k)
            out.push_back(L{texts[k]}.at(72, top + 14 * double(k)).wide(texts[k].size() > 30 ? 468 : 150).line());
        return out;
    };
    const std::vector<std::string> list{"Contents", "1 Counting . . . . . . . . . 1", "2 Results . . . . . . . . . 1",
                                        "3 Sites . . . . . . . . . . 1", "4 Seasons . . . . . . . . . 1"};
    const std::vector<std::string> body{"The wading birds of the three estuaries were first counted in 1991",
                                        "by a group of volunteers who walked the shore at low water each",
                                        "month, and the largest count of a single winter was 314",
                                        "birds of eleven kinds, most of them feeding on the open mud."};
    for (const bool heading : {true, false}) {
        SCOPED_TRACE(heading ? "under a heading" : "straight below the list");
        std::vector<PDFLine> onPage = lines(list, 100);
        if (heading) onPage.push_back(L{"1 Counting"}.at(72, 180).sized(14).line());
        for (const PDFLine& line : lines(body, 200)) onPage.push_back(line);
        const PDFLayout layout({page(0, onPage)}, {});
        EXPECT_EQ(layout.contentsLines.at(0), (std::set<std::size_t>{0, 1, 2, 3, 4}));
    }
}

TEST(PDFLayoutTest, AFrontMatterEntryLeavesThePageASectionBeginsOn) {
    // A manual whose first page holds the title, the contents and the opening of section 1: the
    // outline's "Title page" and section 1 both point to it.
    std::vector<PDFPageContent> pages;
    for (int k = 0; k < 6; ++k) pages.push_back(page(k, bodyLines(20)));
    const std::vector<PDFOutlineEntry> outline{{"Title page", 0, 0}, {"1 Introduction", 0, 0}, {"2 Methods", 0, 3}};
    EXPECT_TRUE(PDFLayout(pages, outline).skipped.empty());
    // A title page of its own is still left out.
    EXPECT_EQ(PDFLayout(pages, {{"Title page", 0, 0}, {"1 Introduction", 0, 1}}).skipped, (std::set<int>{0}));
}

TEST(PDFLayoutTest, IndexPagesByTheirLook) {
    auto lines = [](const std::vector<std::string>& texts) {
        std::vector<PDFLine> out;
        for (std::size_t k = 0; k < texts.size(); ++k) out.push_back(L{texts[k]}.at(72, 100 + 14 * double(k)).line());
        return out;
    };
    // Entries in alphabetical order whose page references jump about, with leaders or after a
    // comma; a heading letter and a sub-entry without a reference do not break the order.
    const std::vector<std::string> leaders{"A", "abline . . . . . . . . . 64", "ace . . . . . . . . . 9",
                                           "add1 . . . . . . . . . 18",    "anova . . . . . . . . 23, 41", "aov . . . . . . . . . 34",
                                           "aperm . . . . . . . . . 12"};
    const std::vector<std::string> commas{"read.csv, 31",  "read.table, 30, 33", "  header argument",
                                          "rep, 8",        "repeat, 40",         "resid, 17",
                                          "residuals, 17", "rm, 4"};
    // The same shapes in an order that is no index, and an alphabetical price list whose prices
    // run past the document's pages.
    const std::vector<std::string> unsorted{"read.csv, 31", "abline, 64", "rep, 8", "ace, 9", "resid, 17", "add1, 18"};
    const std::vector<std::string> prices{"Apples . . . . . . 120", "Bananas . . . . . . 90",   "Cherries . . . . . . 400",
                                          "Dates . . . . . . 250",   "Figs . . . . . . 300",       "Grapes . . . . . . 180"};
    // A reference list in author order whose entries end in page ranges.
    const std::vector<std::string> references{
        "Adams, J. and Baker, K. (2001) The flow of rivers in wide valleys. J. Hydrol. 12, 33\u201340",
        "Baker, K. (1999) Lakes and the seasons of their water. Limnology and Oceanography 4, 1\u20139",
        "Clark, M. (2010) Tides of the northern seas and their measurement. Ocean Studies 7, 80",
        "Davis, P. (2005) Waves breaking on shallow coasts, a survey. Coastal Engineering 3, 12",
        "Evans, R. (2003) The ice of the polar seas in a warming climate. Polar Research 9, 5",
        "Fox, S. (2008) Salt and fresh water where rivers meet the seas. Marine Chemistry 2, 44"};
    std::vector<PDFPageContent> pages{page(0, lines(leaders)), page(1, lines(commas)), page(2, lines(unsorted)),
                                      page(3, lines(prices)), page(4, lines(references))};
    for (int k = 5; k < 70; ++k) pages.push_back(page(k, {}));
    PDFLayout layout(pages, {});
    EXPECT_EQ(layout.skipped, (std::set<int>{0, 1}));
}

TEST(PDFLayoutTest, HyphenationVocabulary) {
    std::vector<PDFLine> lines;
    for (int k = 0; k < 10; ++k) lines.push_back(L{"a well-known (co-op, river\u00AD"}.line());
    for (int k = 0; k < 10; ++k) lines.push_back(L{"plain line-"}.line());
    PDFLayout layout({page(0, lines)}, {});
    EXPECT_TRUE(layout.hardHyphens);
    EXPECT_TRUE(layout.hyphenated.contains("well-known") && layout.hyphenated.contains("co-op"));
    EXPECT_TRUE(layout.words.contains("well") && layout.words.contains("co") && layout.words.contains("plain"));
    EXPECT_FALSE(layout.words.contains("a"));       // one letter
    EXPECT_FALSE(layout.words.contains("river"));   // last word of its line
    lines.push_back(L{"one more-"}.line());
    EXPECT_FALSE(PDFLayout({page(0, lines)}, {}).hardHyphens);
}

TEST(PDFLayoutTest, HeadingSizesRankByTheirSize) {
    std::vector<PDFLine> lines = bodyLines(40);
    double y = 600;
    for (double size : {24.0, 18.0, 14.0, 13.0, 12.5, 12.0, 11.5}) lines.push_back(L{"Heading"}.at(72, y += 20).sized(size).line());
    lines.push_back(L{"Chapter 3"}.at(72, 40).sized(30).line());  // a bare label is not counted
    PDFLayout layout({page(0, lines)}, {});
    EXPECT_EQ(layout.level(24), 1);
    EXPECT_EQ(layout.level(18), 2);
    EXPECT_EQ(layout.level(12.5), 5);
    EXPECT_EQ(layout.level(11.5), 6);
    // A size without a level ranks among the known ones by size.
    EXPECT_EQ(layout.level(30), 1);
    EXPECT_EQ(layout.level(16), 3);
    EXPECT_EQ(layout.level(11), 6);

    // In a long document a size seen once is no heading size.
    std::vector<PDFPageContent> pages;
    for (int k = 0; k < 20; ++k) pages.push_back(page(k, bodyLines(5)));
    pages[3].items.push_back({L{"Once"}.at(72, 300).sized(20).line()});
    EXPECT_TRUE(PDFLayout(pages, {}).sizeLevels.empty());

    // A cover: the title set large once, the authors smaller on it and on the title page. The
    // title is no deeper a heading than the authors.
    pages[0].items.push_back({L{"The Book of Water"}.at(72, 200).sized(30).line()});
    pages[0].items.push_back({L{"Ann Author"}.at(72, 300).sized(14).line()});
    pages[1].items.push_back({L{"Ann Author"}.at(72, 300).sized(14).line()});
    PDFLayout covered(pages, {});
    EXPECT_EQ(covered.level(14), 1);
    EXPECT_EQ(covered.level(30), 1);
}

}  // namespace
}  // namespace nivlet::pdf_layout_test
