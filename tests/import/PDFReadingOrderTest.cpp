// Reading order of two-column papers, held against pdftotext, which reads each column down: the
// share of pdftotext's neighbouring words that stay neighbours in the imported text. Sample papers
// of journal and conference classes from texlive-publishers-doc (scripts/install-deps --tests
// installs it; a missing file fails).
//
// The short run imports a few whole papers; DISABLED_Templates imports every template of the
// list and prints each one's share. Run it by hand:
//   build/asan/tests/nivlet-tests --gtest_also_run_disabled_tests --gtest_filter='PDFReadingOrder*'

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/PDFImporter.h"
#include "import/PDFTextWords.h"

namespace nivlet::pdf_reading_order_test {
namespace {

namespace fs = std::filesystem;

const std::string templates = "/usr/share/doc/texlive-doc/latex/";

struct Sample {
    const char* name;
    std::string file;
};

// Classes of different publishers and typesetting styles, each a sample paper of its own.
const std::vector<Sample> shortRun = {
    {"ACMSigconf", templates + "acmart/samples/sample-sigconf.pdf"},
    {"AIPRevtex", templates + "revtex4-1/sample/aip/aipsamp.pdf"},
    {"JACoW", templates + "jacow/JACoW_LaTeX_A4.pdf"},
    {"Elsevier5p", templates + "elsarticle/elstest-5p.pdf"},
};

std::vector<Sample> allTemplates() {
    std::vector<Sample> all = shortRun;
    for (Sample more : std::initializer_list<Sample>{
             {"ACMTog", templates + "acmart/samples/sample-acmtog.pdf"},
             {"ASMEConference", templates + "asmeconf/asmeconf-template.pdf"},
             {"ASMEJournal", templates + "asmejour/asmejour-template.pdf"},
             {"APSRevtex", templates + "revtex/sample/aps/apssamp.pdf"},
             {"AAPMRevtex", templates + "revtex/sample/aapm/aapmsamp.pdf"},
             {"ElsevierCAS", templates + "els-cas-templates/doc/dc-sample.pdf"},
             {"IEEEPES", templates + "ieeepes/ieeepes_doc.pdf"},
             {"TUGboat", templates + "tugboat/ltubguid.pdf"},
             {"MNRAS", templates + "mnras/mnras_guide.pdf"},
             {"Quantum", templates + "quantumarticle/quantum-template.pdf"},
             {"AGU", templates + "aguplus/aguplus.pdf"},
             {"AIAA", templates + "aiaa/template_basic.pdf"},
             {"OUP", templates + "oup-authoring-template/oup-authoring-template.pdf"},
             {"PhilosophersImprint", templates + "philosophersimprint/sample.pdf"},
             {"NRC", templates + "nrc/userguide.pdf"},
         })
        all.push_back(more);
    return all;
}

std::string pdftotext(const fs::path& pdf) {
    const std::string command = "pdftotext -enc UTF-8 '" + pdf.string() + "' - 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1 << 16];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

struct Neighbours {
    std::size_t pairs = 0;
    std::size_t kept = 0;
    std::map<std::string, std::size_t> lost;  // for the failure message

    double share() const { return pairs ? double(kept) / double(pairs) : 0; }
};

std::string pair(const std::string& a, const std::string& b) { return a + " " + b; }

// pdftotext's neighbouring words, page by page, held against the neighbours of the imported
// text. A word that pdftotext breaks at a line end with a hyphen is one word where the import
// joined it.
Neighbours neighbours(const std::string& reference, const std::vector<Block>& blocks) {
    const std::vector<std::string> ours = test::pdfWords(test::searchableText(blocks));
    std::unordered_map<std::string, std::size_t> vocabulary, ourPairs;
    for (std::size_t k = 0; k < ours.size(); ++k) {
        ++vocabulary[ours[k]];
        if (k + 1 < ours.size()) ++ourPairs[pair(ours[k], ours[k + 1])];
    }
    Neighbours out;
    std::istringstream pages(reference);
    std::string page;
    while (std::getline(pages, page, '\f')) {
        std::vector<std::string> words;
        bool broken = false;  // the last word ended its line with a hyphen
        std::istringstream lines(page);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> next = test::pdfWords(line);
            if (broken && !next.empty() && vocabulary.contains(words.back() + next.front())) {
                words.back() += next.front();
                next.erase(next.begin());
            }
            words.insert(words.end(), next.begin(), next.end());
            const std::size_t end = line.find_last_not_of(' ');
            broken = !next.empty() && end != std::string::npos && end >= 1 && line[end] == '-' &&
                     std::isalpha(static_cast<unsigned char>(line[end - 1]));
        }
        for (std::size_t k = 0; k + 1 < words.size(); ++k) {
            ++out.pairs;
            auto found = ourPairs.find(pair(words[k], words[k + 1]));
            if (found != ourPairs.end() && found->second > 0) {
                --found->second;
                ++out.kept;
            } else {
                ++out.lost[pair(words[k], words[k + 1])];
            }
        }
    }
    return out;
}

Neighbours measured(const Sample& sample) {
    return neighbours(pdftotext(sample.file), PDFImporter::blocks(sample.file, {}));
}

std::string examples(const std::map<std::string, std::size_t>& lost) {
    std::string out;
    std::size_t shown = 0;
    for (const auto& [words, count] : lost) {
        if (++shown > 40) break;
        out += "[" + words + "] ";
    }
    return out;
}

class PDFReadingOrderTest : public ::testing::TestWithParam<Sample> {};

TEST_P(PDFReadingOrderTest, ColumnsAreReadDown) {
    const Sample& sample = GetParam();
    ASSERT_TRUE(fs::exists(sample.file)) << sample.file << " is missing: run scripts/install-deps --tests";
    const Neighbours n = measured(sample);
    EXPECT_GT(n.pairs, 2000u);
    EXPECT_GE(n.share(), 0.97) << n.kept << " of " << n.pairs << " neighbouring words kept; lost: " << examples(n.lost);
}

INSTANTIATE_TEST_SUITE_P(Templates, PDFReadingOrderTest, ::testing::ValuesIn(shortRun),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

// Every template of the list, with each one's share printed.
TEST(PDFReadingOrderWholeTest, DISABLED_Templates) {
    for (const Sample& sample : allTemplates()) {
        SCOPED_TRACE(sample.name);
        ASSERT_TRUE(fs::exists(sample.file)) << sample.file;
        const Neighbours n = measured(sample);
        std::printf("%-20s pairs %6zu kept %6zu (%.2f %%)\n", sample.name, n.pairs, n.kept, 100 * n.share());
        std::fflush(stdout);
    }
}

}  // namespace
}  // namespace nivlet::pdf_reading_order_test
