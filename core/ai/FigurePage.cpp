#include "ai/FigurePage.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FloatText.h"
#include "platform/IcuPattern.h"

namespace nivlet {

namespace {

// An svg start tag carrying a viewBox, and the viewBox inside it. A page full of unclosed svg
// tags makes the first search scan to the end from each of them; it gives up after `searchLimit`
// (the matcher's steps, about milliseconds) and the figure then has no aspect.
const IcuPattern& svgWithViewBox() {
    static const IcuPattern pattern(R"((?i)<svg\b[^>]*\bviewBox\s*=\s*["']([^"']*)["'])");
    return pattern;
}
const IcuPattern& viewBoxAttribute() {
    static const IcuPattern pattern(R"((?i)viewBox\s*=\s*["']([^"']*)["'])");
    return pattern;
}

// The numbers of a viewBox value: pieces between spaces and commas that read as numbers.
std::vector<double> numbers(std::string_view value) {
    std::vector<double> read;
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t end = std::min(value.find_first_of(" ,", start), value.size());
        if (end > start)
            if (const std::optional<double> number = floatFromText(value.substr(start, end - start)))
                read.push_back(*number);
        start = end + 1;
    }
    return read;
}

constexpr std::int32_t searchLimit = 200;

bool sideFits(double side) { return side >= 1 && side <= 4000; }

}  // namespace

std::optional<double> FigurePage::aspect(std::string_view html) {
    std::optional<IcuPattern::Match> tag;
    try {
        tag = svgWithViewBox().first(html, searchLimit);
        if (!tag) return std::nullopt;
        tag = viewBoxAttribute().first(tag->text(), searchLimit);
    } catch (const IcuPattern::Unfinished&) {
        return std::nullopt;
    }
    if (!tag) return std::nullopt;
    const std::vector<double> box = numbers(tag->group(1).value_or(std::string()));
    if (box.size() != 4) return std::nullopt;
    for (double n : box)
        if (!std::isfinite(n)) return std::nullopt;
    if (!sideFits(box[2]) || !sideFits(box[3])) return std::nullopt;
    return box[3] / box[2];
}

}  // namespace nivlet
