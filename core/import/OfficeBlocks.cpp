/*
 * Recognises typed list markers and builds the final blocks, promoting large paragraphs to
 * headings where no item is a heading already. `listMarker` works on one paragraph's runs and
 * needs no OfficeBlocks object. `blocks` goes over the items several times: it finds the body size
 * by counting characters, then picks the headings and ranks their sizes, and only then feeds
 * everything to a DocumentBuilder in the original order. The ranking needs all promoted sizes, so
 * no level is known before that pass ends.
 */
#include "import/OfficeBlocks.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include <unicode/uchar.h>

#include "model/DocumentBuilder.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// The nesting depth of a typed bullet comes from its character alone; white space before the
// bullet is stripped and does not count.
struct Bullet {
    UChar32 character;
    std::int64_t depth;
    bool tabOnly;  // a dash or an asterisk followed by a space also starts running text
};

constexpr std::array<Bullet, 13> officeBullets{{{0x2022, 0, false},
                                          {0x25CF, 0, false},
                                          {'*', 0, true},
                                          {0x00B7, 0, false},
                                          {'-', 0, true},
                                          {0x2013, 0, true},
                                          {0x27A2, 0, false},
                                          {0x2023, 0, false},
                                          {0x25E6, 1, false},
                                          {0x25CB, 1, false},
                                          {0x25AA, 2, false},
                                          {0x25A0, 2, false},
                                          {0x25A1, 2, false}}};

const Bullet* bulletOf(UChar32 c) {
    for (const Bullet& b : officeBullets) {
        if (b.character == c) return &b;
    }
    return nullptr;
}

std::string runsText(const std::vector<Run>& runs) {
    std::string out;
    for (const Run& run : runs) out += run.text;
    return out;
}

bool isASCIISpaceOrTab(UChar32 c) { return c == ' ' || c == '\t'; }

// The length of "^\d{1,3}([.)]?\t|[.)] )" at the start of `body` (code points), or 0.
int32_t numberMarkerLength(const icu::UnicodeString& body) {
    // Counting goes on to a fourth digit so that a longer number is told apart and refused: "2024.
    // " is no marker, while "12) " gives 4, its closing space included.
    int32_t digits = 0;
    while (digits < body.length() && digits < 4 && u_charType(body.charAt(digits)) == U_DECIMAL_DIGIT_NUMBER) ++digits;
    if (digits == 0 || digits > 3) return 0;
    const auto at = [&](int32_t i) -> UChar32 { return i < body.length() ? body.charAt(i) : -1; };
    const UChar32 next = at(digits);
    if (next == '\t') return digits + 1;
    // The white space after the mark is required, so "3.5 litres" is not taken for item 3.
    if ((next == '.' || next == ')') && (at(digits + 1) == '\t' || at(digits + 1) == ' ')) return digits + 2;
    return 0;
}

// Removes `count` user-perceived characters from the front of the runs.
std::vector<Run> dropFront(std::vector<Run> runs, std::size_t count) {
    // Runs used up entirely are removed and the one where the count ends is shortened, so the
    // remaining text keeps its marks. Dropping 4 from "12" and ") Tea" removes the first run,
    // leaves 2 to drop, and cuts the second to "Tea".
    std::size_t first = 0;
    while (count > 0 && first < runs.size()) {
        const std::vector<std::size_t> bounds = Text::graphemeBoundaries(runs[first].text);
        const std::size_t length = bounds.size() - 1;
        if (length > count) {
            runs[first].text.erase(0, bounds[count]);
            count = 0;
        } else {
            count -= length;
            ++first;
        }
    }
    runs.erase(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(first));
    return runs;
}

bool hasLetterOrNumber(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        const icu::UnicodeString text = Text::toUTF16(run.text);
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            const UChar32 c = text.char32At(i);
            // The number mask takes in every Unicode number category, so characters such as "½"
            // count as content too.
            if (u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK)) return true;
        }
    }
    return false;
}

std::string trimmedRunsText(const std::vector<Run>& runs) {
    return std::string(Text::trimmed(runsText(runs), Text::isWhitespaceOrNewline));
}

