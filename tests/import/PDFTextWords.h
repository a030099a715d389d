#pragma once

// The words of imported PDF text and of pdftotext's text of the same file, split alike, for the
// tests that hold an import against pdftotext.

#include <string>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "model/Block.h"

namespace nivlet::test {

// Words: runs of two or more letters after compatibility folding, so digits, hyphens and
// punctuation split words and ligatures read as their letters.
inline std::vector<std::string> pdfWords(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    icu::UnicodeString folded = fold->normalize(icu::UnicodeString::fromUTF8(text), status);
    std::vector<std::string> words;
    icu::UnicodeString word;
    int letters = 0;
    auto flush = [&] {
        if (letters >= 2) {
            std::string utf8;
            words.push_back(word.toUTF8String(utf8));
        }
        word.remove();
        letters = 0;
    };
    for (std::int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        i += U16_LENGTH(c);
        if (u_isalpha(c) || (letters > 0 && (U_GET_GC_MASK(c) & U_GC_M_MASK))) {
            word.append(c);
            letters += u_isalpha(c) ? 1 : 0;
        } else {
            flush();
        }
    }
    flush();
    return words;
}

// The text the library's search sees of the blocks: tables by their cells, images by their
// descriptions, everything else by its text.
inline std::string searchableText(const std::vector<Block>& blocks) {
    std::string out;
    for (const Block& block : blocks) {
        if (const auto* table = block.kind.as<Block::Kind::Table>()) {
            for (const auto& row : table->rows)
                for (const std::string& cell : row) out += cell + "\n";
        } else if (const auto* image = block.kind.as<Block::Kind::Image>()) {
            out += image->alt + "\n";
        } else {
            out += block.text() + "\n";
        }
    }
    return out;
}

}  // namespace nivlet::test
