#include <gtest/gtest.h>

#include "import/PDFPageReader.h"

namespace nivlet::pdf_page_assembly_test {
namespace {

using namespace PDFPageReader;

Piece pieceAt(const std::u16string& text, PDFRect frame, double size = 10, Marks marks = {}) {
    Piece p;
    p.text = text;
    p.frame = frame;
    p.sizes.assign(text.size(), size);
    p.marks.assign(text.size(), marks);
    return p;
}

PDFItem lineItem(PDFRect frame) {
    PDFLine line;
    line.frame = frame;
    return {line};
}

TEST(PDFPageAssemblyTest, GeometryMapsRotatedPagesBothWays) {
    PageGeometry g{{10, 20, 600, 800}, 90, {800, 600}};
    EXPECT_EQ(pagePoint({10, 20}, g), (PDFPoint{0, 0}));
    EXPECT_EQ(pagePoint({10, 820}, g), (PDFPoint{800, 0}));
    for (PDFPoint p : {PDFPoint{10, 20}, PDFPoint{10, 820}, PDFPoint{300, 400}}) {
        for (int rotation : {0, 90, 180, 270}) {
            PageGeometry r{{10, 20, 600, 800}, rotation, rotation % 180 ? PDFSize{800, 600} : PDFSize{600, 800}};
            PDFPoint back = pdfPoint(pagePoint(p, r), r);
            EXPECT_DOUBLE_EQ(back.x, p.x) << rotation;
            EXPECT_DOUBLE_EQ(back.y, p.y) << rotation;
        }
    }
    PageGeometry upright{{0, 0, 600, 800}, 0, {600, 800}};
    EXPECT_EQ(pageRect({100, 700, 50, 20}, upright), (PDFRect{100, 80, 50, 20}));
}

TEST(PDFPageAssemblyTest, DominantSizesAndRuns) {
    EXPECT_DOUBLE_EQ(dominantSize({10.04, 10.0, 12.0}), 10.0);
    EXPECT_DOUBLE_EQ(dominantSize({12.0, 10.0}), 12.0);
    EXPECT_DOUBLE_EQ(dominantSize({0, -3}), 0);

    auto cut = runs(u"abcd", {11.94, 12.0, 11.96, 12.04}, {Marks(), Marks(), Marks(), Marks()});
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], (PDFRun{"a", 11.9, Marks()}));
    EXPECT_EQ(cut[1], (PDFRun{"bcd", 12.0, Marks()}));
    auto marked = runs(u"ab", {10, 10}, {Marks::strong, Marks()});
    EXPECT_EQ(marked.size(), 2u);
    EXPECT_TRUE(runs(u"", {}, {}).empty());
}

TEST(PDFPageAssemblyTest, PiecesJoinIntoLines) {
    auto spaced = line({pieceAt(u"Hello", {0, 0, 50, 10}), pieceAt(u"world", {52, 0, 50, 10})});
    EXPECT_EQ(spaced.text(), "Hello world");
    auto tight = line({pieceAt(u"Hello", {0, 0, 50, 10}), pieceAt(u"world", {51, 0, 50, 10})});
    EXPECT_EQ(tight.text(), "Helloworld");
    auto trailing = line({pieceAt(u"Hello ", {0, 0, 50, 10}), pieceAt(u"world", {60, 0, 50, 10})});
    EXPECT_EQ(trailing.text(), "Hello world");

    // Pieces of two text lines that share a row (beside a drop capital, in a reference card's
    // abutting cells) are two words, however near or overlapping they stand; a raised letter
    // kerned into its word (the A of LaTeX) is not.
    auto dropped = line({pieceAt(u"T", {72, 357, 38, 40}, 40), pieceAt(u"flow of systems, the information", {112, 371, 400, 9}),
                         pieceAt(u"contained here has broad use", {112, 383, 300, 9})});
    EXPECT_EQ(dropped.text(), "T flow of systems, the information contained here has broad use");
    auto cells = line({pieceAt(u"padicappr", {184.7, 509.5, 38.1, 8}, 8), pieceAt(u"polrootspadic", {207.8, 500, 55, 8}, 8)});
    EXPECT_EQ(cells.text(), "padicappr polrootspadic");
    auto logo = line({pieceAt(u"L", {72, 100, 6, 9}), pieceAt(u"A", {75.5, 98, 5, 6.5}, 7), pieceAt(u"TEX", {79, 100, 15, 9})});
    EXPECT_EQ(logo.text(), "LATEX");

    // The inserted space carries no marks: bold, plain space, bold.
    auto bold = line({pieceAt(u"A", {0, 0, 10, 10}, 10, Marks::strong), pieceAt(u"B", {20, 0, 10, 10}, 10, Marks::strong)});
    ASSERT_EQ(bold.runs.size(), 3u);
    EXPECT_EQ(bold.runs[1], (PDFRun{" ", 10, Marks()}));
    EXPECT_EQ(bold.starts, (std::vector<double>{0}));
    EXPECT_EQ(bold.frame, (PDFRect{0, 0, 30, 10}));
    EXPECT_FALSE(bold.family);
    EXPECT_EQ(bold.mono, 0);
}

