/*
 * Translates between token indexes, the text they cover, places that can be stored, and positions
 * in drawn text. The range builders go through `wordRange`, which joins the quoted text with a
 * place relative to its block; `token` turns such a place back into an index. Searching goes the
 * other way, from a quote to the tokens it covers exactly. Word ranges include their last token,
 * whereas spans exclude their upper end, hence the many steps of one between them. Token positions
 * are UTF-16 units within their own block's text.
 */
#include <algorithm>
#include <cstdlib>

#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

using Token = ReadingPlan::Token;

// Empty cells are skipped together with their separator, so {"a", "", "b"} reads "a · b".
std::string joinedCells(const std::vector<std::string>& row) {
    std::string out;
    for (const auto& cell : row) {
        if (cell.empty()) continue;
        if (!out.empty()) out += " \u00B7 ";
        out += cell;
    }
    return out;
}

// The UTF-16 units [start, end) of a block's text, as UTF-8.
std::string blockSlice(const Block& block, std::int32_t start, std::int32_t end) {
    // The substring is an alias into the temporary UTF-16 string, so the conversion must happen
    // within this one expression. A reversed range becomes an empty string.
    return Text::toUTF8(Text::toUTF16(block.text()).tempSubString(start, std::max(0, end - start)));
}

}  // namespace

// A token that is not a word stands for its whole block here. Absent for word tokens, which sends
// `quoteOf` on to `quote`; `row` matters for tables alone.
std::optional<std::string> ReadingPlan::cardWords(std::int64_t token, std::optional<std::int64_t> row) const {
    if (token < 0 || token >= static_cast<std::int64_t>(tokens.size()) || tokens[token].kind == Token::Kind::word)
        return std::nullopt;
    const Block& block = document.blocks[tokens[token].block];
    const auto* table = block.kind.as<Block::Kind::Table>();
    if (!table) return block.text();
    if (!row) {
        std::string out;
        for (std::size_t r = 0; r < table->rows.size(); ++r) {
            if (r > 0) out += '\n';
            out += joinedCells(table->rows[r]);
        }
        return out;
    }
    // Data rows are counted from 0 below the header row.
    const std::int64_t position = *row + 1;
    // Row -1 therefore names the header row, and a table of four rows accepts data rows up to 2.
    if (position < 0 || position >= static_cast<std::int64_t>(table->rows.size())) return std::nullopt;
    return joinedCells(table->rows[position]);
}

// Takes the tokens in runs of one block. A run is copied as one slice of the block's text, from
// its first word's start to its last word's end, so the punctuation between words is kept. A run
// that starts or ends with a non-word token adds nothing, and the slices are joined with one
// space. An invalid range gives an empty string.
std::string ReadingPlan::quote(std::int64_t first, std::int64_t last) const {
    const auto n = static_cast<std::int64_t>(tokens.size());
    if (last < first || first < 0 || last >= n) return {};
    std::string out;
    bool any = false;
    for (std::int64_t i = first; i <= last;) {
        std::int64_t j = i;
        while (j < last && tokens[j + 1].block == tokens[i].block) ++j;
        if (tokens[i].kind == Token::Kind::word && tokens[j].kind == Token::Kind::word) {
            if (any) out += ' ';
            out += blockSlice(document.blocks[tokens[i].block], tokens[i].range.location, tokens[j].range.end());
            any = true;
        }
        i = j + 1;
    }
    return out;
}

// A card is a single token, so `row` has no effect on the text of a longer range.
std::string ReadingPlan::quoteOf(std::int64_t first, std::int64_t last, std::optional<std::int64_t> row) const {
    if (first == last)
        if (auto words = cardWords(first, row)) return *std::move(words);
    return quote(first, last);
}

// Counts tokens from the start of each end's own block: with a block spanning tokens 40 to 55,
// token 43 becomes word 3. Changes in the number of tokens before that block therefore leave the
// place usable.
std::optional<WordRange::Place> ReadingPlan::place(std::int64_t first, std::int64_t last) const {
    const auto n = static_cast<std::int64_t>(tokens.size());
    if (first < 0 || first >= n || last < 0 || last >= n) return std::nullopt;
    const std::string& startID = document.blocks[tokens[first].block].id;
    const std::string& endID = document.blocks[tokens[last].block].id;
    const auto start = tokensOf(startID);
    const auto end = tokensOf(endID);
    if (!start || !end) return std::nullopt;
    return WordRange::Place{startID, first - start->lower, endID, last - end->lower};
}

