#include "platform/CollationSearch.h"

#include <algorithm>
#include <stdexcept>

#include <unicode/ucol.h>
#include <unicode/usearch.h>

namespace nivlet {

namespace {

// Primary strength compares base letters only: case and accents do not count.
const UCollator* primaryCollator() {
    static UCollator* const made = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* collator = ucol_open("", &status);
        if (U_FAILURE(status)) throw std::runtime_error("no root collator");
        ucol_setStrength(collator, UCOL_PRIMARY);
        return collator;
    }();
    return made;
}

}  // namespace

CollationSearch::CollationSearch(std::u16string_view pattern) : pattern_(pattern) {
    if (pattern_.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    // Opening needs some text; every search sets its own.
    const auto length = static_cast<std::int32_t>(pattern_.size());
    search_ = usearch_openFromCollator(pattern_.data(), length, pattern_.data(), length, primaryCollator(), nullptr,
                                       &status);
    if (U_SUCCESS(status)) usearch_setAttribute(search_, USEARCH_OVERLAP, USEARCH_ON, &status);
    if (U_FAILURE(status) && search_) {
        usearch_close(search_);
        search_ = nullptr;
    }
}

CollationSearch::~CollationSearch() {
    if (search_) usearch_close(search_);
}

std::optional<Text::Range> CollationSearch::find(std::u16string_view text, std::int32_t from, std::int32_t to,
                                                 const std::function<bool(Text::Range)>& take) {
    from = std::max<std::int32_t>(from, 0);
    to = std::min<std::int32_t>(to, static_cast<std::int32_t>(text.size()));
    if (!search_ || from >= to) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    usearch_setText(search_, text.data() + from, to - from, &status);
    for (std::int32_t at = usearch_first(search_, &status); U_SUCCESS(status) && at != USEARCH_DONE;
         at = usearch_next(search_, &status)) {
        const Text::Range match{from + at, usearch_getMatchedLength(search_)};
        if (match.length <= 0) break;
        if (take(match)) return match;
    }
    return std::nullopt;
}

}  // namespace nivlet