TEST(PDFPageAssemblyTest, ShowsStyleAndSplitLines) {
    PDFContentScanner::Font boldFont;
    boldFont.family = "Times";
    boldFont.bold = true;
    PDFContentScanner::Font plain;
    plain.family = "Times";
    std::vector<PlacedShow> shows = {
        {{100, 108}, {130, 108}, 10, &boldFont, std::string("Name"), 4, false},
        {{160, 108}, {190, 108}, 10, &plain, std::string("Value"), 5, false},
    };
    PlacedShows placed(shows);
    AttributedLine attributed{u"Name Value\n\n", {{0, 10, AttributedLine::Font{"Times-Italic", 10}}}};
    auto p = piece(attributed, placed, {100, 100, 90, 10});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->text, u"Name Value");
    EXPECT_EQ(p->marks[0], Marks::strong);  // the shows' fonts replace the text layer's italic
    EXPECT_EQ(p->marks[4], Marks());
    EXPECT_EQ(p->marks[5], Marks());
    EXPECT_EQ(p->styled, 9);
    EXPECT_EQ(p->bold, 4);
    EXPECT_EQ(p->families.at("Times"), 9);
    EXPECT_EQ(p->starts, (std::vector<double>{100, 160}));
    ASSERT_EQ(p->gaps.size(), 1u);

    // Without shows in its band a line keeps the text layer's marks; Helvetica says nothing.
    auto loose = piece({u"abc", {{0, 3, AttributedLine::Font{"Times-Italic", 10}}}}, PlacedShows(), {0, 0, 30, 10});
    EXPECT_EQ(loose->marks[0], Marks::emphasis);
    auto helvetica = piece({u"abc", {{0, 3, AttributedLine::Font{"Helvetica-Bold", 10}}}}, PlacedShows(), {0, 0, 30, 10});
    EXPECT_EQ(helvetica->marks[0], Marks());
    auto arial = piece({u"abc", {{0, 3, AttributedLine::Font{"Arial-BoldMT", 10}}}}, PlacedShows(), {0, 0, 30, 10});
    EXPECT_EQ(arial->marks[0], Marks::strong);

    EXPECT_FALSE(piece({u"\n", {}}, placed, {0, 0, 1, 1}));
    EXPECT_FALSE(piece({u"  \t", {}}, placed, {0, 0, 1, 1}));

    // A short show text found far past the cursor marks nothing; a longer one does.
    std::u16string far = std::u16string(30, u'x') + u"abcdef";
    for (auto [text, marked] : {std::pair{"abcde", false}, std::pair{"abcdef", true}}) {
        PlacedShows one({{{0, 5}, {5, 5}, 10, &boldFont, std::string(text), 5, false}});
        auto q = piece({far, {}}, one, {0, 0, 300, 10});
        EXPECT_EQ(q->marks[30] == Marks::strong, marked) << text;
    }
}

TEST(PDFPageAssemblyTest, TheLinesOfASplitShowShareItsFonts) {
    // One show of a listing line, which the text layer cut at its wide gap into two lines.
    PDFContentScanner::Font mono;
    mono.family = "Courier";
    mono.mono = true;
    PlacedShows placed({{{100, 108}, {370, 108}, 10, &mono, std::string("author       = {Kurt Hornik},"), 28, false}});
    auto left = piece({u"author", {}}, placed, {100, 100, 36, 10});
    auto right = piece({u"= {Kurt Hornik},", {}}, placed, {178, 100, 96, 10});
    for (const auto& p : {left, right}) {
        ASSERT_TRUE(p);
        EXPECT_EQ(p->mono, p->styled);
        EXPECT_GT(p->styled, 0);
        EXPECT_EQ(p->families.count("Courier"), 1u);
        for (const Marks& m : p->marks) EXPECT_EQ(m, Marks::code);
    }
    // Only the share of the show that runs inside the right line counts there.
    EXPECT_EQ(left->styled, 28);
    EXPECT_LT(right->styled, 28);

    // A show that ends before a line starts is not on it.
    auto apart = piece({u"more", {}}, placed, {380, 100, 24, 10});
    EXPECT_EQ(apart->styled, 0);
}

