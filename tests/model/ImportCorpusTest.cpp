// Real inputs nobody on the team wrote: the GitHub Flavored Markdown reference examples that Debian's
// cmark-gfm package ships, the READMEs of the npm packages the end-to-end tests install, and the
// Python documentation pages of Debian's python3-doc.

#include <gtest/gtest.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "BlockSketch.h"
#include "RoundTrip.h"
#include "model/Document.h"
#include "model/HTMLImporter.h"
#include "model/MarkdownImporter.h"
#include "model/PlainTextImporter.h"
#include "support/CorpusFiles.h"

namespace nivlet::import_corpus_test {
namespace {

constexpr const char* pythonDocs = "/usr/share/doc/python3.11/html";

struct Example {
    int number = 0;
    std::string markdown;
};

// The examples of the reference text: Markdown between a line of 32 backticks plus "example" and a
// line holding ".", with "→" standing for a tab.
std::vector<Example> examples(const std::string& reference) {
    const std::string fence(32, '`');
    std::vector<Example> out;
    std::istringstream in(reference);
    std::string line;
    bool inMarkdown = false, inExample = false;
    Example current;
    while (std::getline(in, line)) {
        if (!inExample && line.starts_with(fence + " example")) {
            inExample = inMarkdown = true;
            current = Example{static_cast<int>(out.size()) + 1, {}};
        } else if (inExample && line == ".") {
            inMarkdown = false;
        } else if (inExample && line.starts_with(fence)) {
            inExample = false;
            out.push_back(current);
        } else if (inMarkdown) {
            for (std::size_t at = line.find("→"); at != std::string::npos; at = line.find("→"))
                line.replace(at, std::string("→").size(), "\t");
            current.markdown += line + "\n";
        }
    }
    return out;
}

bool isASCIIAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

void keepAlnum(std::string& to, std::string_view text) {
    for (const char c : text)
        if (isASCIIAlnum(c)) to += c;
}

// The letters and digits of the text cmark-gfm itself finds in the Markdown (same options),
// leaving out raw HTML, which the importer reads with its own HTML road.
std::string referenceLetters(const std::string& markdown) {
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SMART);
    for (const char* name : {"table", "strikethrough", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    std::string letters;
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER) continue;
        const auto type = cmark_node_get_type(node);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_CODE_BLOCK)
            if (const char* text = cmark_node_get_literal(node)) keepAlnum(letters, text);
    }
    cmark_iter_free(iter);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return letters;
}

std::string blockLetters(const std::vector<Block>& blocks) {
    std::string letters;
    for (const Block& block : blocks) {
        keepAlnum(letters, block.text());
        if (const auto* image = block.kind.as<Block::Kind::Image>()) keepAlnum(letters, image->alt);
        if (const auto* table = block.kind.as<Block::Kind::Table>())
            for (const auto& row : table->rows)
                for (const auto& cell : row) keepAlnum(letters, cell);
    }
    return letters;
}

bool isSubsequence(std::string_view part, std::string_view whole) {
    std::size_t at = 0;
    for (const char c : whole)
        if (at < part.size() && part[at] == c) ++at;
    return at == part.size();
}

TEST(ImportCorpus, GFMSpecExamplesImportAndKeepTheirText) {
    const std::string reference = test::gfmReferenceText();
    if (reference.empty()) GTEST_SKIP() << "the GFM reference text of cmark-gfm is missing (scripts/install-deps installs it)";
    const auto all = examples(reference);
    ASSERT_GT(all.size(), 600u);
    std::map<std::string, int> kinds;
    for (const Example& example : all) {
        const auto blocks = MarkdownImporter::blocks(example.markdown);
        for (const Block& block : blocks) ++kinds[std::string(block.kind.name())];
        EXPECT_TRUE(isSubsequence(referenceLetters(example.markdown), blockLetters(blocks)))
            << "example " << example.number << ":\n" << example.markdown;
        // Every example also goes through the plain-text road without failing.
        PlainTextImporter::blocks(example.markdown);
    }
    for (const char* kind : {"paragraph", "heading", "listItem", "quote", "code", "table", "separator", "image"})
        EXPECT_GT(kinds[kind], 0) << kind;
}

TEST(ImportCorpus, GFMSpecSpotChecks) {
    const std::string reference = test::gfmReferenceText();
    if (reference.empty()) GTEST_SKIP() << "the GFM reference text of cmark-gfm is missing";
    // The whole reference text as one document: its headings and its example fences survive.
    const auto blocks = MarkdownImporter::blocks(reference);
    std::size_t headings = 0, code = 0;
    for (const Block& block : blocks) {
        headings += block.isHeading();
        code += block.kind.is<Block::Kind::Code>();
    }
    EXPECT_GT(headings, 40u);
    EXPECT_GT(code, 500u);
    // Its metadata block ends with "..." rather than "---", so it is not front matter: it reads
    // as a thematic break (dropped at the start) and a paragraph.
    EXPECT_EQ(test::sketch(blocks.front()), "p title: GitHub Flavored Markdown Spec version: 0.29 date: \u20182019-04-06\u2019 "
                                            "license: \u2018CC-BY-SA 4.0\u2019 \u2026");
}

