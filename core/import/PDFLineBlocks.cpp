/*
 * Turns plain lines into headings and paragraphs in two passes. blocks has repeatedLines compare
 * page edges across the whole document before cleaned drops anything, so all pages must be at hand
 * first. The surviving lines are then measured together for a body size, a short-line length and
 * the words they hold. These steer the last loop, which gathers text in one open paragraph until a
 * blank line, a heading or a short closing line ends it.
 */
#include "import/PDFLineBlocks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include <unicode/uregex.h>

#include "import/PDFLayout.h"
#include "import/PDFText.h"
#include "model/DocumentBuilder.h"
#include "platform/ICUPattern.h"

namespace nivlet::PDFImporter {

namespace {

using PDFText::chars;

constexpr std::size_t candidateLength = 71;  // repeated-line candidates are shorter

// The first two and the last two of `items`, or all of them when there are fewer than `all`.
template <class T>
std::vector<T> ends(const std::vector<T>& items, std::size_t all) {
    if (items.size() < all) return items;
    // With `all` at 3 and exactly three items the middle one comes twice, which the caller's set
    // of keys absorbs.
    return {items[0], items[1], items[items.size() - 2], items[items.size() - 1]};
}

bool isSentenceEnd(std::string_view c) {
    return c == "." || c == "!" || c == "?" || c == ":" || c == "\"" || c == "\u201D";
}

}  // namespace

// "Page 3" and "Page 12" both become "page #", so a running number does not hide a repetition.
std::string lineKey(const std::string& text) {
    static const ICUPattern digits("\\d+");
    return Text::lowercased(digits.replacingAll(text, "#"));
}

std::unordered_set<std::string> repeatedLines(const std::vector<LinePage>& pages) {
    if (pages.size() < 3) return {};
    std::unordered_map<std::string, std::size_t> counts;
    for (const LinePage& page : pages) {
        std::vector<const Line*> candidates;
        for (const Line& line : page)
            if (!line.text.empty() && chars(line.text) < candidateLength) candidates.push_back(&line);
        // A set per page counts a key once even when it stands at both head and foot; of 5 pages,
        // 3 must then share it.
        std::unordered_set<std::string> keys;
        for (const Line* line : ends(candidates, 3)) keys.insert(lineKey(line->text));
        for (const std::string& key : keys) ++counts[key];
    }
    std::unordered_set<std::string> repeated;
    for (const auto& [key, count] : counts)
        if (!key.empty() && 2 * count >= pages.size()) repeated.insert(key);
    return repeated;
}

LinePage cleaned(const LinePage& page, const std::unordered_set<std::string>& repeated) {
    static const ICUPattern pageNumber("^(page\\s*)?\\d+(\\s*(of|/)\\s*\\d+)?$", UREGEX_CASE_INSENSITIVE);
    std::vector<std::size_t> nonEmpty;
    for (std::size_t i = 0; i < page.size(); ++i)
        if (!page[i].text.empty()) nonEmpty.push_back(i);
    // Positions are taken among non-empty lines, so blank ones use up no edge place and are kept
    // as paragraph breaks. A bare number further inside the page stays.
    const std::vector<std::size_t> edges = ends(nonEmpty, 4);
    LinePage kept;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const bool edge = std::find(edges.begin(), edges.end(), i) != edges.end();
        if (edge && (repeated.contains(lineKey(page[i].text)) || pageNumber.search(page[i].text))) continue;
        kept.push_back(page[i]);
    }
    return kept;
}

std::vector<Block> blocks(const std::vector<LinePage>& pages) {
    const std::unordered_set<std::string> repeated = repeatedLines(pages);
    std::vector<Line> lines;
    for (const LinePage& page : pages)
        for (Line& line : cleaned(page, repeated)) lines.push_back(std::move(line));

    // Half-point steps gather near sizes: 10.9 and 11.1 both count as 11. On a tie the smaller
    // size wins, as the map runs upward and only a higher count replaces.
    std::map<double, std::size_t> bySize;
    std::vector<std::size_t> lengths;
    for (const Line& line : lines) {
        if (line.text.empty()) continue;
        if (std::isfinite(line.size)) ++bySize[std::round(line.size * 2) / 2];
        lengths.push_back(chars(line.text));
    }
    double body = 11;
    std::size_t most = 0;
    for (const auto& [size, count] : bySize)
        if (count > most) {
            most = count;
            body = size;
        }
    std::size_t shortLine = 42;
    if (!lengths.empty()) {
        std::sort(lengths.begin(), lengths.end());
        // With 8 lengths this reads index 6 of the sorted list; if that is 75, lines under 52
        // characters are short.
        shortLine = std::size_t(0.7 * double(lengths[lengths.size() * 3 / 4]));
    }

    // Words seen inside lines, so that a compound broken at its hyphen ("well-" "known") keeps
    // its hyphen when the document writes it so elsewhere and never without.
    std::unordered_set<std::string> words, hyphenated;
    for (const Line& line : lines) PDFLayout::learnWords(line.text, words, hyphenated);

    DocumentBuilder builder;
    std::string open;
    auto flush = [&] {
        if (open.empty()) return;
        builder.add(Block::Kind::paragraph(), {Run(open)});
        open.clear();
    };
    for (const Line& line : lines) {
        if (line.text.empty()) {
            flush();
            continue;
        }
        const std::size_t length = chars(line.text);
        // With a body of 10, size 13 gives level 2 and size 17 level 1. A large line that is too
        // long or ends in a period runs on as paragraph text.
        if (line.size >= 1.2 * body && length <= 89 && !line.text.ends_with(".")) {
            flush();
            builder.add(Block::Kind::heading(line.size >= 1.6 * body ? 1 : 2), {Run(line.text)});
            continue;
        }
        if (open.ends_with("-") && u_islower(Text::firstScalar(line.text))) {
            if (!PDFLayout::isRealHyphen(open, line.text, words, hyphenated)) open.pop_back();
            open += line.text;
        } else {
            if (!open.empty()) open += ' ';
            open += line.text;
        }
        // A full-width line may end a sentence by chance, so only a short one closes the
        // paragraph.
        if (length < shortLine && isSentenceEnd(PDFText::lastChar(line.text))) flush();
    }
    flush();
    return builder.finish();
}

}  // namespace nivlet::PDFImporter
