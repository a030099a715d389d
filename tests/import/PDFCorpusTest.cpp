// Real manuals from Debian's documentation packages, imported whole and held against pdftotext's
// text of the same file: no word of the page may go missing, and no two neighbouring words may
// run together. scripts/install-deps --tests installs every file named here; a missing one fails.
//
// The test runs on a few dozen pages of each file, chosen for their tables, footnotes, code
// listings and index pages. DISABLED_WholeFiles runs every page of every file and prints the
// figures of each; run it by hand with --gtest_also_run_disabled_tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "import/ImportError.h"
#include "import/Importer.h"
#include "import/PDFImporter.h"

namespace nivlet::pdf_corpus_test {
namespace {

namespace fs = std::filesystem;

const std::string manuals = "/usr/share/R/doc/manual/";

struct Sample {
    const char* name;
    std::string file;
    int first = 0;  // 1-based pages taken in the short run; 0: every page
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

// The reference manual joins the whole run only: cutting pages out of its 2,400 takes minutes.
std::vector<Sample> wholeCorpus() {
    std::vector<Sample> all = samples;
    all.push_back({"Refman", manuals + "refman.pdf"});
    return all;
}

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
fs::path prepared(const Sample& sample, const fs::path& folder, bool whole) {
    fs::path pdf = sample.file;
    if (pdf.extension() == ".gz") {
        const fs::path plain = folder / pdf.stem();
        EXPECT_EQ(run("{ gzip -dc " + quoted(pdf) + " > " + quoted(plain) + "; }"), 0);
        pdf = plain;
    }
    if (whole || sample.first == 0) return pdf;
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

// Words: runs of two or more letters after compatibility folding, so digits, hyphens and
// punctuation split words and ligatures read as their letters.
std::vector<std::string> wordsOf(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    icu::UnicodeString folded = fold->normalize(icu::UnicodeString::fromUTF8(text), status);
    std::vector<std::string> words;
    icu::UnicodeString word;
    int letters = 0;
    auto flush = [&] {
        if (letters >= 2) {
            std::string utf8;
            words.push_back(word.toUTF8String(utf8));
        }
        word.remove();
        letters = 0;
    };
    for (std::int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        i += U16_LENGTH(c);
        if (u_isalpha(c) || (letters > 0 && (U_GET_GC_MASK(c) & U_GC_M_MASK))) {
            word.append(c);
            letters += u_isalpha(c) ? 1 : 0;
        } else {
            flush();
        }
    }
    flush();
    return words;
}

// pdftotext's words in reading order, without running heads and feet (lines repeated on three
// pages or more) and without contents and index pages. A word broken at a line end by a hyphen
// is kept with its second half: it counts as found when the document has it joined or both
// halves apart.
struct Reference {
    struct Word {
        std::string text;
        std::string broken;  // the second half when `text` ends a line with a hyphen
    };
    std::vector<Word> words;
    std::unordered_set<std::string> vocabulary;        // every word of the file
    std::unordered_set<std::string> neighboursJoined;  // two neighbouring words run together
};

std::string lineKey(const std::string& line) {
    static const std::regex digits("[0-9]+"), space("\\s+");
    std::string key = std::regex_replace(line, digits, "#");
    key = std::regex_replace(key, space, " ");
    const auto b = key.find_first_not_of(' '), e = key.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : key.substr(b, e - b + 1);
}

std::vector<std::vector<std::string>> pagesOfLines(const std::string& text) {
    std::vector<std::vector<std::string>> pages(1);
    std::string line;
    for (char c : text) {
        if (c == '\f' || c == '\n') {
            pages.back().push_back(line);
            line.clear();
            if (c == '\f') pages.emplace_back();
        } else {
            line += c;
        }
    }
    pages.back().push_back(line);
    return pages;
}

// A page of contents or of an index: dot leaders or page references at most line ends.
bool listsPages(const std::vector<std::string>& lines) {
    static const std::regex leaders("(\\. ?){4,}|\u2026{2,}"), reference("[ ,][0-9ivxlc]{1,4}$");
    std::size_t m = 0, dotted = 0, referenced = 0;
    for (const std::string& line : lines) {
        if (lineKey(line).empty()) continue;
        ++m;
        dotted += std::regex_search(line, leaders) ? 1 : 0;
        referenced += std::regex_search(line, reference) ? 1 : 0;
    }
    return m >= 6 && (dotted >= 3 || 2 * referenced >= m);
}

Reference reference(const std::string& text) {
    Reference out;
    const auto pages = pagesOfLines(text);
    std::unordered_map<std::string, std::size_t> onPages;
    for (const auto& page : pages) {
        std::set<std::string> keys;
        for (const std::string& line : page) keys.insert(lineKey(line));
        for (const std::string& key : keys) ++onPages[key];
    }
    std::string previous;
    for (const auto& page : pages) {
        const bool listing = listsPages(page);
        for (std::size_t l = 0; l < page.size(); ++l) {
            const std::vector<std::string> words = wordsOf(page[l]);
            for (std::size_t k = 0; k < words.size(); ++k) {
                out.vocabulary.insert(words[k]);
                if (!previous.empty()) out.neighboursJoined.insert(previous + words[k]);
                previous = words[k];
            }
            const std::string key = lineKey(page[l]);
            if (listing || key.empty() || onPages[key] >= 3) continue;
            for (const std::string& word : words) out.words.push_back({word, {}});
            // A line ending in letter and hyphen before a line starting with a letter: a word
            // broken at the line end, which the document may join.
            const std::string& line = page[l];
            if (!words.empty() && line.size() >= 2 && line.back() == '-' && std::isalpha(static_cast<unsigned char>(line[line.size() - 2])) &&
                l + 1 < page.size()) {
                const std::vector<std::string> next = wordsOf(page[l + 1]);
                if (!next.empty() && !page[l + 1].empty() && std::isalpha(static_cast<unsigned char>(page[l + 1].front())))
                    out.words.back().broken = next.front();
            }
        }
    }
    // A word broken at a line end may stand joined in the document: that is no merge.
    for (const Reference::Word& word : out.words)
        if (!word.broken.empty()) out.vocabulary.insert(word.text + word.broken);
    return out;
}

// The text the library's search sees of the blocks: tables by their cells, images by their
// descriptions, everything else by its text.
std::string searchableText(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& block : blocks) {
        if (const auto* table = block.kind.as<Block::Kind::Table>()) {
            for (const auto& row : table->rows)
                for (const std::string& cell : row) out += cell + "\n";
        } else if (const auto* image = block.kind.as<Block::Kind::Image>()) {
            out += image->alt + "\n";
        } else {
            out += block.text() + "\n";
        }
    }
    return out;
}

struct Figures {
    std::size_t referenceWords = 0;
    std::size_t missing = 0;
    std::size_t documentWords = 0;
    std::size_t merged = 0;
    std::map<std::string, std::size_t> missingWords, mergedWords;  // for the failure message

