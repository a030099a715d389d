/*
 * Turns a span of plan tokens into styled pieces, and maps the tokens back to where they lie in
 * the joined text. The constructor takes the block's text and marks in UTF-16, sets the opening
 * label if one is asked for, then walks the remaining tokens, adding spacing, words and sentence
 * marks in reading order. Pieces cut from a token carry its index and fillers carry none;
 * tokenRanges depends on that and on the order, as it adds up lengths.
 */
#include "reading/BoxText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "model/WordRanges.h"
#include "platform/Geometry.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

bool isLineEnding(char16_t unit) {
    return (unit >= 0x000A && unit <= 0x000D) || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

// The root locale keeps the result the same whatever the system language. The length can change,
// as "ß" becomes "SS", so positions have to be measured on the pieces, as tokenRanges does.
std::string uppercased(std::string_view text) {
    icu::UnicodeString units = Text::toUTF16(text);
    units.toUpper(icu::Locale::getRoot());
    return Text::toUTF8(units);
}

// A block's text in UTF-16 with the marks of each unit, cut into pieces from it.
struct MarkedText {
    icu::UnicodeString units;
    std::vector<Marks> marks;

    Marks at(std::int32_t unit) const {
        return unit >= 0 && static_cast<std::size_t>(unit) < marks.size() ? marks[static_cast<std::size_t>(unit)]
                                                                           : Marks();
    }
    std::string slice(std::int32_t start, std::int32_t end) const {
        return Text::toUTF8(units.tempSubStringBetween(start, end));
    }
    bool breaksLine(std::int32_t start, std::int32_t end) const {
        for (std::int32_t unit = start; unit < end && unit < units.length(); ++unit)
            if (isLineEnding(units.charAt(unit))) return true;
        return false;
    }
};

}  // namespace

BoxText::BoxText(const ReadingPlan& plan, IndexSpan tokens, Role role, std::int64_t labelLength,
                 std::optional<LabelStyle> labelStyle, const std::map<std::int64_t, std::string>& marks) {
    if (tokens.empty()) return;
    const auto tokenAt = [&](std::int64_t index) -> const ReadingPlan::Token& {
        return plan.tokens[static_cast<std::size_t>(index)];
    };
    // The first token decides the block; the ranges of the others are read against the same text,
    // so a span must not cross blocks.
    const Block& block = plan.document.blocks[static_cast<std::size_t>(tokenAt(tokens.lower).block)];
    const MarkedText text{Text::toUTF16(block.text()), unitMarks(block)};

    std::int64_t next = tokens.lower;
    if (labelStyle && tokenAt(tokens.lower).range.location == 0) {
        const Role labelRole = *labelStyle == LabelStyle::label ? Role(Role::Kind::label) : Role(Role::Kind::key);
        // A token belongs to the label if it starts before `labelLength`: in "Speed: fast" with 7,
        // the token at 0 does and the one at 7 does not.
        std::int64_t end = tokens.lower;
        while (end < tokens.upper && tokenAt(end).range.location < labelLength) ++end;
        for (std::int64_t index = tokens.lower; index < end; ++index) {
            std::string word = tokenAt(index).text;
            if (index + 1 == end && !word.empty() && (word.back() == ':' || word.back() == '.')) word.pop_back();
            if (*labelStyle == LabelStyle::label) word = uppercased(word);
            if (index > tokens.lower) pieces.emplace_back(" ", labelRole, Marks(), std::nullopt);
            pieces.emplace_back(std::move(word), labelRole, Marks(), index);
        }
        if (end > tokens.lower)
            pieces.emplace_back(*labelStyle == LabelStyle::label ? std::string(paragraphBreak) : " ", labelRole,
                                Marks(), std::nullopt);
        next = end;
    }

    for (std::int64_t index = next; index < tokens.upper; ++index) {
        const ReadingPlan::Token& token = tokenAt(index);
        if (index > next) {
            const ReadingPlan::Token& before = tokenAt(index - 1);
            if (token.range.location > before.range.end()) {
                // A run of white space becomes one piece: a line break if it holds one anywhere,
                // else a space. It takes the marks both neighbours share, so a mark on one word
                // does not spill over.
                const bool breaks = text.breaksLine(before.range.end(), token.range.location);
                pieces.emplace_back(std::string(breaks ? lineBreak : " "), role, before.marks & token.marks,
                                    std::nullopt);
            }
        }
        // One piece per stretch of equally marked units.
        for (std::int32_t start = token.range.location; start < token.range.end();) {
            const Marks stretchMarks = text.at(start);
            // At least one unit is taken, so the loop moves on. A five-unit word with its first
            // two units marked gives pieces of 2 and 3 units, both with the same index.
            std::int32_t end = start + 1;
            while (end < token.range.end() && text.at(end) == stretchMarks) ++end;
            pieces.emplace_back(text.slice(start, end), role, stretchMarks, index);
            start = end;
        }
        if (token.sentence && token.endsSentence) {
            const auto mark = marks.find(*token.sentence);
            if (mark != marks.end())
                pieces.emplace_back(markText(mark->second), Role::mark(markIsHeavy(mark->second)), Marks(),
                                    std::nullopt);
        }
    }
}

std::map<std::int64_t, Text::Range> BoxText::tokenRanges() const {
    std::map<std::int64_t, Text::Range> ranges;
    std::int32_t position = 0;
    for (const Piece& piece : pieces) {
        // Pieces without a token still move the position: "Fast", " ", "car" put the words at 0
        // and 5.
        const auto length = static_cast<std::int32_t>(Text::utf16Length(piece.text));
        if (piece.token) {
            const Text::Range range{position, length};
            const auto [found, added] = ranges.try_emplace(*piece.token, range);
            if (!added) found->second = united(found->second, range);
        }
        position += length;
    }
    return ranges;
}

std::string BoxText::markText(std::string_view label) {
    // The no-break space keeps the mark on the line of the word before it.
    return "\u00A0" + (label.empty() ? std::string("\u25CF") : std::string(label));
}

bool BoxText::markIsHeavy(std::string_view label) { return !label.empty() && label != "inference"; }

}  // namespace nivlet
