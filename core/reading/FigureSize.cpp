/*
 * Works out how large figures are shown, from the column width and a height limit, without keeping
 * any state. `image` scales the stored size; `embed` picks a height by kind and counts filled
 * source lines for math.
 */
#include "reading/FigureSize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/FigurePage.h"

namespace nivlet::FigureSize {

namespace {

// Lines of the source that hold more than spaces and tabs.
std::int64_t filledLines(std::string_view source) {
    std::int64_t filled = 0;
    for (std::size_t start = 0; start <= source.size();) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view line = source.substr(start, end - start);
        if (line.find_first_not_of(" \t") != std::string_view::npos) ++filled;
        start = end + 1;
    }
    return filled;
}

}  // namespace

std::optional<Size> image(const std::optional<ImageAsset>& asset, double width, double most) {
    if (!asset || !asset->file || !asset->width || !asset->height) return std::nullopt;
    const double w = *asset->width;
    const double h = *asset->height;
    // Written as a negation so that NaN is refused too.
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    // A 2000 × 1000 image in a column of 500 with at most 400 in height gets min(0.25, 1, 0.4) and
    // is shown at 500 × 250.
    const double scale = std::min({width / w, 1.0, most / h});
    return Size{std::max(1.0, std::floor(scale * w)), std::max(1.0, std::floor(scale * h))};
}

double embed(Block::Embed embed, std::string_view source, double width, double line, double most, double figure) {
    switch (embed) {
    case Block::Embed::mermaid:
        return std::min(most, figure);
    case Block::Embed::math: {
        const double lines = static_cast<double>(std::max<std::int64_t>(filledLines(source), 1));
        // Two filled lines at a line of 20 give 2 × 20 × 1.6 + 20 = 84; an empty source counts as
        // one line.
        return std::min(roundedHalfAway(lines * line * 1.6 + line), most);
    }
    case Block::Embed::html:
        // The line height is applied last, so it wins over `most`.
        if (const std::optional<double> aspect = FigurePage::aspect(source))
            return std::max(line, std::min(most, roundedHalfAway(width * *aspect)));
        return std::min(most, figure);
    }
    return std::min(most, figure);
}

}  // namespace nivlet::FigureSize