std::size_t wordsIn(const std::string& text) {
    std::size_t words = 0;
    bool inWord = false;
    const icu::UnicodeString units = Text::toUTF16(text);
    for (int32_t i = 0; i < units.length(); i = units.moveIndex32(i, 1)) {
        const bool space = Text::isWhitespaceOrNewline(units.char32At(i));
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

}  // namespace

std::optional<std::pair<Block::Kind, std::vector<Run>>> OfficeBlocks::listMarker(const std::vector<Run>& runs) {
    const icu::UnicodeString text = Text::toUTF16(runsText(runs));
    int32_t indent = 0;
    while (indent < text.length() && isASCIISpaceOrTab(text.charAt(indent))) ++indent;
    const icu::UnicodeString body = text.tempSubString(indent);

    std::int64_t depth = 0;
    std::optional<std::int64_t> ordinal;
    int32_t markerLength = 0;  // in characters, as the runs count them
    // -1 stands for a missing character; it matches no bullet, space or tab, so an empty paragraph
    // falls through to the number check and is refused there.
    const UChar32 first = body.isEmpty() ? -1 : body.char32At(0);
    const Bullet* bullet = bulletOf(first);
    const int32_t afterFirst = body.isEmpty() ? 0 : body.moveIndex32(0, 1);
    const UChar32 second = afterFirst < body.length() ? body.char32At(afterFirst) : -1;
    if (bullet && isASCIISpaceOrTab(second)) {
        if (bullet->tabOnly && second != '\t') return std::nullopt;
        depth = bullet->depth;
        markerLength = 1;
    } else {
        const int32_t length = numberMarkerLength(body);
        if (length == 0) return std::nullopt;
        // The length found includes one separator; it is taken off here because the loop below
        // strips all the white space after the marker, that one included.
        markerLength = length - 1;
        int32_t digits = 0;
        while (digits < body.length() && u_charType(body.charAt(digits)) == U_DECIMAL_DIGIT_NUMBER) ++digits;
        std::int64_t value = 0;
        bool readable = true;
        for (int32_t i = 0; i < digits; ++i) {
            const UChar c = body.charAt(i);
            // The digit test above accepts decimal digits of any script, but only ASCII ones give
            // a value here; with others the paragraph is still a list item, just without an
            // ordinal.
            if (c < '0' || c > '9') readable = false;
            value = value * 10 + (c - '0');
        }
        if (readable) ordinal = value;
    }
    // `strip` counts from the start of the whole paragraph and `at` from the start of `body`. For
    // two spaces and "12) Tea", strip goes from 2 + 3 = 5 to 6 and `at` from 3 to 4.
    int32_t strip = indent + markerLength;
    int32_t at = body.moveIndex32(0, markerLength);
    while (at < body.length() && isASCIISpaceOrTab(body.charAt(at))) {
        ++at;
        ++strip;
    }
    std::vector<Run> rest = dropFront(runs, static_cast<std::size_t>(strip));
    // A marker followed only by punctuation or symbols, such as a typed divider, stays an ordinary
    // paragraph.
    if (!hasLetterOrNumber(rest)) return std::nullopt;
    return std::make_pair(Block::Kind::listItem(depth, ordinal), std::move(rest));
}

std::vector<Block> OfficeBlocks::blocks() const {
    // A single heading among the items turns off promotion by size for the whole document.
    const bool hasHeading = std::any_of(items.begin(), items.end(), [](const Item& item) { return item.kind.is<Block::Kind::Heading>(); });

    std::unordered_map<double, std::size_t> characters;
    for (const Item& item : items) {
        if (!item.plain || !item.size) continue;
        std::size_t count = 0;
        for (const Run& run : item.runs) count += Text::graphemeCount(run.text);
        // Sizes are weighted by characters, not paragraphs, so many short headings do not outweigh
        // a few long paragraphs of body text.
        characters[*item.size] += count;
    }
    std::optional<double> bodySize;
    std::size_t most = 0;
    for (const auto& [size, count] : characters) {
        // On a tie the smaller size wins, which also makes the result independent of the unordered
        // map's iteration order.
        if (!bodySize || count > most || (count == most && size < *bodySize)) {
            bodySize = size;
            most = count;
        }
    }

    // Which items become headings by size, and the rank of each size from the largest down.
    std::vector<bool> promoted(items.size(), false);
    std::map<double, std::int64_t, std::greater<>> levels;
    if (!hasHeading && bodySize) {
        // With body text at 11 points the threshold is 12.65, so a paragraph at 12 stays text and
        // one at 13 may become a heading.
        const double threshold = *bodySize * headingFactor;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (!item.plain || !item.size || *item.size < threshold) continue;
            const std::string text = trimmedRunsText(item.runs);
            // A closing full stop marks the paragraph as a sentence, so it stays text however
            // large it is.
            if (text.empty() || wordsIn(text) > headingWordLimit || text.ends_with('.')) continue;
            promoted[i] = true;
            // The 0 is a placeholder until all sizes are known; a size already present is left as
            // it is.
            levels.emplace(*item.size, 0);
        }
        std::int64_t rank = 0;
        // The map runs from the largest size down, so 24, 18 and 14 become levels 1, 2 and 3; from
        // the sixth size on, the level stays 6.
        for (auto& [size, level] : levels) level = std::min(++rank, headingLevelCap);
    }

    DocumentBuilder builder;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (!promoted[i]) {
            builder.add(item.kind, item.runs);
            continue;
        }
        std::vector<Run> runs = item.runs;
        // A promoted heading keeps the text of its runs but none of their marks.
        for (Run& run : runs) run.marks = Marks();
        // The lookup cannot miss: each promoted item entered this very size into `levels`.
        builder.add(Block::Kind::heading(levels.at(*item.size)), runs);
    }
    return builder.finish();
}

}  // namespace nivlet
