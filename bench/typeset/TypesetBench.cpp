#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildPeak.h"
#include "PangoLines.h"
#include "model/Document.h"
#include "model/MarkdownImporter.h"
#include "reading/ReadingPlan.h"
#include "support/CorpusFiles.h"
#include "typeset/PlainParagraphs.h"
#include "typeset/Engine.h"
#include "typeset/SectionLayouter.h"
#include "typeset/TypesetStyle.h"

// Line layout: the GPL-3 text (Debian's common-licenses), paragraph by paragraph, in DejaVu Serif
// at 17 points in a 600-point column with 26-point lines. Ours: Engine::lines over the whole
// text at once. Anchors in the same run: Pango (pangoft2, word wrap, the same font through the
// same fontconfig configuration) laying out the same paragraphs, and hb-shape (HarfBuzz's own
// command) shaping them once without breaking lines, the floor any layout of this text pays
// (its time includes starting the process). Line counts and the widest line are reported so the
// three can be compared.
//
// Section: a 900-word section with prose, a list, inline code and a 6 × 20 grid table, laid out
// by SectionLayouter::layout in the tests' style at 600 points; median and p99 of single layouts
// against a 16 ms frame. Huge sections: `nivlet-typeset` refusing to draw a paragraph of 1 MB and
// 8.4 MB and a 1,000 × 1,000 table, with its peak memory. Long paragraph: one paragraph of 10,000 and of 100,000 words as one
// section, whose cost per word should not grow with its length. Marks: one letter with 10,000,
// 40,000 and 100,000 combining accents, whose cost per mark should not grow either.

namespace {

using namespace nivlet;

constexpr double column = 600;
const char* const font = "DejaVu Serif";
constexpr double size = 17;

void useProjectFonts() { setenv("FONTCONFIG_FILE", NIVLET_SOURCE_DIR "/fonts/fonts.conf", 1); }

const std::vector<std::string>& gplParagraphs() {
    static const std::vector<std::string> paragraphs =
        test::plainParagraphs(test::readFile("/usr/share/common-licenses/GPL-3"));
    return paragraphs;
}

LayoutStyle benchStyle() {
    LayoutStyle style = test::typesetStyle();
    style.body = LayoutFace(font, size, 0, false);
    return style;
}

void BM_EngineLinesGpl(benchmark::State& state) {
    Engine engine(benchStyle());
    std::vector<BoxText::Piece> pieces;
    for (const std::string& p : gplParagraphs()) {
        pieces.emplace_back(p, BoxText::Role::Kind::body, Marks(), std::nullopt);
        pieces.emplace_back("\n", BoxText::Role::Kind::body, Marks(), std::nullopt);
    }
    const AttributedText text = engine.attributedString(BoxText(std::move(pieces), 26, BoxText::Alignment::leading));
    Engine::Lines set;
    for (auto _ : state) {
        set = engine.lines(text, column);
        benchmark::DoNotOptimize(set.height);
    }
    double widest = 0;
    for (const TextLine& line : set.lines) widest = std::max(widest, line.rect.width);
    state.counters["lines"] = static_cast<double>(set.lines.size());
    state.counters["widest"] = widest;
    state.counters["paragraphs"] = static_cast<double>(gplParagraphs().size());
}
BENCHMARK(BM_EngineLinesGpl)->Unit(benchmark::kMillisecond);

void BM_PangoLinesGpl(benchmark::State& state) {
    useProjectFonts();
    const std::string description = std::string(font) + " " + std::to_string(static_cast<int>(size));
    bench::PangoCount count;
    for (auto _ : state) {
        count = bench::pangoLines(gplParagraphs(), description, column);
        benchmark::DoNotOptimize(count.lines);
    }
    state.counters["lines"] = static_cast<double>(count.lines);
    state.counters["widest"] = count.widest;
}
BENCHMARK(BM_PangoLinesGpl)->Unit(benchmark::kMillisecond);

void BM_HbShapeGpl(benchmark::State& state) {
    const std::filesystem::path input = std::filesystem::temp_directory_path() / "nivlet-bench-gpl.txt";
    {
        std::ofstream out(input);
        for (const std::string& p : gplParagraphs()) out << p << '\n';
    }
    const std::string command = "hb-shape --font-size=17 --no-glyph-names --output-file=/dev/null "
                                "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf --text-file=" + input.string();
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("hb-shape failed (libharfbuzz-bin)");
            break;
        }
    }
    std::filesystem::remove(input);
}
BENCHMARK(BM_HbShapeGpl)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string sectionMarkdown() {
    std::string words;
    for (const std::string& p : gplParagraphs()) words += p + " ";
    std::istringstream in(words);
    std::vector<std::string> all;
    for (std::string w; in >> w;) all.push_back(w);
    std::string markdown = "# A section\n\n";
    std::size_t next = 0;
    auto take = [&](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i, ++next) out += (i ? " " : "") + all[next % all.size()];
        return out;
    };
    for (int p = 0; p < 7; ++p) markdown += take(100) + " with `inline code` in it.\n\n";
    for (int i = 0; i < 6; ++i) markdown += "- " + take(12) + "\n";
    markdown += "\n| Name | Count | Size | Share | Time | Note |\n|---|---|---|---|---|---|\n";
    for (int r = 0; r < 20; ++r) {
        markdown += "| " + take(1) + " | " + std::to_string(r * 17) + " | " + std::to_string(r * 3) + " KB | " +
                    std::to_string(r) + "% | " + std::to_string(r * 7) + " ms | " + take(3) + " |\n";
    }
    markdown += "\n" + take(100) + "\n";
    return markdown;
}

