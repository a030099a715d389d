// Real manuals from Debian's documentation packages, imported whole and held against pdftotext's
// text of the same file: no word of the page may go missing, and no two neighbouring words may
// run together. scripts/install-deps --tests installs every file named here; a missing one fails.
//
// The test runs on a few dozen pages of each file, chosen for their tables, footnotes, code
// listings and index pages. The whole files, and corpora gathered by hand, are measured by the
// benchmarks of bench/import/PDFWordsBench.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "import/ImportError.h"
#include "import/Importer.h"
#include "import/PDFImporter.h"
#include "import/PDFTextWords.h"

namespace nivlet::pdf_corpus_test {
namespace {

namespace fs = std::filesystem;
using test::compare;
using test::examples;
using test::Figures;
using test::pdfWords;
using test::searchableText;

const std::string manuals = "/usr/share/R/doc/manual/";

struct Sample {
    const char* name;
    std::string file;
    int first = 0;  // the 1-based pages taken
    int last = 0;
};

// What the pages were chosen for is noted beside them.
const std::vector<Sample> samples = {
    {"RFAQ", manuals + "R-FAQ.pdf", 8, 16},                                  // a table, code, footnotes
    {"RIntro", manuals + "R-intro.pdf", 98, 113},                           // the command-line editor table, both indexes
    {"RAdmin", manuals + "R-admin.pdf", 8, 20},                             // footnotes, shell listings
    {"RExts", manuals + "R-exts.pdf", 20, 34},                              // C and R listings, footnotes
    {"RInts", manuals + "R-ints.pdf", 10, 22},                              // listings, footnotes
    {"AutoMultipleChoice", "/usr/share/doc/auto-multiple-choice/auto-multiple-choice.en.pdf", 10, 30},
    {"UbuntuPackaging", "/usr/share/doc/ubuntu-packaging-guide-pdf/ubuntu-packaging-guide.pdf.gz", 8, 30},
    {"Gri", "/usr/share/doc/gri/gri.pdf.gz", 20, 40},
};

int run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A scratch folder of this process, removed with everything in it.
struct Scratch {
    fs::path folder = fs::temp_directory_path() / ("nivlet-corpus-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(folder); }
    ~Scratch() { fs::remove_all(folder); }
};

// The file as a plain PDF of the sample's pages, written into `folder`.
fs::path prepared(const Sample& sample, const fs::path& folder) {
    fs::path pdf = sample.file;
    if (pdf.extension() == ".gz") {
        const fs::path plain = folder / pdf.stem();
        EXPECT_EQ(run("{ gzip -dc " + quoted(pdf) + " > " + quoted(plain) + "; }"), 0);
        pdf = plain;
    }
    const fs::path pages = folder / "pages";
    fs::create_directories(pages);
    EXPECT_EQ(run("pdfseparate -f " + std::to_string(sample.first) + " -l " + std::to_string(sample.last) + " " + quoted(pdf) +
                  " " + quoted(pages / "p-%04d.pdf")),
              0);
    const fs::path out = folder / (std::string(sample.name) + "-pages.pdf");
    EXPECT_EQ(run("pdfunite " + quoted(pages) + "/p-*.pdf " + quoted(out)), 0);
    fs::remove_all(pages);
    return out;
}

Figures importAndCompare(const fs::path& pdf) {
    const fs::path text = pdf.string() + ".txt";
    EXPECT_EQ(run("pdftotext -enc UTF-8 " + quoted(pdf) + " " + quoted(text)), 0);
    return compare(contents(text), PDFImporter::blocks(pdf, {}));
}

void expectWithinLimits(const Figures& f) {
    EXPECT_GT(f.referenceWords, 1000u);
    EXPECT_LE(f.missingShare(), 0.003) << f.missing << " of " << f.referenceWords << " words missing: " << examples(f.missingWords);
    EXPECT_LE(f.mergedShare(), 0.0001) << f.merged << " of " << f.documentWords << " words run together: " << examples(f.mergedWords);
}

class PDFCorpusTest : public ::testing::TestWithParam<Sample> {};

TEST_P(PDFCorpusTest, PagesKeepEveryWordApart) {
    const Sample& sample = GetParam();
    ASSERT_TRUE(fs::exists(sample.file)) << sample.file << " is missing: run scripts/install-deps --tests";
    Scratch scratch;
    expectWithinLimits(importAndCompare(prepared(sample, scratch.folder)));
}

INSTANTIATE_TEST_SUITE_P(Manuals, PDFCorpusTest, ::testing::ValuesIn(samples),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

// A searchable scan as OCR tools write it: a page picture under an invisible text layer.
TEST(PDFCorpusScanTest, ASearchableScanKeepsEveryWord) {
    const fs::path intro = manuals + "R-intro.pdf";
    ASSERT_TRUE(fs::exists(intro)) << "r-doc-pdf is missing: run scripts/install-deps --tests";
    Scratch scratch;
    ASSERT_EQ(run("pdftoppm -r 200 -gray -png -f 12 -l 12 -singlefile " + quoted(intro) + " " + quoted(scratch.folder / "page")), 0);
    // One thread: tesseract's OpenMP threads spin when the machine is busy.
    ASSERT_EQ(run("OMP_THREAD_LIMIT=1 tesseract " + quoted(scratch.folder / "page.png") + " " + quoted(scratch.folder / "page") + " pdf"), 0);
    const fs::path scan = scratch.folder / "page.pdf";
    const std::vector<Block> blocks = PDFImporter::blocks(scan, {});
    // The text layer reads as paragraphs, not as code.
    ASSERT_FALSE(blocks.empty());
    for (const Block& block : blocks) EXPECT_FALSE(block.kind.is<Block::Kind::Code>()) << block.text();
    const fs::path text = scratch.folder / "page.txt";
    ASSERT_EQ(run("pdftotext -enc UTF-8 " + quoted(scan) + " " + quoted(text)), 0);
    const Figures f = compare(contents(text), blocks);
    EXPECT_GT(f.referenceWords, 300u);
    EXPECT_LE(f.missingShare(), 0.003) << examples(f.missingWords);
    EXPECT_LE(f.mergedShare(), 0.0001) << examples(f.mergedWords);
}

// Pages of other producers, each chosen for a shape the manuals above lack: files of Debian's
// documentation packages and PDFs LibreOffice writes in the test from small sources
// (libreoffice-writer-nogui, glpk-doc, dblatex-doc, pari-doc and texlive-publishers-doc come with
// scripts/install-deps --tests).

// A PDF of the source `name` (written with `text`), converted by LibreOffice in the scratch folder.
fs::path officePdf(const Scratch& scratch, const std::string& name, const std::string& text) {
    const fs::path source = scratch.folder / name;
    std::ofstream(source, std::ios::binary) << text;
    const bool html = source.extension() == ".html";
    // A profile of its own, so that no other LibreOffice running on the machine is asked instead.
    const std::string command = "soffice -env:UserInstallation=file://" + (scratch.folder / "profile").string() + " --headless " +
                                (html ? "--infilter='HTML (StarWriter)' " : "") + "--convert-to pdf --outdir " +
                                quoted(scratch.folder) + " " + quoted(source);
    EXPECT_EQ(run(command), 0) << "soffice is missing: run scripts/install-deps --tests";
    fs::path pdf = source;
    pdf.replace_extension(".pdf");
    EXPECT_TRUE(fs::exists(pdf)) << command;
    return pdf;
}

// Some pages of an installed file, as a PDF of their own.
fs::path pagesOf(const std::string& file, const std::vector<int>& pages, const Scratch& scratch) {
    fs::path pdf = file;
    if (pdf.extension() == ".gz") {
        const fs::path plain = scratch.folder / pdf.stem();
        EXPECT_EQ(run("{ gzip -dc " + quoted(pdf) + " > " + quoted(plain) + "; }"), 0);
        pdf = plain;
    }
    std::string parts;
    for (int page : pages) {
        const fs::path part = scratch.folder / ("page-" + std::to_string(page) + ".pdf");
        EXPECT_EQ(run("pdfseparate -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + quoted(pdf) + " " + quoted(part)), 0);
        parts += " " + quoted(part);
    }
    if (pages.size() == 1) return scratch.folder / ("page-" + std::to_string(pages.front()) + ".pdf");
    const fs::path out = scratch.folder / "pages.pdf";
    EXPECT_EQ(run("pdfunite" + parts + " " + quoted(out)), 0);
    return out;
}

void expectEveryWordApart(const fs::path& pdf, const std::vector<Block>& blocks, std::size_t leastWords) {
    const fs::path text = pdf.string() + ".txt";
    ASSERT_EQ(run("pdftotext -enc UTF-8 " + quoted(pdf) + " " + quoted(text)), 0);
    const Figures f = compare(contents(text), blocks);
    EXPECT_GT(f.referenceWords, leastWords);
    EXPECT_LE(f.missingShare(), 0.003) << f.missing << " of " << f.referenceWords << " words missing: " << examples(f.missingWords);
    EXPECT_LE(f.mergedShare(), 0.0001) << f.merged << " of " << f.documentWords << " words run together: " << examples(f.mergedWords);
}

// A contents list over the text it lists, on one page, as LibreOffice sets a short HTML page, and
// a glossary at its end: the list goes and the text stays, lines ending in numbers included, so the
// document is no longer refused as holding no text; a glossary is text a reader looks terms up in.
TEST(PDFProducersTest, AContentsListAndAGlossaryLeaveTheTextOfTheirPage) {
    Scratch scratch;
    const fs::path pdf = officePdf(scratch, "notes.html",
                                   "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Field notes</title></head><body>"
                                   "<h2>Contents</h2><p>1 Introduction . . . . . . . . . . . . 1</p>"
                                   "<p>2 Sites and seasons . . . . . . . . . 1</p><p>3 Methods of counting . . . . . . . 1</p>"
                                   "<p>4 Results . . . . . . . . . . . . . . 1</p><p>5 Discussion . . . . . . . . . . . . 1</p>"
                                   "<h1>1 Introduction</h1><p>These notes describe how the wading birds of three small estuaries "
                                   "were counted over two winters, and how the tallies were checked.</p><p>Each site was visited "
                                   "at low water on the same weekday, so that the birds feeding on the open mud could be seen in "
                                   "the same light.</p><p>The counts are offered as a record rather than a survey.</p>"
                                   "<p>The first winter count was made in 1991</p><p>and the largest count of one morning was 314</p>"
                                   "<h1>Glossary</h1><dl><dt>Estuary</dt><dd>where a river meets the tide.</dd><dt>Wader</dt>"
                                   "<dd>a bird that feeds in shallow water on its long legs.</dd></dl></body></html>");
    const Document document = Importer::document(pdf, false);
    const std::string text = searchableText(document.blocks);
    for (const char* kept : {"Introduction", "three small estuaries", "feeding on the open mud", "rather than a survey",
                             "where a river meets the tide", "feeds in shallow water", "The first winter count was made in 1991",
                             "count of one morning was 314"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " is missing from: " << text;
    for (const char* listed : {"Sites and seasons", "Discussion", ". . ."})
        EXPECT_EQ(text.find(listed), std::string::npos) << listed << " of the contents list stayed: " << text;
}

// The plain LaTeX article class in two columns, through XeLaTeX and LuaLaTeX (tests/fixtures/pdf):
// rows of the two columns at near heights, which the text layer joins into one line, are read as
// two columns, each down; the first page, which a "Title page" bookmark shares with section 1,
// stays.
TEST(PDFProducersTest, TwoColumnsOfAPlainArticle) {
    for (const char* name : {"gpl-twocolumn-xelatex.pdf", "gpl-twocolumn-lualatex.pdf"}) {
        SCOPED_TRACE(name);
        const fs::path pdf = fs::path(NIVLET_FIXTURES) / "pdf" / name;
        ASSERT_TRUE(fs::exists(pdf)) << pdf;
        const std::vector<Block> blocks = PDFImporter::blocks(pdf, {});
        const test::Neighbours kept = test::neighbours(test::pdftotext(pdf), blocks);
        EXPECT_GE(kept.share(), 0.97) << kept.kept << " of " << kept.pairs << ": " << test::examples(kept.lost, 40);
        const std::string text = searchableText(blocks);
        for (const char* whole : {"Free Software Foundation", "guarantee your freedom to share and change all versions",
                                  "Developers that use the GNU GPL protect your rights with two steps"})
            EXPECT_NE(text.find(whole), std::string::npos) << whole << " is missing from: " << text;
        // No word runs together; the few lost are words broken by a hyphen at a column's foot, whose
        // halves pdftotext and the import place differently (4 of 1,183 words).
        const Figures f = compare(test::pdftotext(pdf), blocks);
        EXPECT_GT(f.referenceWords, 1000u);
        EXPECT_LE(f.missingShare(), 0.005) << f.missing << " of " << f.referenceWords << " words missing: " << examples(f.missingWords);
        EXPECT_LE(f.mergedShare(), 0.0001) << f.merged << " of " << f.documentWords << " words run together: " << examples(f.mergedWords);
    }
}

// Large text over a squared grid drawn behind the whole page (tests/fixtures/pdf): the grid is no
// table and every word stays.
TEST(PDFProducersTest, AGridBehindTextIsNoTable) {
    const fs::path pdf = fs::path(NIVLET_FIXTURES) / "pdf" / "gpl-grid.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    const std::vector<Block> blocks = PDFImporter::blocks(pdf, {});
    for (const Block& block : blocks) EXPECT_FALSE(block.kind.is<Block::Kind::Table>()) << block.text();
    Scratch scratch;
    const fs::path copy = scratch.folder / "gpl-grid.pdf";
    fs::copy_file(pdf, copy);
    expectEveryWordApart(copy, blocks, 150);
}

// A text file converted by LibreOffice is set wholly in DejaVu Sans Mono: its lines are text.
TEST(PDFProducersTest, ATextFileSetInAMonospaceFontIsText) {
    const fs::path licence = "/usr/share/common-licenses/GPL-3";
    ASSERT_TRUE(fs::exists(licence));
    std::ifstream in(licence);
    std::string text, line;
    for (int k = 0; k < 160 && std::getline(in, line); ++k) text += line + "\n";
    Scratch scratch;
    const fs::path pdf = officePdf(scratch, "licence.txt", text);
    const std::vector<Block> blocks = Importer::document(pdf, false).blocks;
    for (const Block& block : blocks) EXPECT_FALSE(block.kind.is<Block::Kind::Code>()) << block.text();
    expectEveryWordApart(pdf, blocks, 1000);
}

// Real pages: the text after the end of a contents list (testflow's Legal Notice and
// Introduction), a licence in capitals hyphenated at line ends (glpk's manual), a reference card
// whose cells abut (PARI/GP's), synopsis lines that end pages in one place (dblatex's manual), a
// LaTeX command named inside a sentence of a journal template.
TEST(PDFProducersTest, RealPagesOfOtherProducers) {
    struct Case {
        std::string file;
        std::vector<int> pages;
        std::vector<std::string> words;  // each found whole, `times` times at least
        std::size_t times = 1;
        bool measured = true;  // held against pdftotext; not where its reference is unsound: a page
                               // holding a contents list is left out of it whole, lines met on three
                               // pages are taken for running heads, columns are read across (the
                               // card's third page, the template)
    };
    const std::string texlive = "/usr/share/doc/texlive-doc/latex/";
    const std::vector<Case> cases{
        {texlive + "ieeetran/testflow_doc.pdf", {2}, {"warranty", "merchantability", "immunity", "notorious"}, 1, false},
        {"/usr/share/doc/glpk-doc/glpk.pdf", {169}, {"express", "merchantability", "software"}},
        {"/usr/share/pari/doc/refcard.pdf", {3}, {"polrootspadic", "padicappr", "factorpadic"}, 1, false},
        {"/usr/share/pari/doc/refcard.pdf", {1}, {"whatnow", "startup"}},
        {"/usr/share/doc/dblatex/manual.pdf.gz", {81, 83, 96, 103, 110}, {"natbib", "endnote", "float"}, 3, false},
        {texlive + "asmeconf/asmeconf-template.pdf", {2}, {"figuresright", "rotating"}, 1, false},
        // Subscript letters set small below the line ("li", "bi"), in text and in a table.
        {"/usr/share/doc/glpk-doc/glpk.pdf", {152}, {"li", "ui", "bi"}, 2},
        // A summation sign makes its line tall; the wrapped line below ("binomial" / "from") is a
        // line of its own.
        {manuals + "R-exts.pdf", {199}, {"binomial"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(fs::exists(c.file)) << c.file << " is missing: run scripts/install-deps --tests";
        Scratch scratch;
        const fs::path pdf = pagesOf(c.file, c.pages, scratch);
        const std::vector<Block> blocks = PDFImporter::blocks(pdf, {});
        const std::vector<std::string> words = pdfWords(searchableText(blocks));
        for (const std::string& word : c.words)
            EXPECT_GE(std::size_t(std::count(words.begin(), words.end(), word)), c.times) << word;
        // Typewriter words inside sentences stay in their paragraphs.
        for (const Block& block : blocks) {
            if (block.kind.is<Block::Kind::Code>()) {
                EXPECT_EQ(block.text().find("figuresright"), std::string::npos) << block.text();
            }
        }
        if (c.measured) expectEveryWordApart(pdf, blocks, 300);
    }
}

}  // namespace
}  // namespace nivlet::pdf_corpus_test
