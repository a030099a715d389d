#include "platform/NumberText.h"

#include <memory>

#include <unicode/numfmt.h>

#include "platform/Text.h"

namespace nivlet {

std::string groupedNumber(std::int64_t number) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format) return std::to_string(number);
    icu::UnicodeString out;
    format->format(static_cast<int64_t>(number), out);
    return Text::toUTF8(out);
}

}  // namespace nivlet
