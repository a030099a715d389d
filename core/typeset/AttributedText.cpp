#include "typeset/AttributedText.h"

#include <algorithm>

namespace nivlet {

void AttributedText::append(std::u16string_view text, const TextStyle& style) {
    if (text.empty()) return;
    if (runs_.empty() || !(runs_.back().style == style)) runs_.push_back(Run{length(), style});
    text_.append(text);
}

void AttributedText::setParagraph(Text::Range range, ParagraphStyle style) {
    paragraphs_.push_back(Paragraph{range, style});
}

std::size_t AttributedText::runIndex(std::int32_t index) const {
    auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                  [](std::int32_t i, const Run& run) { return i < run.start; });
    return after == runs_.begin() ? 0 : static_cast<std::size_t>(after - runs_.begin() - 1);
}

const TextStyle& AttributedText::styleAt(std::int32_t index) const {
    static const TextStyle none;
    return runs_.empty() ? none : runs_[runIndex(index)].style;
}

void AttributedText::addKern(const std::vector<std::int32_t>& units, double amount) {
    if (runs_.empty() || units.empty() || amount == 0) return;
    // One pass over the runs: a unit of each run that takes the kern becomes a run of its own.
    std::vector<Run> out;
    out.reserve(runs_.size() + 2 * units.size());
    auto unit = units.begin();
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const TextStyle& style = runs_[i].style;
        const std::int32_t end = i + 1 < runs_.size() ? runs_[i + 1].start : length();
        std::int32_t from = runs_[i].start;
        while (unit != units.end() && *unit < end) {
            const std::int32_t index = *unit;
            TextStyle kerned = style;
            for (; unit != units.end() && *unit == index; ++unit) kerned.kern += amount;
            if (index < from) continue;  // before the text
            if (from < index) out.push_back(Run{from, style});
            out.push_back(Run{index, kerned});
            from = index + 1;
        }
        if (from < end) out.push_back(Run{from, style});
    }
    runs_ = std::move(out);
}

ParagraphStyle AttributedText::paragraphAt(std::int32_t index) const {
    for (const Paragraph& p : paragraphs_) {
        if (index >= p.range.location && index < p.range.end()) return p.style;
    }
    return ParagraphStyle{};
}

AttributedText AttributedText::slice(Text::Range range) const {
    AttributedText part;
    const std::int32_t end = std::min(range.end(), length());
    for (std::int32_t at = std::max(0, range.location); at < end;) {
        const std::size_t i = runIndex(at);
        const std::int32_t runEnd = std::min(end, i + 1 < runs_.size() ? runs_[i + 1].start : length());
        part.append(std::u16string_view(text_).substr(static_cast<std::size_t>(at), static_cast<std::size_t>(runEnd - at)),
                    runs_[i].style);
        at = runEnd;
    }
    part.setParagraph(Text::Range{0, part.length()}, paragraphAt(range.location));
    return part;
}

}  // namespace nivlet
