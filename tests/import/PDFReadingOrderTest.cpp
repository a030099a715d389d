// Reading order of two-column papers, held against pdftotext, which reads each column down: the
// share of pdftotext's neighbouring words that stay neighbours in the imported text. Sample papers
// of journal and conference classes from texlive-publishers-doc (scripts/install-deps --tests
// installs it; a missing file fails).
//
// The test imports a few whole papers; bench/import/PDFWordsBench.cpp measures every template of
// a longer list.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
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

test::Neighbours measured(const Sample& sample) {
    return test::neighbours(test::pdftotext(sample.file), PDFImporter::blocks(sample.file, {}));
}

class PDFReadingOrderTest : public ::testing::TestWithParam<Sample> {};

TEST_P(PDFReadingOrderTest, ColumnsAreReadDown) {
    const Sample& sample = GetParam();
    ASSERT_TRUE(fs::exists(sample.file)) << sample.file << " is missing: run scripts/install-deps --tests";
    const test::Neighbours n = measured(sample);
    EXPECT_GT(n.pairs, 2000u);
    EXPECT_GE(n.share(), 0.97) << n.kept << " of " << n.pairs << " neighbouring words kept; lost: " << test::examples(n.lost, 40);
}

INSTANTIATE_TEST_SUITE_P(Templates, PDFReadingOrderTest, ::testing::ValuesIn(shortRun),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nivlet::pdf_reading_order_test