void BM_SectionLayout900Words(benchmark::State& state) {
    const ReadingPlan plan(Document(UUID(), "Bench", Source(Source::Kind::paste), 0, MarkdownImporter::blocks(sectionMarkdown()),
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt),
                           ReadingPlan::Options(2000, 150, 2000), false);
    const LayoutStyle style = test::typesetStyle();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const SectionLayout set = SectionLayouter::layout(plan, 0, style, column, {});
        benchmark::DoNotOptimize(set.height);
        samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
        state.counters["frame_ms"] = 16;
        state.counters["words"] = static_cast<double>(plan.sections[0].wordCount);
    }
}
BENCHMARK(BM_SectionLayout900Words)->Unit(benchmark::kMillisecond)->MinTime(2);

// One paragraph of N words, every seventh in inline code, as one section: what a section costs
// per word once its lines run into the thousands.
void BM_SectionLayoutLongParagraph(benchmark::State& state) {
    const auto words = state.range(0);
    std::string markdown;
    for (std::int64_t i = 0; i < words; ++i)
        markdown += i % 7 == 3 ? "`code` " : "word" + std::to_string(i % 1000) + " ";
    const ReadingPlan plan(Document(UUID(), "Bench", Source(Source::Kind::paste), 0, MarkdownImporter::blocks(markdown),
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    const LayoutStyle style = test::typesetStyle();
    std::size_t lines = 0;
    for (auto _ : state) lines = SectionLayouter::layout(plan, 0, style, column, {}).lines.size();
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["us_per_word"] = benchmark::Counter(
        static_cast<double>(words) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SectionLayoutLongParagraph)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// One letter followed by N combining acute accents (pasted "Zalgo" text), laid out in the body
// face at the column: the cost per mark should not grow with N.
void BM_EngineLinesLetterWithMarks(benchmark::State& state) {
    const auto marks = state.range(0);
    std::string text = "a";
    for (std::int64_t i = 0; i < marks; ++i) text += "\u0301";
    Engine engine(test::typesetStyle());
    const AttributedText attributed =
        engine.attributedString(BoxText({BoxText::Piece(text, BoxText::Role::Kind::body, {}, std::nullopt)},
                                        std::nullopt, BoxText::Alignment::leading));
    std::size_t glyphs = 0;
    for (auto _ : state) {
        const Engine::Lines set = engine.lines(attributed, column);
        glyphs = 0;
        for (const TextLine& line : set.lines) glyphs += line.glyphs.size();
    }
    state.counters["glyphs"] = static_cast<double>(glyphs);
    state.counters["us_per_mark"] = benchmark::Counter(
        static_cast<double>(marks) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineLinesLetterWithMarks)->Arg(10'000)->Arg(40'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// `nivlet-typeset` on sections too large to draw: one paragraph of N bytes on one line, and a
// table of N × N one-word cells. The command must refuse them with status 1, within memory that
// grows with the layout (not with the drawing it refuses); counters: its status and peak MB.
std::string hugeSection(std::int64_t which, std::int64_t size) {
    std::string markdown;
    if (which == 0) {
        for (std::int64_t i = 0; static_cast<std::int64_t>(markdown.size()) < size; ++i)
            markdown += "word" + std::to_string(i % 1000) + " ";
    } else {
        for (std::int64_t row = 0; row < size; ++row) {
            for (std::int64_t column = 0; column < size; ++column) markdown += "| c" + std::to_string(column % 10) + " ";
            markdown += "|\n";
            if (row == 0) {
                for (std::int64_t column = 0; column < size; ++column) markdown += "|---";
                markdown += "|\n";
            }
        }
    }
    return markdown;
}

void BM_TypesetToolOnHugeSections(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("nivlet-bench-typeset-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path input = folder / "huge.md";
    std::ofstream(input, std::ios::binary) << hugeSection(state.range(0), state.range(1));
    bench::ChildRun run;
    for (auto _ : state)
        run = bench::commandInChild(NIVLET_TYPESET_TOOL, {input.string(), (folder / "out.png").string()});
    state.counters["status"] = run.status;
    state.counters["peak_MB"] = run.peakMB;
    state.counters["input_MB"] = static_cast<double>(std::filesystem::file_size(input)) / 1e6;
    state.counters["png_written"] = std::filesystem::exists(folder / "out.png") ? 1 : 0;
    std::filesystem::remove_all(folder);
}
// A paragraph of 1 MB and 8.4 MB on one line; a 1,000 × 1,000 table.
BENCHMARK(BM_TypesetToolOnHugeSections)
    ->Args({0, 1'000'000})
    ->Args({0, 8'400'000})
    ->Args({1, 1'000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