TEST(ImportCorpus, PythonDocsBecomeReadableBlocks) {
    const std::filesystem::path root = pythonDocs;
    if (!std::filesystem::exists(root)) GTEST_SKIP() << pythonDocs << " is missing (python3-doc)";
    const std::vector<std::string> pages = {"library/stdtypes.html", "library/functions.html",
                                            "tutorial/introduction.html", "reference/datamodel.html",
                                            "library/re.html", "index.html"};
    for (const std::string& page : pages) {
        const auto blocks = HTMLImporter::blocks(test::readFile(root / page));
        std::size_t headings = 0;
        for (const Block& block : blocks) {
            headings += block.isHeading();
            const std::string text = block.text();
            // Scripts, styles and form controls are furniture, never text.
            EXPECT_EQ(text.find("document.getElementById"), std::string::npos) << page;
            EXPECT_EQ(text.find("DOCUMENTATION_OPTIONS"), std::string::npos) << page;
        }
        EXPECT_GT(headings, 0u) << page;
        EXPECT_GT(blocks.size(), 10u) << page;
    }
    const auto stdtypes = HTMLImporter::blocks(test::readFile(root / "library/stdtypes.html"));
    std::map<std::string, int> kinds;
    bool title = false;
    for (const Block& block : stdtypes) {
        ++kinds[std::string(block.kind.name())];
        title = title || (block.isHeading() && block.text().starts_with("Built-in Types"));
    }
    EXPECT_TRUE(title);
    // Sphinx puts paragraphs inside table cells, so its tables are layout and read as paragraphs.
    for (const char* kind : {"paragraph", "heading", "listItem", "code"}) EXPECT_GT(kinds[kind], 0) << kind;
}

// Every block of the documents, written as Block Markdown and read back, is the same block.
void expectRoundTrips(const std::vector<Block>& blocks, const std::string& source, std::size_t& checked) {
    for (const Block& block : blocks) {
        ++checked;
        if (const auto fault = test::roundTripFault(block)) ADD_FAILURE() << source << ": " << *fault;
    }
}

// The READMEs of the npm packages scripts/install-deps puts under tests/mcp-client.
std::vector<std::filesystem::path> npmReadmes() {
    const std::filesystem::path modules = std::filesystem::path(NIVLET_SOURCE_DIR) / "tests/mcp-client/node_modules";
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(modules, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "readme.md" && it->is_regular_file()) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ImportCorpus, BlockMarkdownRoundTripsOverRealDocuments) {
    std::size_t checked = 0;
    if (const std::string reference = test::gfmReferenceText(); !reference.empty()) {
        for (const Example& example : examples(reference))
            expectRoundTrips(MarkdownImporter::blocks(example.markdown), "example " + std::to_string(example.number),
                             checked);
        expectRoundTrips(MarkdownImporter::blocks(reference), "the GFM reference text", checked);
    }
    for (const auto& readme : npmReadmes())
        expectRoundTrips(MarkdownImporter::blocks(test::readFile(readme)), readme.string(), checked);
    const std::filesystem::path python = pythonDocs;
    for (const char* page : {"library/stdtypes.html", "library/re.html", "tutorial/introduction.html"})
        if (std::filesystem::exists(python / page))
            expectRoundTrips(HTMLImporter::blocks(test::readFile(python / page)), page, checked);
    if (checked == 0) GTEST_SKIP() << "no corpus installed (scripts/install-deps)";
    EXPECT_GT(checked, 5000u);
}

// A stored body is written straight from the document, without a tree; over the documents of
// these corpora it holds exactly the bytes nlohmann writes for the document's tree.
TEST(ImportCorpus, StoredBodiesAreTheDocumentTreesWrittenCompactly) {
    std::size_t documents = 0;
    const auto expectTreeBytes = [&](std::vector<Block> blocks, const std::string& name) {
        const Document document(UUID::random(), name, Source(Source::Kind::file, std::nullopt, "file://" + name),
                                787654321.5, std::move(blocks));
        const std::string tree =
            document.toJson().dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
        if (document.encoded() != tree) ADD_FAILURE() << name << ": the body differs from the tree's JSON";
        ++documents;
    };
    if (const std::string reference = test::gfmReferenceText(); !reference.empty()) {
        for (const Example& example : examples(reference))
            expectTreeBytes(MarkdownImporter::blocks(example.markdown), "example " + std::to_string(example.number));
        expectTreeBytes(MarkdownImporter::blocks(reference), "the GFM reference text");
    }
    for (const auto& readme : npmReadmes()) expectTreeBytes(MarkdownImporter::blocks(test::readFile(readme)), readme);
    const std::filesystem::path python = pythonDocs;
    for (const char* page : {"library/stdtypes.html", "library/functions.html", "tutorial/introduction.html",
                             "reference/datamodel.html", "library/re.html", "library/unicodedata.html", "index.html"})
        if (std::filesystem::exists(python / page))
            expectTreeBytes(HTMLImporter::blocks(test::readFile(python / page)), page);
    if (documents == 0) GTEST_SKIP() << "no corpus installed (scripts/install-deps)";
    EXPECT_GT(documents, 500u);
}

}  // namespace
}  // namespace nivlet::import_corpus_test
