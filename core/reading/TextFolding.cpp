/*
 * Reduces text to a form in which case and accents no longer matter, and classifies single code
 * points. Non-ASCII text goes from UTF-8 to UTF-16, through ICU's decomposition, mark removal,
 * case folding and composition, and back to UTF-8.
 */
#include "reading/TextFolding.h"

#include <stdexcept>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/Text.h"

namespace nivlet {
namespace {

// ICU owns the instance it hands out, so the reference must never be deleted.
const icu::Normalizer2& normalizer(const icu::Normalizer2* (*instance)(UErrorCode&)) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* found = instance(status);
    if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation data is missing");
    return *found;
}

}  // namespace

std::string foldedText(std::string_view text) {
    if (Text::isASCII(text)) return Text::lowercased(text);
    static const icu::Normalizer2& nfd = normalizer(&icu::Normalizer2::getNFDInstance);
    static const icu::Normalizer2& nfc = normalizer(&icu::Normalizer2::getNFCInstance);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfd.normalize(Text::toUTF16(text), status);
    // Without a decomposition the marks can't be separated, so the text keeps its accents and is
    // only lower-cased.
    if (U_FAILURE(status)) return Text::lowercased(text);
    icu::UnicodeString kept;
    // Steps by whole code points: one outside the basic plane takes two UTF-16 units, so adding 1
    // would land inside a pair.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i += U16_LENGTH(c);
    }
    kept.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString composed = nfc.normalize(kept, status);
    return Text::toUTF8(U_SUCCESS(status) ? composed : kept);
}

bool isAlphanumeric(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0; }

}  // namespace nivlet