TEST(PDFPageAssemblyTest, InvisibleTextVotesOnNoStyle) {
    // The recognised layer of a scan: drawn invisibly in a placeholder font flagged fixed-pitch.
    PDFContentScanner::Font placeholder;
    placeholder.family = "GlyphLessFont";
    placeholder.mono = true;
    placeholder.bold = true;
    PlacedShows hidden({{{100, 108}, {140, 108}, 10, &placeholder, std::string("Rivers"), 6, true},
                        {{145, 108}, {175, 108}, 10, &placeholder, std::string("carry"), 5, true}});
    auto p = piece({u"Rivers carry", {}}, hidden, {100, 100, 75, 10});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->styled, 0);
    EXPECT_EQ(p->mono, 0);
    EXPECT_EQ(p->bold, 0);
    EXPECT_TRUE(p->families.empty());
    EXPECT_EQ(p->invisible, 11);
    for (const Marks& m : p->marks) EXPECT_EQ(m, Marks());
    EXPECT_EQ(line({*p}).mono, 0);

    // Beside visible text on the same line only the visible show votes.
    PDFContentScanner::Font times;
    times.family = "Times";
    PlacedShows mixed({{{100, 108}, {140, 108}, 10, &placeholder, std::string("Rivers"), 6, true},
                       {{145, 108}, {175, 108}, 10, &times, std::string("carry"), 5, false}});
    auto q = piece({u"Rivers carry", {}}, mixed, {100, 100, 75, 10});
    EXPECT_EQ(q->styled, 5);
    EXPECT_EQ(q->mono, 0);
    EXPECT_EQ(q->families.size(), 1u);
}

TEST(PDFPageAssemblyTest, RowsAndSegments) {
    // Overlap of exactly half the smaller height shares a row; a little less does not.
    EXPECT_EQ(pieceRows({pieceAt(u"a", {0, 0, 10, 10}), pieceAt(u"b", {100, 5, 10, 10})}).size(), 1u);
    EXPECT_EQ(pieceRows({pieceAt(u"a", {0, 0, 10, 10}), pieceAt(u"b", {100, 5.01, 10, 10})}).size(), 2u);
    // A gap of 1.5 × the larger size splits the row into segments; a smaller one joins them.
    EXPECT_EQ(segments({pieceAt(u"a", {0, 0, 10, 10}), pieceAt(u"b", {25, 0, 10, 10})}).size(), 2u);
    EXPECT_EQ(segments({pieceAt(u"a", {0, 0, 10, 10}), pieceAt(u"b", {24.9, 0, 10, 10})}).size(), 1u);
    // Across a gutter a gap wider than a word space splits them too; a word space does not.
    EXPECT_EQ(segments({pieceAt(u"a", {0, 0, 10, 10}), pieceAt(u"b", {22, 0, 10, 10})}, 16.0).size(), 2u);
    EXPECT_EQ(segments({pieceAt(u"a", {0, 0, 10, 10}), pieceAt(u"b", {12, 0, 10, 10})}, 11.0).size(), 1u);
}

// A heading across the page over two columns of six full lines each; the left column's lines end
// at `leftEnd`, the right column's start at `rightStart`.
PieceRows twoColumns(double leftEnd = 280, double rightStart = 320) {
    PieceRows out;
    out.push_back({pieceAt(u"Heading", {50, 40, 500, 14})});
    for (int i = 0; i < 6; ++i)
        out.push_back({pieceAt(u"left", {50, 70 + 14.0 * i, leftEnd - 50, 10}), pieceAt(u"right", {rightStart, 70 + 14.0 * i, 550 - rightStart, 10})});
    return out;
}

std::vector<PDFItem> orderedItems(const PieceRows& page) {
    Columns cols = columns(page, 600);
    std::vector<PDFItem> items;
    for (const auto& row : rows(page, cols.gutter))
        for (const Segment& s : row) items.push_back({s.line});
    return readingOrder(items, cols.gutter);
}

TEST(PDFPageAssemblyTest, TwoColumnsReadLeftFirst) {
    PieceRows page = twoColumns();
    Columns cols = columns(page, 600);
    ASSERT_TRUE(cols.gutter);
    EXPECT_DOUBLE_EQ(*cols.gutter, 300);
    EXPECT_EQ(cols.ranges, (std::vector<ColumnRange>{{50, 300}, {300, 550}}));

    auto ordered = orderedItems(page);
    ASSERT_EQ(ordered.size(), 13u);
    EXPECT_DOUBLE_EQ(ordered[0].frame().width, 500);
    for (int i = 1; i <= 6; ++i) EXPECT_DOUBLE_EQ(ordered[std::size_t(i)].frame().minX(), 50);
    for (int i = 7; i <= 12; ++i) EXPECT_DOUBLE_EQ(ordered[std::size_t(i)].frame().minX(), 320);

    // Nine pieces are always one column.
    PieceRows few(page.begin(), page.begin() + 5);
    EXPECT_FALSE(columns(few, 600).gutter);
    // An item centred on the gutter goes right.
    auto centred = readingOrder({lineItem({299, 0, 2, 10}), lineItem({0, 20, 10, 10})}, 300.0);
    EXPECT_DOUBLE_EQ(centred[0].frame().minX(), 0);
}

