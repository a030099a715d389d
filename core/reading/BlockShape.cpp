/*
 * Sorts a document block into the form it is shown in. The constructor picks by the block's kind;
 * for list items, code, tables and quotes it also reads the content, through itemLabel, isCommand,
 * isProseTable and callout. These cut text by bytes, hold it to limits in grapheme clusters and
 * hand out label lengths in UTF-16 units, so the three counts must not be mixed. Nothing carries
 * over between calls except callout's patterns.
 */
#include "reading/BlockShape.h"

#include <algorithm>
#include <array>

#include <unicode/utf8.h>

#include "platform/ICUPattern.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// Bytes at the front of `text` whose characters `keep` holds.
std::size_t leadingBytes(std::string_view text, bool (*keep)(UChar32)) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        std::int32_t next = at;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !keep(c)) break;
        at = next;
    }
    return static_cast<std::size_t>(at);
}

// Pieces of `text` between runs of white space (newlines included).
std::int64_t wordCount(std::string_view text) {
    std::int64_t count = 0;
    while (!text.empty()) {
        text.remove_prefix(leadingBytes(text, Text::isWhitespaceOrNewline));
        // White space at the end leaves nothing to count: "a b " gives 2, not 3.
        if (text.empty()) break;
        ++count;
        text.remove_prefix(leadingBytes(text, [](UChar32 c) { return !Text::isWhitespaceOrNewline(c); }));
    }
    return count;
}

bool longerThan(std::string_view text, std::int64_t characters) {
    // A character takes at least one byte, so a short text needs no segmenting.
    return static_cast<std::int64_t>(text.size()) > characters &&
           static_cast<std::int64_t>(Text::graphemeCount(text)) > characters;
}

// A line break at the end opens one more, empty line, so two lines pass but two lines with a break
// after the second fail as three. An empty text is one empty line and passes.
bool isCommand(std::string_view text) {
    std::int64_t lines = 0;
    for (std::size_t start = 0;; ++lines) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (lines >= BlockShape::commandLines || longerThan(text.substr(start, end - start), BlockShape::commandWidth))
            return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
}

std::optional<BlockShape::Callout> callout(std::string_view text) {
    struct Word {
        const char* label;
        ICUPattern opening;
    };
    // The word must open the text and stand whole; one ":" or "." and the white space after it
    // belong to the opening.
    static const std::array<Word, 5> words{{
        {"Tip", ICUPattern(R"((?i)^Tip\b[:.]?\s*)")},
        {"Note", ICUPattern(R"((?i)^Note\b[:.]?\s*)")},
        {"Warning", ICUPattern(R"((?i)^Warning\b[:.]?\s*)")},
        {"Important", ICUPattern(R"((?i)^Important\b[:.]?\s*)")},
        {"Caution", ICUPattern(R"((?i)^Caution\b[:.]?\s*)")},
    }};
    for (const Word& word : words) {
        try {
            // The label is the table's spelling, whatever case the text has: "NOTE: look" gives
            // "Note" and 6, the colon and the space included; "Notes" does not match.
            if (const auto match = word.opening.first(text))
                return BlockShape::Callout{word.label, static_cast<std::int64_t>(Text::utf16Length(match->text()))};
        } catch (const ICUPattern::Unfinished&) {
            // A text ICU cannot search opens with no callout.
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view embedLabel(Block::Embed embed) {
    switch (embed) {
        case Block::Embed::mermaid: return "Diagram";
        case Block::Embed::math: return "Math";
        case Block::Embed::html: return "Figure";
    }
    return "Figure";
}

// Prose stays the value for a kind that no branch below names.
BlockShape::BlockShape(const Block& block) : value(Prose{}) {
    const auto& kind = block.kind;
    if (kind.is<Block::Kind::Heading>()) {
        value = Heading{};
    } else if (kind.is<Block::Kind::ListItem>()) {
        const auto label = itemLabel(block.text());
        value = label ? ListItem{label->label, label->labelLength} : ListItem{};
    } else if (kind.is<Block::Kind::Code>()) {
        value = isCommand(block.text()) ? Value(Command{}) : Value(Code{});
    } else if (const auto* table = kind.as<Block::Kind::Table>()) {
        value = isProseTable(table->rows) ? Value(ProseTable{}) : Value(DataTable{});
    } else if (kind.is<Block::Kind::Image>()) {
        value = Image{};
    } else if (const auto* embed = kind.as<Block::Kind::EmbedSource>()) {
        value = Embed{embed->embed};
    } else if (kind.is<Block::Kind::Quote>()) {
        const auto opening = callout(block.text());
        value = opening ? Value(*opening) : Value(Quote{});
    } else if (kind.is<Block::Kind::Separator>()) {
        value = Separator{};
    }
}

bool BlockShape::hasProseCell(Rows rows) {
    return std::any_of(rows.begin(), rows.end(), [](const std::vector<std::string>& row) {
        return std::any_of(row.begin(), row.end(), [](const std::string& cell) { return longerThan(cell, proseCell); });
    });
}

bool BlockShape::isProseTable(Rows rows) {
    std::size_t widest = 0;
    for (const auto& row : rows) widest = std::max(widest, row.size());
    // The empty test has to come before subspan(1), which needs at least one row. The header is
    // left out of the search for prose but counts towards the width: four header cells make a data
    // table whatever stands below.
    return static_cast<std::int64_t>(widest) <= proseColumns && !rows.empty() && hasProseCell(rows.subspan(1));
}

std::optional<BlockShape::ItemLabel> BlockShape::itemLabel(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    const std::string_view label = Text::trimmed(text.substr(0, colon), Text::isSpaceOrTab);
    const std::int64_t words = wordCount(label);
    // A label of nothing but spaces has zero words and fails here. A period refuses it too, as in
    // "See p. 4: more".
    if (words < labelWordsMin || words > labelWordsMax || longerThan(label, labelLengthMax) ||
        label.find('.') != std::string_view::npos)
        return std::nullopt;
    const std::string_view after = text.substr(colon + 1);
    const std::size_t spaces = leadingBytes(after, Text::isSpaceOrTab);
    // A space must follow the colon, so "10:30" has no label; a label with nothing after it is
    // refused as well. `after` is tested for empty before front() reads it.
    if (after.empty() || after.front() != ' ' || spaces == after.size()) return std::nullopt;
    // Counted from the start of the untrimmed text, so blanks before the label are included: "Top
    // speed:  40" gives 9 + 1 + 2 = 12.
    return ItemLabel{std::string(label),
                     static_cast<std::int64_t>(Text::utf16Length(text.substr(0, colon + 1 + spaces)))};
}

}  // namespace nivlet
