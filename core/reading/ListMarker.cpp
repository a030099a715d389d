/*
 * Builds the text in front of a list item and the width of the column it sits in. numeral picks
 * the number style from the depth, and both text and width go through it, so the column is
 * measured on the same numerals that are shown.
 */
#include "reading/ListMarker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/Geometry.h"

namespace nivlet::ListMarker {

namespace {

constexpr std::array<std::string_view, 3> bullets{"\u2022", "\u25E6", "\u25AA"};

// Largest first, with the subtractive pairs as entries of their own, so taking the biggest value
// that fits is enough: 1994 gives m, cm, xc, iv.
constexpr std::array<std::pair<std::int64_t, std::string_view>, 13> romanNumerals{{
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
    {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"},
}};

// Base 26 without a zero digit, hence the k - 1: 26 gives q = 25 and "z"; 27 gives q = 26, writes
// "a", goes round with k = 1 and ends as "aa". Ordinals below 1 show as "a".
std::string letters(std::int64_t ordinal) {
    std::string built;
    std::int64_t k = ordinal < 2 ? 1 : ordinal;
    std::int64_t q = 0;
    do {
        q = k - 1;
        built.insert(built.begin(), static_cast<char>('a' + q % 26));
        k = q / 26;
    } while (q > 25);
    return built;
}

std::string roman(std::int64_t ordinal) {
    std::string built;
    for (const auto& [value, letters] : romanNumerals)
        for (; ordinal >= value; ordinal -= value) built += letters;
    return built;
}

const Block::Kind::ListItem* itemOf(const Block& block) { return block.kind.as<Block::Kind::ListItem>(); }

}  // namespace

double column(double size) { return roundedHalfAway(size * 1.5); }

std::string numeral(std::int64_t ordinal, std::int64_t depth) {
    if (depth <= 0) return std::to_string(ordinal);
    if (depth == 1) return letters(ordinal);
    if (ordinal >= 1 && ordinal <= 3999) return roman(ordinal);
    return std::to_string(ordinal);
}

std::string text(const Block& block) {
    const Block::Kind::ListItem* item = itemOf(block);
    if (!item) return {};
    if (!item->ordinal) return std::string(bullets[static_cast<std::size_t>(std::clamp<std::int64_t>(item->depth, 0, 2))]);
    return numeral(*item->ordinal, item->depth) + ".";
}

bool isOrdered(const Block& block) {
    const Block::Kind::ListItem* item = itemOf(block);
    return item && item->ordinal.has_value();
}

std::int64_t depth(const Block& block) {
    const Block::Kind::ListItem* item = itemOf(block);
    return item ? std::clamp<std::int64_t>(item->depth, 0, 3) : 0;
}

double width(std::int64_t index, const std::vector<Block>& blocks, double size, double digit) {
    if (index < 0 || index >= static_cast<std::int64_t>(blocks.size())) return 0;
    const Block& block = blocks[static_cast<std::size_t>(index)];
    const Block::Kind::ListItem* item = itemOf(block);
    if (!item) return 0;
    const double plain = column(size);
    if (!item->ordinal || block.checked) return plain;

    // The run of items at this depth: deeper lists inside it do not end it, a shallower item or a
    // block that is not a list item does.
    const std::int64_t d = item->depth;
    std::size_t longest = 1;
    // Takes the block into the run; false once the run ends there.
    const auto take = [&](const Block& other) {
        // An unordered item at this depth keeps the run going without adding to its longest
        // numeral.
        const Block::Kind::ListItem* at = itemOf(other);
        if (!at) return false;
        if (at->depth == d && at->ordinal) longest = std::max(longest, numeral(*at->ordinal, d).size());
        return at->depth >= d;
    };
    // Starts at the block itself, so its own numeral counts too.
    for (std::int64_t i = index; i >= 0 && take(blocks[static_cast<std::size_t>(i)]); --i) {}
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < blocks.size() && take(blocks[i]); ++i) {}
    // At size 16 with digit 9, a run reaching 10 needs ceil(14.4 + 18) = 33 against a plain 24;
    // with one-digit numerals 23.4 rounds up to 24 and nothing widens.
    return std::max(plain, std::ceil(0.9 * size + digit * static_cast<double>(longest)));
}

}  // namespace nivlet::ListMarker
