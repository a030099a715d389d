#include "reading/WordDiff.h"

#include <string>
#include <unordered_map>

namespace nivlet {

namespace {

struct NewWord {
    std::size_t block = 0;
    Text::Range range;
};

// Words become small numbers, equal exactly when their texts are canonically equal, so the
// table's inner loop compares integers.
class WordNumbers {
public:
    std::uint32_t operator()(const icu::UnicodeString& text, Text::Range range) {
        std::string word = Text::nfc(Text::toUTF8(text.tempSubString(range.location, range.length)));
        return numbers_.try_emplace(std::move(word), static_cast<std::uint32_t>(numbers_.size())).first->second;
    }

private:
    std::unordered_map<std::string, std::uint32_t> numbers_;
};

// Which of the old and new words lie on a longest common subsequence. The table is filled from
// the end: cell (i, j) is the length of the longest common subsequence of the old words from i
// and the new words from j. The walk takes equal words at once and otherwise skips the old word
// when that loses nothing, so ties drop old words first.
void markCommon(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, std::vector<bool>& removed,
                std::vector<bool>& added) {
    const std::size_t n = a.size(), m = b.size(), width = m + 1;
    std::vector<std::uint32_t> table((n + 1) * width, 0);
    const auto cell = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * width + j]; };
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            removed[i++] = false;
            added[j++] = false;
        } else if (cell(i + 1, j) >= cell(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
}

}  // namespace

WordDiff::WordDiff(const std::optional<Block>& old, const std::vector<Block>& blocks) : added(blocks.size()) {
    WordNumbers number;
    std::vector<std::uint32_t> oldWords;
    if (old) {
        const icu::UnicodeString text = Text::toUTF16(old->text());
        for (const Text::Range& range : old->wordRanges()) oldWords.push_back(number(text, range));
    }
    std::vector<std::uint32_t> newWords;
    std::vector<NewWord> placed;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (!blocks[b].isReadable()) continue;
        const icu::UnicodeString text = Text::toUTF16(blocks[b].text());
        for (const Text::Range& range : blocks[b].wordRanges()) {
            newWords.push_back(number(text, range));
            placed.push_back({b, range});
        }
    }

    std::vector<bool> isRemoved(oldWords.size(), true), isAdded(newWords.size(), true);
    const auto cells = static_cast<double>(oldWords.size() + 1) * static_cast<double>(newWords.size() + 1);
    if (!oldWords.empty() && !newWords.empty() && cells <= static_cast<double>(maxCells))
        markCommon(oldWords, newWords, isRemoved, isAdded);

    for (std::size_t i = 0; i < oldWords.size(); ++i) {
        if (!isRemoved[i]) continue;
        const auto index = static_cast<std::int64_t>(i);
        if (!removed.empty() && removed.back().last == index - 1) removed.back().last = index;
        else removed.push_back({index, index});
    }

    // A stretch runs from its first added word to its last, over the text between them; it never
    // crosses into another block, even when both sides of the boundary are added.
    std::optional<std::size_t> previous;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        if (!isAdded[k]) continue;
        auto& ranges = added[placed[k].block];
        const Text::Range range = placed[k].range;
        if (previous && *previous == k - 1 && placed[*previous].block == placed[k].block)
            ranges.back().length = range.end() - ranges.back().location;
        else
            ranges.push_back(range);
        previous = k;
    }
}

}  // namespace nivlet