TEST(PDFPageAssemblyTest, TheGutterLiesInTheWhiteSpaceBetweenColumns) {
    // The white space runs from 292 to 320: the gutter is its middle, not the first position left
    // of it, where the left column's lines would seem to cross it.
    Columns cols = columns(twoColumns(292), 600);
    ASSERT_TRUE(cols.gutter);
    EXPECT_NEAR(*cols.gutter, 306, 1.5);
    // Columns 12 points apart, closer than the gap that parts a row's segments: the lines of each
    // row stay two, each read in its column.
    auto ordered = orderedItems(twoColumns(294, 306));
    ASSERT_EQ(ordered.size(), 13u);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(ordered[std::size_t(i)].line()->text(), "left");
    for (int i = 7; i <= 12; ++i) EXPECT_EQ(ordered[std::size_t(i)].line()->text(), "right");
}

TEST(PDFPageAssemblyTest, ATallTitleBlockAboveTheColumnsLeavesThemColumns) {
    // A first page: title, authors and abstract across the page, more lines than either column
    // holds, then two columns of eight lines.
    PieceRows page;
    for (int i = 0; i < 12; ++i) page.push_back({pieceAt(u"abstract", {60, 40 + 12.0 * i, 480, 10})});
    for (int i = 0; i < 8; ++i)
        page.push_back({pieceAt(u"left", {50, 200 + 14.0 * i, 230, 10}), pieceAt(u"right", {320, 200 + 14.0 * i, 230, 10})});
    Columns cols = columns(page, 600);
    ASSERT_TRUE(cols.gutter);
    EXPECT_NEAR(*cols.gutter, 300, 1.5);

    // Lines across the gutter among the columns' lines, more than either column holds, make it one
    // column.
    PieceRows interleaved;
    for (int i = 0; i < 8; ++i) {
        interleaved.push_back({pieceAt(u"left", {50, 40 + 42.0 * i, 230, 10}), pieceAt(u"right", {320, 40 + 42.0 * i, 230, 10})});
        interleaved.push_back({pieceAt(u"across", {60, 54 + 42.0 * i, 480, 10})});
        interleaved.push_back({pieceAt(u"across", {60, 68 + 42.0 * i, 480, 10})});
    }
    EXPECT_FALSE(columns(interleaved, 600).gutter);
}

TEST(PDFPageAssemblyTest, TheColumnsOfAGridAreNoColumnsOfText) {
    // Four columns of short cells, row under row: a table, read across.
    PieceRows grid;
    for (int i = 0; i < 8; ++i) {
        const double y = 100 + 36.0 * i;
        grid.push_back({pieceAt(u"01", {100, y, 10, 8}), pieceAt(u"2009/05/05", {185, y, 45, 8}),
                        pieceAt(u"Update documentation", {262, y, 190, 8}), pieceAt(u"B. Guillon", {494, y, 39, 8})});
    }
    EXPECT_FALSE(columns(grid, 612).gutter);
}

TEST(PDFPageAssemblyTest, ReadingOrderSurvivesInconsistentFrames) {
    // Frames that overlap every which way: no strict weak order, and non-finite values at the edge.
    std::vector<PDFItem> items;
    for (int i = 0; i < 500; ++i)
        items.push_back(lineItem({double((i * 37) % 101), double((i * 53) % 97), double(1 + (i * 11) % 80), double(1 + (i * 7) % 60)}));
    items.push_back(lineItem({std::nan(""), 0, 1, 1}));
    auto ordered = readingOrder(items, 50.0);
    EXPECT_EQ(ordered.size(), items.size());
}

TEST(PDFPageAssemblyTest, Captions) {
    for (const char* yes : {"Figure 3. A plot", "Fig. 2: Results", "Table IV. Sales", "Figure 1.5 shows", "Listing 2\xE2\x80\x93" "3: code"})
        EXPECT_TRUE(isCaption(yes)) << yes;
    for (const char* no : {"figure 3.", "Figure 3 shows", "Table: Sales", "", "Chapter 1."})
        EXPECT_FALSE(isCaption(no)) << no;
}

}  // namespace
}  // namespace nivlet::pdf_page_assembly_test
