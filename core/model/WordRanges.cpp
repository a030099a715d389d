#include "model/WordRanges.h"

#include <memory>
#include <optional>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace nivlet {

namespace {

bool marked(const std::vector<Marks>& marks, std::size_t i) {
    return i < marks.size() && marks[i].contains(Marks::code);
}

bool isSeparator(char16_t u) {
    if (u < 0x80) return u == 0x20 || (u >= 0x09 && u <= 0x0D);
    if (U16_IS_SURROGATE(u)) return false;
    return Text::isWhitespaceOrNewline(u);
}

// Scripts written without spaces between words.
bool needsDictionary(char16_t u) {
    return (u >= 0x0E00 && u <= 0x0EFF) || (u >= 0x1000 && u <= 0x109F) || (u >= 0x1780 && u <= 0x17FF) ||
           (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF66 && u <= 0xFF9F);
}

}  // namespace

std::vector<Text::Range> wordRanges(std::u16string_view text, const std::vector<Marks>& marks) {
    std::vector<Text::Range> out;
    std::optional<Text::WordTokenizer> tokenizer;  // made once, for the first chunk that needs it
    const auto n = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < n) {
        if (isSeparator(text[i]) && !marked(marks, i)) {
            ++i;
            continue;
        }
        const std::int32_t s = i;
        bool split = false;
        while (i < n && !(isSeparator(text[i]) && !marked(marks, i))) {
            split = split || needsDictionary(text[i]);
            ++i;
        }
        if (!split) {
            out.push_back({s, i - s});
            continue;
        }
        if (!tokenizer) tokenizer.emplace();
        const auto tokens = tokenizer->tokens(text.data() + s, i - s);
        std::vector<std::int32_t> bounds{s};
        std::int32_t prevEnd = 0;
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            std::int32_t b = s + tokens[k].location;
            if (k > 0) {
                if (prevEnd < b) {
                    while (b > prevEnd && !U16_IS_SURROGATE(text[b - 1]) && Text::isOpening(text[b - 1])) --b;
                }
                // A boundary never falls inside inline code.
                if (b > bounds.back() && !(marked(marks, b) && marked(marks, b - 1))) bounds.push_back(b);
            }
            prevEnd = s + tokens[k].end();
        }
        for (std::size_t k = 0; k < bounds.size(); ++k) {
            const std::int32_t end = k + 1 < bounds.size() ? bounds[k + 1] : i;
            out.push_back({bounds[k], end - bounds[k]});
        }
    }
    return out;
}

std::vector<Text::Range> wordRanges(std::string_view text, const std::vector<Marks>& marks) {
    const icu::UnicodeString units = Text::toUTF16(text);
    return wordRanges(std::u16string_view(units.getBuffer(), static_cast<std::size_t>(units.length())), marks);
}

std::vector<Marks> unitMarks(const Block& block) {
    std::vector<Marks> out;
    for (const nivlet::Run& run : block.runs) {
        const std::size_t length = Text::utf16Length(run.text);
        out.insert(out.end(), length, run.marks);
    }
    return out;
}

bool hasWordCharacter(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && Text::isWordCharacter(c)) return true;
    }
    return false;
}

std::vector<Text::Range> Block::wordRanges() const {
    return nivlet::wordRanges(text(), unitMarks(*this));
}

}  // namespace nivlet