    double missingShare() const { return referenceWords ? double(missing) / double(referenceWords) : 0; }
    double mergedShare() const { return documentWords ? double(merged) / double(documentWords) : 0; }
};

std::string examples(const std::map<std::string, std::size_t>& words) {
    std::vector<std::pair<std::size_t, std::string>> byCount;
    for (const auto& [word, count] : words) byCount.emplace_back(count, word);
    std::sort(byCount.rbegin(), byCount.rend());
    std::string out;
    for (std::size_t k = 0; k < std::min<std::size_t>(byCount.size(), 30); ++k)
        out += byCount[k].second + "×" + std::to_string(byCount[k].first) + " ";
    return out;
}

Figures compare(const std::string& pdftotext, const std::vector<Block>& blocks) {
    const Reference ref = reference(pdftotext);
    Figures figures;
    std::unordered_map<std::string, std::size_t> left;
    // pdftotext joins a word hyphenated at a line end ("non-" "empty" gives "nonempty") where the
    // document keeps the hyphen: such a word is found as two neighbouring words of the document.
    std::unordered_map<std::string, std::size_t> neighbours;
    const std::vector<std::string> documentWords = wordsOf(searchableText(blocks));
    for (std::size_t k = 0; k + 1 < documentWords.size(); ++k) ++neighbours[documentWords[k] + documentWords[k + 1]];
    for (const std::string& word : documentWords) {
        ++left[word];
        ++figures.documentWords;
        if (!ref.vocabulary.contains(word) && ref.neighboursJoined.contains(word)) {
            ++figures.merged;
            ++figures.mergedWords[word];
        }
    }
    auto takeFrom = [](std::unordered_map<std::string, std::size_t>& counts, const std::string& word) {
        auto found = counts.find(word);
        if (found == counts.end() || found->second == 0) return false;
        --found->second;
        return true;
    };
    auto take = [&](const std::string& word) { return takeFrom(left, word); };
    for (std::size_t k = 0; k < ref.words.size(); ++k) {
        const Reference::Word& word = ref.words[k];
        ++figures.referenceWords;
        if (!word.broken.empty() && k + 1 < ref.words.size() && take(word.text + word.broken)) {
            // Joined across the line end: the second half is found with it.
            ++k;
            ++figures.referenceWords;
            continue;
        }
        if (!take(word.text) && !takeFrom(neighbours, word.text)) {
            ++figures.missing;
            ++figures.missingWords[word.text];
        }
    }
    return figures;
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
    expectWithinLimits(importAndCompare(prepared(sample, scratch.folder, false)));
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

std::string wholeText(const std::vector<Block>& blocks) { return searchableText(blocks); }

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
// a glossary at its end: the list goes and the text stays, so the document is no longer refused as
// holding no text; a glossary is text a reader looks terms up in.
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
                                   "<h1>Glossary</h1><dl><dt>Estuary</dt><dd>where a river meets the tide.</dd><dt>Wader</dt>"
                                   "<dd>a bird that feeds in shallow water on its long legs.</dd></dl></body></html>");
    const Document document = Importer::document(pdf, false);
    const std::string text = wholeText(document.blocks);
    for (const char* kept : {"Introduction", "three small estuaries", "feeding on the open mud", "rather than a survey",
                             "where a river meets the tide", "feeds in shallow water"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " is missing from: " << text;
    for (const char* listed : {"Sites and seasons", "Discussion", ". . ."})
        EXPECT_EQ(text.find(listed), std::string::npos) << listed << " of the contents list stayed: " << text;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(fs::exists(c.file)) << c.file << " is missing: run scripts/install-deps --tests";
        Scratch scratch;
        const fs::path pdf = pagesOf(c.file, c.pages, scratch);
        const std::vector<Block> blocks = PDFImporter::blocks(pdf, {});
        const std::vector<std::string> words = wordsOf(searchableText(blocks));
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

// Every page of every file; prints each file's figures.
TEST(PDFCorpusWholeTest, DISABLED_WholeFiles) {
    for (const Sample& sample : wholeCorpus()) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(fs::exists(sample.file)) << sample.file;
        Scratch scratch;
        const Figures f = importAndCompare(prepared(sample, scratch.folder, true));
        std::printf("%-20s words %8zu missing %6zu (%.3f %%)  document words %8zu run together %4zu (%.4f %%)\n", sample.name,
                    f.referenceWords, f.missing, 100 * f.missingShare(), f.documentWords, f.merged, 100 * f.mergedShare());
        std::printf("  missing: %s\n  run together: %s\n", examples(f.missingWords).c_str(), examples(f.mergedWords).c_str());
        std::fflush(stdout);
        expectWithinLimits(f);
    }
}

// Every PDF of the folder named by NIVLET_PDF_FOLDER, file by file; prints each file's figures
// and holds none to the limits (a corpus gathered by hand mixes sound and unsound references).
TEST(PDFCorpusWholeTest, DISABLED_Folder) {
    const char* folder = std::getenv("NIVLET_PDF_FOLDER");
    ASSERT_NE(folder, nullptr) << "set NIVLET_PDF_FOLDER to a folder of PDF files";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        Scratch scratch;
        const fs::path copy = scratch.folder / file.filename();
        fs::copy_file(file, copy);
        const Figures f = importAndCompare(copy);
        std::printf("%-34s words %8zu missing %6zu (%.3f %%)  document words %8zu run together %4zu (%.4f %%)\n",
                    file.filename().c_str(), f.referenceWords, f.missing, 100 * f.missingShare(), f.documentWords, f.merged,
                    100 * f.mergedShare());
        std::printf("  missing: %s\n  run together: %s\n", examples(f.missingWords).c_str(), examples(f.mergedWords).c_str());
        std::fflush(stdout);
    }
}

}  // namespace
}  // namespace nivlet::pdf_corpus_test