// An index outside the plan is moved to the nearest token, so this is absent just when the plan
// has no tokens or the block has no span.
std::optional<WordRange::Place> ReadingPlan::placeOf(std::int64_t token) const {
    if (tokens.empty()) return std::nullopt;
    const std::int64_t clamped = std::clamp<std::int64_t>(token, 0, static_cast<std::int64_t>(tokens.size()) - 1);
    return place(clamped, clamped);
}

// Reverses `place`: in a block spanning 40 to 55, word 3 gives token 43 and word 99 gives 54.
// Absent when the block id is unknown.
std::optional<std::int64_t> ReadingPlan::token(const WordRange::Place& at) const {
    const auto span = tokensOf(at.block);
    if (!span) return std::nullopt;
    // A stored place may hold any number; the token stays inside its block either way.
    return std::clamp(span->lower + at.word, span->lower, span->upper - 1);
}

// Does not check its indexes: out of range they give an empty quote and no place, so callers check
// first.
WordRange ReadingPlan::wordRange(std::int64_t first, std::int64_t last, std::optional<std::int64_t> row) const {
    return WordRange(first, last, quoteOf(first, last, row), row, place(first, last));
}

std::optional<WordRange> ReadingPlan::wordRangeOfBlock(std::string_view blockID) const {
    const auto span = tokensOf(blockID);
    // An empty span would put the last token before the first.
    if (!span || span->empty()) return std::nullopt;
    return wordRange(span->lower, span->upper - 1, std::nullopt);
}

std::optional<WordRange> ReadingPlan::wordRangeOfSentence(std::int64_t sentence) const {
    if (sentence < 0 || sentence >= static_cast<std::int64_t>(sentences.size())) return std::nullopt;
    const TokenSpan span = sentences[sentence].tokens;
    if (span.empty()) return std::nullopt;
    return wordRange(span.lower, span.upper - 1, std::nullopt);
}

// Widens both ends to their blocks and drops any table row. With blocks spanning 40 to 55 and 55
// to 60, the range 43 to 57 becomes 40 to 59.
std::optional<WordRange> ReadingPlan::wholeBlocks(const WordRange& range) const {
    const auto n = static_cast<std::int64_t>(tokens.size());
    if (range.first < 0 || range.first >= n || range.last < 0 || range.last >= n) return std::nullopt;
    const auto start = tokensOf(document.blocks[tokens[range.first].block].id);
    const auto end = tokensOf(document.blocks[tokens[range.last].block].id);
    if (!start || !end) return std::nullopt;
    return wordRange(start->lower, end->upper - 1, std::nullopt);
}

// Searches the block of the first word in `within`, and gives the first and last token of the
// match whose first word is closest to `near`. A match reaching outside `within` is turned down,
// because its outer words are not in `words`.
std::optional<std::pair<std::int64_t, std::int64_t>> ReadingPlan::nearestOccurrence(std::string_view quote,
                                                                                   TokenSpan within,
                                                                                   std::int64_t near) const {
    if (quote.empty() || within.empty()) return std::nullopt;
    within.lower = std::max<std::int64_t>(within.lower, 0);
    within.upper = std::min<std::int64_t>(within.upper, static_cast<std::int64_t>(tokens.size()));
    std::vector<std::int64_t> words;  // the word tokens of the range's block, in text order
    for (auto t = within.lower; t < within.upper; ++t)
        if (tokens[t].kind == Token::Kind::word && (words.empty() || tokens[t].block == tokens[words[0]].block))
            words.push_back(t);
    if (words.empty()) return std::nullopt;
    const icu::UnicodeString text = Text::toUTF16(document.blocks[tokens[words.front()].block].text());
    const icu::UnicodeString sought = Text::toUTF16(quote);
    if (text.isEmpty()) return std::nullopt;

    std::optional<std::pair<std::int64_t, std::int64_t>> best;
    // Stepping by one unit, not by the quote's length, also finds matches that overlap.
    for (std::int32_t at = text.indexOf(sought); at >= 0; at = text.indexOf(sought, at + 1)) {
        // The words wholly inside the match read as the quote exactly when they span the whole
        // match: a match that starts or ends inside a word gives no candidate.
        const std::int32_t end = at + sought.length();
        // The binary search relies on the words of one block being in rising position order. In
        // "the cat sat", "cat sat" starts at 4, where a word starts, but "at sat" starts at 5,
        // where none does.
        const auto firstWord = std::lower_bound(words.begin(), words.end(), at, [this](std::int64_t t, std::int32_t a) {
            return tokens[t].range.location < a;
        });
        if (firstWord == words.end() || tokens[*firstWord].range.location != at) continue;
        auto lastWord = firstWord;
        while (lastWord + 1 != words.end() && tokens[*(lastWord + 1)].range.end() <= end) ++lastWord;
        if (tokens[*lastWord].range.end() != end) continue;
        const std::pair<std::int64_t, std::int64_t> found{*firstWord, *lastWord};
        // Later matches lie later in the text, so on a tie the one found first stays.
        if (!best || std::abs(found.first - near) < std::abs(best->first - near)) best = found;
    }
    return best;
}

