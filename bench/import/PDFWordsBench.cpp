// What whole PDF imports keep of pdftotext's text of the same files (tests/import/PDFTextWords.h):
// the share of its words lost, the share of the import's words that run two of its words
// together, and the share of its neighbouring words kept as neighbours on two-column pages, file
// by file. Each file is read by the reader process, as an import reads it. The files: the
// Debian manuals of the reader-process benchmark (`PDFWordsManuals`), sample papers of journal
// and conference classes (`PDFWordsTemplates`), and every PDF of a folder gathered outside the
// repository (`PDFWordsCorpusFolder`, when NIVLET_PDF_CORPUS names it; scripts/pdf-corpus gathers
// one and ranks its files). Figures, not times: the counters are the result, and the label names
// the producer and the words most often lost and run together.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "RealPdfs.h"
#include "import/PDFTextWords.h"
#include "import/ReaderProcess.h"

namespace nivlet {
namespace {

namespace fs = std::filesystem;
using test::outputOf;

std::string shellQuoted(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The file's Producer entry, as pdfinfo reads it.
std::string producerOf(const fs::path& pdf) {
    std::istringstream info(outputOf("pdfinfo " + shellQuoted(pdf) + " 2>/dev/null"));
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("Producer:")) {
            const std::size_t value = line.find_first_not_of(' ', 9);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    return {};
}

// The 0-based pages set in two columns, judged on pdftotext's own lines (-bbox-layout), not on the
// import's: a channel in the middle of the text that at most a tenth of the lines cross, with five
// lines of at least a quarter of the text's width wholly on each side.
std::set<int> twoColumnPages(const fs::path& pdf) {
    static const std::regex lineBox("<line xMin=\"([-0-9.]+)\" yMin=\"[-0-9.]+\" xMax=\"([-0-9.]+)\"");
    std::set<int> pages;
    std::istringstream layout(outputOf("pdftotext -bbox-layout " + shellQuoted(pdf) + " - 2>/dev/null"));
    int page = -1;
    std::vector<std::pair<double, double>> lines;
    auto judge = [&] {
        if (page < 0 || lines.size() < 10) return;
        double left = lines.front().first, right = lines.front().second;
        for (const auto& [a, b] : lines) left = std::min(left, a), right = std::max(right, b);
        const double w = right - left;
        for (double x = left + 0.3 * w; x <= left + 0.7 * w; x += 2) {
            std::size_t l = 0, r = 0, crossing = 0;
            for (const auto& [a, b] : lines) {
                if (b <= x) l += b - a >= 0.25 * w ? 1 : 0;
                else if (a >= x) r += b - a >= 0.25 * w ? 1 : 0;
                else ++crossing;
            }
            if (l >= 5 && r >= 5 && 10 * crossing <= lines.size()) {
                pages.insert(page);
                return;
            }
        }
    };
    for (std::string text; std::getline(layout, text);) {
        if (text.find("<page ") != std::string::npos) {
            judge();
            ++page;
            lines.clear();
        } else if (std::smatch m; std::regex_search(text, m, lineBox)) {
            lines.emplace_back(std::stod(m[1]), std::stod(m[2]));
        }
    }
    judge();
    return pages;
}

void measureWords(benchmark::State& state, const fs::path& pdf) {
    ReaderProcess::setExecutable(fs::path(NIVLET_BINARY_DIR) / "tools" / ReaderProcess::programName);
    const std::string reference = test::pdftotext(pdf);
    if (reference.empty()) {
        state.SkipWithError(("pdftotext read nothing of " + pdf.string()).c_str());
        return;
    }
    Document document;
    for (auto _ : state) {
        try {
            document = ReaderProcess::read(pdf, false);
        } catch (const std::exception& e) {
            state.SkipWithError(("the import failed: " + std::string(e.what())).c_str());
            return;
        }
    }
    const test::Figures words = test::compare(reference, document.blocks);
    const std::set<int> twoColumns = twoColumnPages(pdf);
    const test::Neighbours kept = test::neighbours(reference, document.blocks, twoColumns);
    state.counters["pages"] = double(std::count(reference.begin(), reference.end(), '\f'));
    state.counters["reference_words"] = double(words.referenceWords);
    state.counters["lost_pct"] = 100 * words.missingShare();
    state.counters["document_words"] = double(words.documentWords);
    state.counters["run_together_pct"] = 100 * words.mergedShare();
    state.counters["two_column_pages"] = double(twoColumns.size());
    state.counters["two_column_pairs"] = double(kept.pairs);
    state.counters["two_column_kept_pct"] = 100 * kept.share();
    state.SetLabel(producerOf(pdf) + " | lost: " + test::examples(words.missingWords, 12) +
                   "| run together: " + test::examples(words.mergedWords, 12));
}

void registerWords(const std::string& group, const std::string& name, const fs::path& pdf) {
    benchmark::RegisterBenchmark((group + "/" + name).c_str(), [pdf](benchmark::State& state) {
        if (!fs::exists(pdf)) {
            state.SkipWithError(("not installed: " + pdf.string()).c_str());
            return;
        }
        measureWords(state, pdf);
    })->Iterations(1);
}

// A folder of this run's own for the manuals installed compressed, removed at exit.
const fs::path& unpackedManuals() {
    static const struct Folder {
        fs::path path;
        Folder() {
            std::string pattern = (fs::temp_directory_path() / "nivlet-pdf-words-XXXXXX").string();
            if (::mkdtemp(pattern.data())) path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            if (!path.empty()) fs::remove_all(path, ignored);
        }
    } folder;
    return folder.path;
}

const std::string templateFolder = "/usr/share/doc/texlive-doc/latex/";

const bool wordsRegistered = [] {
    for (const char* installed : bench::corpusPaths) {
        const std::string file = bench::corpusFile(installed, unpackedManuals());
        registerWords("PDFWordsManuals", fs::path(installed).filename().string(), file.empty() ? fs::path(installed) : fs::path(file));
    }
    for (const char* paper : {"acmart/samples/sample-sigconf.pdf", "acmart/samples/sample-acmtog.pdf",
                              "revtex4-1/sample/aip/aipsamp.pdf", "jacow/JACoW_LaTeX_A4.pdf", "elsarticle/elstest-5p.pdf",
                              "asmeconf/asmeconf-template.pdf", "asmejour/asmejour-template.pdf", "revtex/sample/aps/apssamp.pdf",
                              "revtex/sample/aapm/aapmsamp.pdf", "els-cas-templates/doc/dc-sample.pdf", "ieeepes/ieeepes_doc.pdf",
                              "tugboat/ltubguid.pdf", "mnras/mnras_guide.pdf", "quantumarticle/quantum-template.pdf",
                              "aguplus/aguplus.pdf", "aiaa/template_basic.pdf", "oup-authoring-template/oup-authoring-template.pdf",
                              "philosophersimprint/sample.pdf", "nrc/userguide.pdf"})
        registerWords("PDFWordsTemplates", fs::path(paper).filename().string(), templateFolder + paper);
    if (const char* folder = std::getenv("NIVLET_PDF_CORPUS"); folder && fs::is_directory(folder)) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".pdf") files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) registerWords("PDFWordsCorpusFolder", file.filename().string(), file);
    }
    return true;
}();

}  // namespace
}  // namespace nivlet
