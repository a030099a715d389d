/*
 * Turns typed text into a full-text query. `matchText` shortens the text, has `normalized` clean
 * it, and writes each usable term from `terms` as a quoted string. `terms` walks the text by
 * user-perceived characters with one buffer and a phrase flag, and `finish` empties that buffer
 * into the list at each boundary. No state is kept between calls.
 */
#include "library/LibrarySearch.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "model/WordRanges.h"
#include "platform/Text.h"

namespace nivlet::LibrarySearch {

namespace {

// Expects a whole character cluster: a quotation mark carrying a combining accent has length 2 and
// counts as ordinary text.
bool isQuotationMark(const icu::UnicodeString& character) {
    if (character.length() != 1) return false;
    switch (character.charAt(0)) {
        case 0x0022: case 0x201C: case 0x201D: case 0x201E: case 0x00AB: case 0x00BB: return true;
        default: return false;
    }
}

// White space and line breaks as trimmed from a term's ends.
bool isSpaceOrNewline(UChar32 c) {
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR ||
           (c >= 0x09 && c <= 0x0D) || c == 0x85;
}

// Trims and emits the buffer, then clears it even if nothing was left, so `""` or a run of spaces
// yields no term.
void finish(icu::UnicodeString& buffer, bool isPhrase, std::vector<Term>& out) {
    int32_t start = 0, end = buffer.length();
    while (start < end && isSpaceOrNewline(buffer.char32At(start))) start = buffer.moveIndex32(start, 1);
    while (end > start) {
        // Steps back by code point, so a surrogate pair is never split.
        const int32_t before = buffer.moveIndex32(end, -1);
        if (!isSpaceOrNewline(buffer.char32At(before))) break;
        end = before;
    }
    if (end > start) out.push_back(Term{Text::toUTF8(buffer.tempSubStringBetween(start, end)), isPhrase});
    buffer.remove();
}

}  // namespace

std::string normalized(std::string_view text) {
    icu::UnicodeString units = Text::toUTF16(text);
    for (int32_t i = 0; i < units.length(); ++i) {
        // Control characters are all single UTF-16 units.
        if (u_charType(units.charAt(i)) == U_CONTROL_CHAR) units.setCharAt(i, u' ');
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without the normaliser the text is still returned, with its control characters replaced.
    if (U_FAILURE(status)) return Text::toUTF8(units);
    icu::UnicodeString composed = nfc->normalize(units, status);
    return Text::toUTF8(U_SUCCESS(status) ? composed : units);
}

std::vector<Term> terms(std::string_view text) {
    std::vector<Term> out;
    const icu::UnicodeString units = Text::toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return out;
    characters->setText(units);
    icu::UnicodeString buffer;
    bool inPhrase = false;
    for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
         start = end, end = characters->next()) {
        const icu::UnicodeString character = units.tempSubStringBetween(start, end);
        if (isQuotationMark(character)) {
            finish(buffer, inPhrase, out);
            // Marks need not match: a curly one may close what a straight one opened.
            inPhrase = !inPhrase;
        } else if (!inPhrase && u_hasBinaryProperty(character.char32At(0), UCHAR_WHITE_SPACE)) {
            finish(buffer, false, out);
        } else {
            buffer.append(character);
        }
    }
    finish(buffer, inPhrase, out);
    return out;
}

std::optional<std::string> matchText(std::string_view text) {
    // Like a search box, only the start of a very long text is read: beyond a few hundred
    // terms a query only costs time, and the full-text index would hold the library for it.
    if (text.size() > maxTextBytes) {
        // The cut must not split a UTF-8 character: if a three-byte one starts at byte 16383,
        // `end` moves back from 16384 to 16383.
        std::size_t end = maxTextBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    std::string expression;
    std::size_t kept = 0;
    // For example, `red "blue sky"` becomes `"red"* "blue sky"`; FTS5 reads the space between
    // strings as AND.
    for (const auto& term : terms(normalized(text))) {
        // Skipped before counting, so stray punctuation uses up none of `maxTerms`.
        if (!hasWordCharacter(term.text)) continue;
        if (++kept > maxTerms) break;
        if (!expression.empty()) expression += ' ';
        expression += '"';
        for (char c : term.text) {
            expression += c;
            // FTS5 escapes a quote inside a string by doubling it; an accented quotation mark can
            // bring one this far.
            if (c == '"') expression += '"';
        }
        expression += '"';
        if (!term.isPhrase) expression += '*';
    }
    if (expression.empty()) return std::nullopt;
    return expression;
}

}  // namespace nivlet::LibrarySearch
