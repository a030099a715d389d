// Markdown import beside cmark-gfm's parse alone (its library, the same options and extensions, in
// this process), and HTML import beside gumbo's parse alone, on real documents.
//
//   nivlet-bench --benchmark_filter='Import'
//
// Markdown: the GFM reference text (Debian's cmark-gfm package), the READMEs of the npm packages
// under tests/mcp-client, every Markdown file under /usr/share/doc, and 20 copies of the reference
// text. HTML: the pages of Debian's python3-doc. Each iteration times both sides on the same text
// (for Markdown, each side's second run in a row); `speed` is the anchor's time over ours (1 is as
// fast as the parser alone). Memory: the peak of one import of 10 MB of prose beside 10 MB of
// `&amp;`, each in a child process.

#include <benchmark/benchmark.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "ChildPeak.h"
#include "model/HTMLImporter.h"
#include "model/MarkdownImporter.h"
#include "model/PlainTextImporter.h"
#include "support/CorpusFiles.h"

namespace {

using namespace nivlet;
namespace fs = std::filesystem;

std::vector<fs::path> filesUnder(const fs::path& root, const std::function<bool(const fs::path&)>& wanted) {
    std::vector<fs::path> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->is_regular_file() && wanted(it->path())) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string concatenated(const std::vector<fs::path>& files) {
    std::string text;
    for (const auto& path : files) text += test::readDocumentation(path) + "\n\n";
    return text;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const std::string& markdownCorpus(int which) {
    static const std::vector<std::string> corpora = [] {
        const std::string reference = test::gfmReferenceText();
        std::string twenty;
        for (int i = 0; i < 20; ++i) twenty += reference + "\n\n";
        const std::string readmes =
            concatenated(filesUnder(fs::path(NIVLET_SOURCE_DIR) / "tests/mcp-client/node_modules",
                                    [](const fs::path& p) { return lowered(p.filename().string()) == "readme.md"; }));
        const std::string docs = concatenated(filesUnder("/usr/share/doc", [](const fs::path& p) {
            return p.extension() == ".md" || p.string().ends_with(".md.gz");
        }));
        return std::vector<std::string>{reference, readmes, docs, twenty};
    }();
    return corpora[static_cast<std::size_t>(which)];
}

constexpr const char* markdownCorpusNames[] = {"gfm-reference", "npm-readmes", "usr-share-doc", "gfm-reference-x20"};

// cmark-gfm's parse of the text with the importer's options and extensions; the tree is freed.
void cmarkParse(const std::string& text) {
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SMART);
    for (const char* name : {"table", "strikethrough", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, text.data(), text.size());
    cmark_node* document = cmark_parser_finish(parser);
    benchmark::DoNotOptimize(document);
    cmark_node_free(document);
    cmark_parser_free(parser);
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The second of two runs in a row. A run leaves the allocator's free lists in its own shape (cmark-gfm
// frees its whole tree at the end, the importer frees it as it goes), and the next run pays for the
// shape it finds: timed straight after the other side, each would be charged for the other's heap.
double secondRunSeconds(const std::function<void()>& work) {
    work();
    return secondsOf(work);
}

// Our side is the benchmark's time; the anchor runs on the same text in the same iteration.
void reportBeside(benchmark::State& state, std::size_t bytes, double ours, double anchor) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["anchor_ms"] = anchor * 1e3 / static_cast<double>(state.iterations());
    state.counters["speed"] = ours > 0 ? anchor / ours : 0;
}

void MarkdownImport(benchmark::State& state) {
    const std::string& corpus = markdownCorpus(static_cast<int>(state.range(0)));
    state.SetLabel(markdownCorpusNames[state.range(0)]);
    double ours = 0, anchor = 0;
    for (auto _ : state) {
        const double seconds = secondRunSeconds([&] { benchmark::DoNotOptimize(MarkdownImporter::blocks(corpus)); });
        state.SetIterationTime(seconds);
        ours += seconds;
        anchor += secondRunSeconds([&] { cmarkParse(corpus); });
    }
    reportBeside(state, corpus.size(), ours, anchor);
}
BENCHMARK(MarkdownImport)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void gumboParse(const std::string& page) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

void HTMLImportPythonDocs(benchmark::State& state) {
    std::vector<std::string> pages;
    for (const auto& path : filesUnder("/usr/share/doc/python3.11/html",
                                       [](const fs::path& p) { return p.extension() == ".html"; }))
        pages.push_back(test::readFile(path));
    std::size_t bytes = 0;
    for (const auto& page : pages) bytes += page.size();
    double ours = 0, anchor = 0;
    for (auto _ : state) {
        const double seconds = secondsOf([&] {
            for (const auto& page : pages) benchmark::DoNotOptimize(HTMLImporter::blocks(page));
        });
        state.SetIterationTime(seconds);
        ours += seconds;
        anchor += secondsOf([&] {
            for (const auto& page : pages) gumboParse(page);
        });
    }
    reportBeside(state, bytes, ours, anchor);
    state.counters["pages"] = static_cast<double>(pages.size());
}
BENCHMARK(HTMLImportPythonDocs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The depth guard: 100,000 nested elements, flattened before tree construction.
void HTMLImportDeepNesting(benchmark::State& state) {
    std::string page = "<body>";
    for (int i = 0; i < 100000; ++i) page += "<div>";
    page += "deep";
    for (auto _ : state) benchmark::DoNotOptimize(HTMLImporter::blocks(page));
}
BENCHMARK(HTMLImportDeepNesting)->Unit(benchmark::kMillisecond);

// The tags of a raw HTML node as it is written: the node itself when inline, each `<…>` of a block.
void appendTags(cmark_node* node, std::vector<std::string>& tags) {
    const char* literal = cmark_node_get_literal(node);
    const std::string_view html = literal != nullptr ? literal : "";
    if (cmark_node_get_type(node) == CMARK_NODE_HTML_INLINE) {
        tags.emplace_back(html);
        return;
    }
    for (std::size_t open = html.find('<'); open != std::string_view::npos; open = html.find('<', open + 1)) {
        const std::size_t close = html.find_first_of("<>", open + 1);
        if (close != std::string_view::npos && html[close] == '>') tags.emplace_back(html.substr(open, close - open + 1));
    }
}

// The Markdown files of /usr/share/doc imported as files are (through the plain-text importer,
// whose sniff decides whether a text is Markdown): of the raw HTML tags the parser finds in the
// files read as Markdown, how many are still found, as written, in the text of the blocks (code
// left out). Tags read as HTML leave none; `left_as_text` counts the rest (the goal is 0; a tag
// the blocks also hold as text elsewhere, escaped or as code inside an HTML `pre`, counts too).
// Counters also give the files the sniff reads as plain text that hold something tag-like.
void MarkdownDocTags(benchmark::State& state) {
    const std::vector<fs::path> files = filesUnder("/usr/share/doc", [](const fs::path& p) { return p.extension() == ".md"; });
    cmark_gfm_core_extensions_ensure_registered();
    std::size_t markdownFiles = 0, withHTML = 0, tags = 0, left = 0, plainWithTags = 0;
    for (auto _ : state) {
        markdownFiles = withHTML = tags = left = plainWithTags = 0;
        for (const fs::path& file : files) {
            const std::string text = test::readDocumentation(file);
            if (!PlainTextImporter::looksLikeMarkdown(text)) {
                if (text.find('<') != std::string::npos) ++plainWithTags;
                continue;
            }
            ++markdownFiles;
            std::vector<std::string> found;
            cmark_parser* parser = cmark_parser_new(CMARK_OPT_SMART);
            for (const char* name : {"table", "strikethrough", "tasklist"})
                cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
            const std::string input = MarkdownImporter::prepared(PlainTextImporter::markdown(text));
            cmark_parser_feed(parser, input.data(), input.size());
            cmark_node* document = cmark_parser_finish(parser);
            cmark_iter* walk = cmark_iter_new(document);
            for (cmark_event_type event; (event = cmark_iter_next(walk)) != CMARK_EVENT_DONE;) {
                cmark_node* node = cmark_iter_get_node(walk);
                const cmark_node_type type = cmark_node_get_type(node);
                if (event == CMARK_EVENT_ENTER && (type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_HTML_BLOCK))
                    appendTags(node, found);
            }
            cmark_iter_free(walk);
            cmark_node_free(document);
            cmark_parser_free(parser);
            if (found.empty()) continue;
            ++withHTML;
            tags += found.size();
            std::string shown;
            for (const Block& block : PlainTextImporter::blocks(text)) {
                if (block.kind.is<Block::Kind::Code>() || block.kind.is<Block::Kind::EmbedSource>()) continue;
                for (const Run& run : block.runs)
                    if (!run.marks.contains(Marks::code)) shown += run.text;
                shown += '\n';
            }
            std::size_t at = 0;
            for (const std::string& tag : found) {
                const std::size_t hit = shown.find(tag, at);
                if (hit == std::string::npos) continue;
                ++left;
                at = hit + tag.size();
            }
        }
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["read_as_markdown"] = static_cast<double>(markdownFiles);
    state.counters["with_html"] = static_cast<double>(withHTML);
    state.counters["html_tags"] = static_cast<double>(tags);
    state.counters["left_as_text"] = static_cast<double>(left);
    state.counters["plain_with_angle"] = static_cast<double>(plainWithTags);
}
BENCHMARK(MarkdownDocTags)->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak memory of one Markdown import of 10 MB, in a child process of its own: prose (sentences
// in paragraphs of about 2 KB) beside `&amp;` repeated on one line and `&amp;` in paragraphs of
// the same shape as the prose. The goal: entity-heavy text within three times the prose's peak.
void MarkdownImportMemory(benchmark::State& state) {
    constexpr std::size_t size = 10'000'000;
    const std::string sentence = "The moon pulls the sea twice a day, and the tide comes in. ";
    std::string text;
    text.reserve(size + 4096);
    while (text.size() < size) {
        switch (state.range(0)) {
            case 0: text += sentence; break;
            case 1: text += "&amp;"; break;
            default: text += "&amp;&amp; and &amp; "; break;
        }
        if (state.range(0) != 1 && text.size() % 2048 < 60) text += "\n\n";
    }
    bench::ChildRun run;
    for (auto _ : state) run = bench::inChild([&text] { benchmark::DoNotOptimize(MarkdownImporter::blocks(text)); });
    state.counters["peak_MB"] = run.peakMB;
    state.counters["status"] = run.status;
}
// 0: prose, 1: `&amp;` on one line, 2: `&amp;` among words in paragraphs.
BENCHMARK(MarkdownImportMemory)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
