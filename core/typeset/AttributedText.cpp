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

void AttributedText::setKern(std::int32_t index, double kern) {
    if (index < 0 || index >= length() || runs_.empty()) return;
    std::size_t i = runIndex(index);
    if (runs_[i].style.kern == kern) return;
    const std::int32_t end = i + 1 < runs_.size() ? runs_[i + 1].start : length();
    TextStyle changed = runs_[i].style;
    changed.kern = kern;
    std::vector<Run> pieces;
    if (runs_[i].start < index) pieces.push_back(Run{runs_[i].start, runs_[i].style});
    pieces.push_back(Run{index, changed});
    if (index + 1 < end) pieces.push_back(Run{index + 1, runs_[i].style});
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i), pieces.begin(), pieces.end());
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
