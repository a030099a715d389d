#include <gtest/gtest.h>

#include "import/PDFLayout.h"
#include "import/PDFRecords.h"

namespace nivlet::pdf_block_builder_test {
namespace {

using testing::L;
using testing::page;
using Strings = std::vector<std::string>;

std::vector<Block> built(const std::vector<PDFPageContent>& pages, const std::vector<PDFOutlineEntry>& outline = {}) {
    PDFLayout layout(pages, outline);
    DocumentBuilder builder;
    std::move(layout).build(builder);
    return builder.finish();
}

Strings blocksOf(const std::vector<PDFPageContent>& pages, const std::vector<PDFOutlineEntry>& outline = {}) {
    return testing::shown(built(pages, outline));
}

// Lines of running text down the column from `top`, 12 points apart, the last one short.
std::vector<PDFLine> paragraph(const Strings& texts, double top, double x = 72) {
    std::vector<PDFLine> lines;
    for (std::size_t k = 0; k < texts.size(); ++k)
        lines.push_back(L{texts[k]}.at(x, top + 12 * double(k)).wide(k + 1 < texts.size() ? 468 - (x - 72) : 200).line());
    return lines;
}

std::vector<PDFLine> operator+(std::vector<PDFLine> a, const std::vector<PDFLine>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PDFBlockBuilderTest, ParagraphsJoinLinesAndDropFolios) {
    auto lines = paragraph({"The river-", "bank was steep and the self-", "Evident water ran", "down to the sea."}, 100) +
                 paragraph({"A second paragraph starts here", "and ends here."}, 160) +
                 std::vector<PDFLine>{L{"17"}.at(300, 760).line()};
    EXPECT_EQ(blocksOf({page(0, lines)}),
              (Strings{"paragraph: The riverbank was steep and the self- Evident water ran down to the sea.",
                       "paragraph: A second paragraph starts here and ends here."}));
    // The same number in the middle of a page is text.
    auto middle = paragraph({"Text above.", }, 100) + std::vector<PDFLine>{L{"17"}.at(72, 400).line()};
    EXPECT_EQ(blocksOf({page(0, middle)}), (Strings{"paragraph: Text above.", "paragraph: 17"}));
}

TEST(PDFBlockBuilderTest, ParagraphsRunOverPageBreaksUnlessTheyEnded) {
    auto first = paragraph({"A paragraph that runs on and on", "to the bottom of the page and the"}, 700);
    first.back().frame.width = 468;  // reaches the column edge
    auto ended = paragraph({"A paragraph that ends", "at the river."}, 700);
    auto next = paragraph({"river went on.", "Tail."}, 100);
    EXPECT_EQ(blocksOf({page(0, first), page(1, next)}),
              (Strings{"paragraph: A paragraph that runs on and on to the bottom of the page and the river went on. Tail."}));
    EXPECT_EQ(blocksOf({page(0, ended), page(1, next)}),
              (Strings{"paragraph: A paragraph that ends at the river.", "paragraph: river went on. Tail."}));
}

TEST(PDFBlockBuilderTest, ALineEndingInAHyphenEndsNoHeading) {
    // A slide's text set in bold: its first line, short of a sentence and broken at the column
    // edge, looks like a heading on its own.
    auto lines = paragraph({"The daemon reads its settings from the files named below.", "Nothing else is read."}, 100) +
                 std::vector<PDFLine>{L{"Each option of the daemon is specified in the con-"}.at(72, 140).wide(468).inBold().line(),
                                      L{"figuration file, one option to a line."}.at(72, 152).wide(200).line()};
    EXPECT_EQ(blocksOf({page(0, lines)}),
              (Strings{"paragraph: The daemon reads its settings from the files named below. Nothing else is read.",
                       "paragraph: Each option of the daemon is specified in the configuration file, one option to a line."}));
}

TEST(PDFBlockBuilderTest, HeadingsWithLabelsOutlineAndLevels) {
    auto lines = std::vector<PDFLine>{L{"CHAPTER IV"}.at(72, 100).sized(14).line(), L{"The Sea"}.at(72, 140).sized(20).line()} +
                 paragraph({"Body text of the chapter follows here.", "More."}, 200) +
                 std::vector<PDFLine>{L{"Tides and"}.at(72, 300).sized(16).line(), L{"Currents"}.at(72, 318).sized(16).line()} +
                 paragraph({"Body text again.", "More."}, 360);
    EXPECT_EQ(blocksOf({page(0, lines)}),
              (Strings{"heading1: Chapter IV. The Sea", "paragraph: Body text of the chapter follows here. More.",
                       "heading2: Tides and Currents", "paragraph: Body text again. More."}));
    // With an outline entry, the heading takes its depth and text; a smaller unlisted heading nests under it.
    auto outlined = std::vector<PDFLine>{L{"The Sea"}.at(72, 100).sized(20).line()} + paragraph({"Body one.", "More."}, 140) +
                    std::vector<PDFLine>{L{"Waves"}.at(72, 200).sized(16).line()} + paragraph({"Body two.", "More."}, 240);
    EXPECT_EQ(blocksOf({page(0, outlined)}, {{"The Sea", 1, 0}}),
              (Strings{"heading2: The Sea", "paragraph: Body one. More.", "heading3: Waves", "paragraph: Body two. More."}));
    // Four heading lines in a row are a paragraph.
    std::vector<PDFLine> four;
    for (int k = 0; k < 4; ++k) four.push_back(L{"Large line " + std::to_string(k)}.at(72, 100 + 20 * k).sized(16).line());
    EXPECT_EQ(blocksOf({page(0, four + paragraph({"Body text long enough to set the body size of the page.", "Text."}, 300))})[0],
              "paragraph: Large line 0 Large line 1 Large line 2 Large line 3");
}

TEST(PDFBlockBuilderTest, FootnotesFollowTheTextThatCitesThem) {
    PDFLine citing = L{"A paragraph citing a note."}.at(72, 100).wide(300).line();
    citing.runs.push_back({"1", 6, Marks()});
    auto lines = std::vector<PDFLine>{citing, L{"Body text line ending."}.at(72, 112).wide(200).line()} +
                 paragraph({"A second paragraph.", "Done."}, 150) +
                 std::vector<PDFLine>{L{"1 First note"}.at(72, 700).sized(8).line(),
                                      L{"continued here"}.at(72, 710).sized(8).line(),
                                      L{"2 Second note"}.at(72, 720).sized(8).line()};
    EXPECT_EQ(blocksOf({page(0, lines)}),
              (Strings{"paragraph: A paragraph citing a note. Body text line ending.", "quote: Note: First note continued here",
                       "quote: Note: Second note", "paragraph: A second paragraph. Done."}));
}

TEST(PDFBlockBuilderTest, SmallLinesWithoutMarkersAtThePageFootStay) {
    // A bibliography in small type under the text: kept as text, not dropped as notes.
    const Strings body{"Body text of the page, long enough to set the body size", "of the whole document.", };
    auto lines = paragraph(body, 100) +
                 std::vector<PDFLine>{L{"Smith, J. Rivers. 1990."}.at(72, 600).sized(8).line(),
                                      L{"Jones, K. Lakes. 1992."}.at(72, 610).sized(8).line()};
    EXPECT_EQ(blocksOf({page(0, lines)}), (Strings{"paragraph: Body text of the page, long enough to set the body size of the whole document.",
                                                   "quote: Smith, J. Rivers. 1990.", "quote: Jones, K. Lakes. 1992."}));
    // On a page with no body-size line at all, small lines stay too.
    auto small = std::vector<PDFLine>{L{"Appendix text in small type"}.at(72, 500).sized(8).line()};
    EXPECT_EQ(blocksOf({page(0, paragraph(body, 100)), page(1, small)}).back(),
              "quote: Appendix text in small type");
}

TEST(PDFBlockBuilderTest, ListsAndDefinitions) {
    auto lines = paragraph({"Steps as follows:"}, 100) +
                 std::vector<PDFLine>{L{"1. Gather wood"}.at(72, 112).line(), L{"2. Light the fire"}.at(72, 124).line(),
                                      L{"\u2022 inner point"}.at(90, 136).line(), L{"\u2022 back out"}.at(72, 148).line()} +
                 paragraph({"A paragraph about the chapter"}, 190) + std::vector<PDFLine>{L{"3. Beta"}.at(72, 202).line()};
    EXPECT_EQ(blocksOf({page(0, lines)}),
              (Strings{"paragraph: Steps as follows:", "listItem0#1: Gather wood", "listItem0#2: Light the fire",
                       "listItem1: inner point", "listItem0: back out", "paragraph: A paragraph about the chapter 3. Beta"}));

    auto definition = paragraph({"Body text to set the column.", "More body text here."}, 60) +
                      std::vector<PDFLine>{L{"Tributary"}.at(72, 100).wide(45).line(),
                                           L{"a stream that feeds a river"}.at(100, 112).wide(300).line(),
                                           L{"and flows into it."}.at(100, 124).wide(200).line()};
    EXPECT_EQ(blocksOf({page(0, definition)}).back(), "listItem0: Tributary: a stream that feeds a river and flows into it.");
}

TEST(PDFBlockBuilderTest, CodeCaptionsQuotesAndTables) {
    auto lines = paragraph({"Run this:"}, 100) +
                 std::vector<PDFLine>{L{"int main() {"}.at(72, 112).monospaced().wide(60).line(),
                                      L{"return 0;"}.at(92, 124).monospaced().wide(45).line(),
                                      L{"}"}.at(72, 136).monospaced().wide(5).line(),
                                      L{"Figure 2. Rainfall"}.at(72, 200).inItalic().line(),
                                      L{"Table 2. Rainfall"}.at(72, 240).inItalic().line(),
                                      L{"A quotation in small type"}.at(90, 280).sized(8.5).line(),
                                      L{"that goes on."}.at(90, 291).sized(8.5).line()} +
                 paragraph({"Body after."}, 330);
    PDFPageContent p = page(0, lines);
    p.items.push_back({PDFTable{{72, 400, 400, 50}, {{"a", "b"}, {"1", "2"}}}});
    EXPECT_EQ(blocksOf({p}), (Strings{"paragraph: Run this:", "code: int main() {\n    return 0;\n}", "image: Figure 2. Rainfall",
                                     "paragraph: Table 2. Rainfall", "quote: A quotation in small type that goes on.",
                                     "paragraph: Body after.", "table: 2 rows"}));
}

// A line mostly in typewriter type that also holds words of the text (a command named inside a
// sentence) goes on with its paragraph; a line wholly in typewriter type after a sentence's end
// is code still.
TEST(PDFBlockBuilderTest, TypewriterWordsInsideAParagraphStayInIt) {
    auto typewriter = [](L line, double share) {
        PDFLine out = line.line();
        out.mono = share;
        return out;
    };
    auto lines = paragraph({"Tables may be turned on their side at any", "x", "the preamble, as the package describes."}, 100);
    lines[1] = typewriter(L{"size by putting \\usepackage[figuresright]{rotating} in"}.at(72, 112).wide(460), 0.75);
    lines = lines + paragraph({"Then write this:"}, 150) +
            std::vector<PDFLine>{typewriter(L{"\\begin{sidewaystable}"}.at(72, 162).wide(120), 1),
                                 typewriter(L{"\u2022 % erl -mnesia dir /ldisc/scratch. This is a UNIX command."}.at(72, 200).wide(400), 0.7)};
    EXPECT_EQ(blocksOf({page(0, lines)}),
              (Strings{"paragraph: Tables may be turned on their side at any size by putting \\usepackage[figuresright]{rotating} "
                       "in the preamble, as the package describes.",
                       "paragraph: Then write this:", "code: \\begin{sidewaystable}",
                       "listItem0: % erl -mnesia dir /ldisc/scratch. This is a UNIX command."}));
}

// A document set wholly in a monospaced font (a text file printed) is text, not code.
TEST(PDFBlockBuilderTest, AnAllMonospaceDocumentIsText) {
    auto mono = [](std::vector<PDFLine> lines) {
        for (PDFLine& line : lines) line.mono = 1;
        return lines;
    };
    const auto first = mono(paragraph({"The GNU General Public License is a free, copyleft", "license for software and other kinds of works."}, 100));
    const auto second = mono(paragraph({"The licenses for most software are designed to", "take away your freedom to share and change."}, 140));
    EXPECT_EQ(blocksOf({page(0, first + second)}),
              (Strings{"paragraph: The GNU General Public License is a free, copyleft license for software and other kinds of works.",
                       "paragraph: The licenses for most software are designed to take away your freedom to share and change."}));
}

// A contents list and the text after it on one page, as an office suite sets a short document:
// the list goes, the text stays, whether the outline names the list or its look gives it away.
TEST(PDFBlockBuilderTest, ContentsListsLeaveTheTextBesideThem) {
    std::vector<PDFLine> lines{L{"Contents"}.at(72, 80).sized(14).line()};
    const Strings entries{"1 Introduction . . . . . . . . . 1", "2 Sites and seasons . . . . . . 1", "3 Methods of counting . . . . . 1",
                          "4 Results . . . . . . . . . . . . 1", "5 Discussion . . . . . . . . . 1"};
    for (std::size_t k = 0; k < entries.size(); ++k) lines.push_back(L{entries[k]}.at(72, 100 + 14 * double(k)).line());
    lines.push_back(L{"1 Introduction"}.at(72, 190).sized(16).line());
    lines = lines + paragraph({"These notes describe how the wading birds were", "counted over two winters."}, 215) +
            paragraph({"Each site was visited at low water on the same", "weekday, in the same light."}, 245);
    const Strings text{"heading1: 1 Introduction", "paragraph: These notes describe how the wading birds were counted over two winters.",
                       "paragraph: Each site was visited at low water on the same weekday, in the same light."};
    EXPECT_EQ(blocksOf({page(0, lines)}), text);
    EXPECT_EQ(blocksOf({page(0, lines)}, {{"Contents", 0, 0}, {"1 Introduction", 0, 0}}), text);
    EXPECT_EQ(blocksOf({page(0, lines)}, {{"Contents", 0, 0}}), text);

    // An outline whose contents entry shares its page with every later entry leaves the later
    // pages alone; a list broken over two lines goes whole.
    std::vector<PDFLine> wrapped{L{"Contents"}.at(72, 80).sized(14).line(), L{"1 Rivers . . . . . . . . . . 2"}.at(72, 100).line(),
                                 L{"2 The lakes of the northern plains and the"}.at(72, 114).line(),
                                 L{"  mountains . . . . . . . . . . 2"}.at(72, 128).line(), L{"3 Seas . . . . . . . . . . . 3"}.at(72, 142).line()};
    wrapped = wrapped + paragraph({"Rivers run to the sea."}, 180);
    EXPECT_EQ(blocksOf({page(0, wrapped), page(1, paragraph({"Lakes lie still."}, 100)), page(2, paragraph({"Seas move."}, 100))},
                       {{"Contents", 0, 0}, {"Rivers", 0, 0}, {"Lakes", 1, 1}}),
              (Strings{"paragraph: Rivers run to the sea. Lakes lie still. Seas move."}));
}

// A glossary is text a reader looks terms up in; an index stays out.
TEST(PDFBlockBuilderTest, GlossariesStayAndIndexesGo) {
    const std::vector<PDFPageContent> pages{page(0, paragraph({"Text of the book."}, 100)),
                                            page(1, paragraph({"Estuary: where a river meets the sea."}, 100)),
                                            page(2, paragraph({"estuary, 1"}, 100))};
    EXPECT_EQ(blocksOf(pages, {{"Chapter", 0, 0}, {"Glossary", 0, 1}, {"Index", 0, 2}}),
              (Strings{"paragraph: Text of the book. Estuary: where a river meets the sea."}));
}

TEST(PDFBlockBuilderTest, JoiningAcrossLineBreaks) {
    PDFLayout layout({page(0, {L{"a co-operate and exam-ple here"}.line()})}, {});
    auto joined = [&](std::string text, std::string_view next) {
        layout.appendJoined(text, next);
        return text;
    };
    EXPECT_EQ(joined("walk", "ing"), "walk ing");
    EXPECT_EQ(joined("walk-", "ing"), "walking");
    EXPECT_EQ(joined("co-", "operate"), "co-operate");
    EXPECT_EQ(joined("1990-", "ties"), "1990- ties");
    EXPECT_EQ(joined("soft\u00AD", "ware"), "software");
    EXPECT_EQ(joined("x\u2010", "Smith"), "x\u2010 Smith");
    EXPECT_EQ(joined("x\u2010", "smith"), "xsmith");
    // Words in capitals (a licence's disclaimer) are broken and joined like lower-case ones in a
    // document that breaks words at line ends; a capital after a lower-case word, or a lone
    // capital, is no broken word. Where the document breaks no word, a name keeps its hyphen.
    EXPECT_EQ(joined("{'ETS-", "TRANSFER',Table}"), "{'ETS- TRANSFER',Table}");
    layout.breaksWords = true;
    EXPECT_EQ(joined("OR IMPLIED, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MER-", "CHANTABILITY AND"),
              "OR IMPLIED, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND");
    EXPECT_EQ(joined("WITHOUT WARRANTY OF ANY KIND, EITHER EX\u2010", "PRESS OR"), "WITHOUT WARRANTY OF ANY KIND, EITHER EXPRESS OR");
    EXPECT_EQ(joined("the self-", "Evident"), "the self- Evident");
    EXPECT_EQ(joined("Self-", "EVIDENT"), "Self- EVIDENT");
    EXPECT_EQ(joined("type A-", "B"), "type A- B");
    EXPECT_EQ(joined("CO-", "OPERATE"), "CO-OPERATE");
    layout.words.insert("cooperate");
    EXPECT_EQ(joined("co-", "operate"), "cooperate");
    EXPECT_EQ(joined("", "b"), "b");
    EXPECT_EQ(joined("a  ", "  b"), "a b");
    EXPECT_EQ(joined("   ", "  b"), "b");
    EXPECT_EQ(joined("a ", ""), "a ");
}

TEST(PDFBlockBuilderTest, ADocumentBreaksWordsWhenItsHalvesMakeWordsItSetsWhole) {
    const std::vector<PDFLine> hyphenating{L{"the program was distributed to all"}.line(), L{"in the hope that the pro-"}.line(),
                                           L{"gram is useful and distri-"}.line(), L{"buted freely."}.line()};
    const std::vector<PDFLine> naming{L{"message {'ETS-"}.line(), L{"TRANSFER',Table} is sent and co-"}.line(),
                                      L{"operate is a word"}.line()};
    EXPECT_TRUE(PDFLayout({page(0, hyphenating)}, {}).breaksWords);
    EXPECT_FALSE(PDFLayout({page(0, naming)}, {}).breaksWords);
}

TEST(PDFBlockBuilderTest, CodeTextKeepsIndentation) {
    PDFLayout layout({}, {});
    std::vector<PDFLine> lines{L{"abcdefgh"}.at(72, 100).wide(40).line(), L{"abcd"}.at(92, 112).wide(20).line(),
                               L{"abcdefgh"}.at(72, 124).wide(40).line(), L{"last"}.at(72, 150).wide(20).line()};
    EXPECT_EQ(layout.codeText(lines), "abcdefgh\n    abcd\nabcdefgh\n\nlast");
}

}  // namespace
}  // namespace nivlet::pdf_block_builder_test