// Positions are relative to the first token of the span, even when that token is not a word. They
// restart in each block, so the result is meaningful for a span within one block.
DrawnWords ReadingPlan::drawnWords(TokenSpan span) const {
    DrawnWords out;
    const auto n = static_cast<std::int64_t>(tokens.size());
    span.upper = std::min(span.upper, n);
    if (span.lower < 0 || span.lower >= n || span.empty()) return out;
    const std::int64_t origin = tokens[span.lower].range.location;
    for (auto j = span.lower; j < span.upper; ++j) {
        const Token& token = tokens[j];
        if (token.kind != Token::Kind::word) continue;
        const std::int64_t start = token.range.location - origin;
        out.words.push_back({j, {start, start + token.range.length}});
    }
    return out;
}

// Lays the listed sentences end to end, one unit apart plus whatever `after` adds behind each,
// then takes `removed` units off the front and puts `added` there instead. With sentences of 10
// and 8 units and nothing from `after`, the second starts at 11.
DrawnWords ReadingPlan::drawnWords(const std::vector<std::int64_t>& list,
                                   const std::function<std::int64_t(std::int64_t)>& after, std::int64_t removed,
                                   std::int64_t added) const {
    DrawnWords out;
    std::int64_t offset = 0;
    bool firstDrawn = true;
    for (const std::int64_t i : list) {
        if (i < 0 || i >= static_cast<std::int64_t>(sentences.size())) continue;  // names no sentence: not drawn
        const Sentence& sentence = sentences[i];
        if (!firstDrawn) offset += 1;
        firstDrawn = false;
        // The white space trimming dropped from the front of the sentence's text.
        const icu::UnicodeString text = Text::toUTF16(document.blocks[sentence.block].text());
        std::int64_t lead = 0;
        for (std::int32_t u = sentence.range.location; u < sentence.range.end() && u < text.length();) {
            const UChar32 c = text.char32At(u);
            if (!Text::isWhitespaceOrNewline(c)) break;
            lead += U16_LENGTH(c);
            u += U16_LENGTH(c);
        }
        for (auto j = sentence.tokens.lower; j < sentence.tokens.upper; ++j) {
            const Token& token = tokens[j];
            if (token.kind != Token::Kind::word) continue;
            // A token at 25 in a sentence at 20 with one leading space and offset 11 is drawn at
            // 25 - 20 - 1 + 11 = 15.
            const std::int64_t start = token.range.location - sentence.range.location - lead + offset;
            out.words.push_back({j, {start, start + token.range.length}});
        }
        offset += static_cast<std::int64_t>(Text::utf16Length(sentence.text)) + after(i);
    }
    // Must run before the shift, since `removed` is measured in the unshifted text. A word that
    // starts in the removed part goes entirely, even if it ends beyond it. With 4 removed and 1
    // added, a word at 11 to 16 moves to 8 to 13.
    std::erase_if(out.words, [removed](const DrawnWords::Word& w) { return w.range.lower < removed; });
    for (auto& w : out.words) {
        w.range.lower += added - removed;
        w.range.upper += added - removed;
    }
    return out;
}

}  // namespace nivlet
