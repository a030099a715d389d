#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "reading/SectionLayout.h"

// The reader asks a typeset section which word lies under the pointer on every pointer move, and
// which rectangles a highlight covers on every redraw. Layout: 5,000 lines of 8 words (20 points
// high, in boxes of 10 lines with a 12-point gap between boxes). Points are spread over the whole
// section. Anchor: a bare std::upper_bound over the same line tops, the least any line search can
// cost.

namespace {

using namespace nivlet;

constexpr std::int64_t lineCount = 5000;
constexpr std::int64_t wordsPerLine = 8;
constexpr std::int64_t linesPerBox = 10;

const SectionLayout& bigLayout() {
    static const SectionLayout layout = [] {
        SectionLayout made;
        made.width = 600;
        double y = 0;
        std::int64_t token = 0;
        for (std::int64_t line = 0; line < lineCount; ++line) {
            if (line % linesPerBox == 0) {
                if (line > 0) y += 12;
                SectionLayout::Box box;
                box.block = line / linesPerBox;
                box.frame = Rect(0, y, 600, 20 * linesPerBox);
                box.tokens = {token, token + linesPerBox * wordsPerLine};
                box.lines = {line, line + linesPerBox};
                made.boxes.push_back(box);
            }
            SectionLayout::Line set{static_cast<std::int64_t>(made.boxes.size()) - 1, Rect(0, y, 600, 20), y + 15, {}};
            for (std::int64_t w = 0; w < wordsPerLine; ++w, ++token) {
                set.words.push_back({token, token / 20, Rect(w * 72.0, y, 64, 20)});
                made.places.push_back(SectionLayout::Place{set.box, line, w});
            }
            made.lines.push_back(std::move(set));
            y += 20;
        }
        made.tokens = {0, token};
        made.height = y;
        return made;
    }();
    return layout;
}

// 1,024 points over the section, the same for every benchmark.
std::vector<Point> points() {
    std::vector<Point> made;
    const double height = bigLayout().height;
    for (std::int64_t i = 0; i < 1024; ++i)
        made.push_back({static_cast<double>((i * 37) % 600), height * static_cast<double>((i * 617) % 1024) / 1024});
    return made;
}

// A query of the word at a point, asked at each of the points in turn.
template <std::optional<std::int64_t> (SectionLayout::*query)(Point) const>
void BM_SectionLayoutAtPoints(benchmark::State& state) {
    const SectionLayout& layout = bigLayout();
    const std::vector<Point> at = points();
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize((layout.*query)(at[i++ % at.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SectionLayoutAtPoints<&SectionLayout::word>)->Name("BM_SectionLayoutWordAt");
BENCHMARK(BM_SectionLayoutAtPoints<&SectionLayout::nearestWord>)->Name("BM_SectionLayoutNearestWord");

// A highlight of 40 words (five lines) at places spread over the section.
void BM_SectionLayoutRects(benchmark::State& state) {
    const SectionLayout& layout = bigLayout();
    const std::int64_t tokens = layout.tokens.upper;
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::int64_t first = (i++ * 7919) % (tokens - 40);
        benchmark::DoNotOptimize(layout.rects(first, first + 39, std::nullopt));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SectionLayoutRects);

void BM_LineTopsUpperBound(benchmark::State& state) {
    std::vector<double> tops;
    for (const SectionLayout::Line& line : bigLayout().lines) tops.push_back(line.rect.minY());
    const std::vector<Point> at = points();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::upper_bound(tops.begin(), tops.end(), at[i++ % at.size()].y));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineTopsUpperBound);

}  // namespace
