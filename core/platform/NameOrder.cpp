#include "platform/NameOrder.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <unicode/coll.h>
#include <unicode/locid.h>

namespace nivlet::Text {

namespace {

struct LocaleCollator {
    std::string locale;
    std::unique_ptr<icu::Collator> collator;
};

// The "C" and "POSIX" locales collate by code point (every capital before every small
// letter); names are then ordered by the root collation, which ignores case as a file browser does.
const icu::Locale& collationLocale(const icu::Locale& locale) {
    return std::string_view(locale.getVariant()) == "POSIX" ? icu::Locale::getRoot() : locale;
}

icu::Collator& nameCollator() {
    thread_local LocaleCollator made;
    const icu::Locale& locale = icu::Locale::getDefault();
    if (!made.collator || made.locale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(collationLocale(locale), status));
        if (U_FAILURE(status) || !collator) throw std::runtime_error("no collator for the locale");
        collator->setStrength(icu::Collator::TERTIARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        if (U_FAILURE(status)) throw std::runtime_error("the collator does not compare numbers");
        made = LocaleCollator{locale.getName(), std::move(collator)};
    }
    return *made.collator;
}

}  // namespace

int compareNames(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        nameCollator().compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                   icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    if (U_FAILURE(status)) return a.compare(b);
    return result;
}

}  // namespace nivlet::Text
