#include "margin/PassageAnswer.h"

#include <algorithm>
#include <charconv>

namespace nivlet {

std::optional<PassageHit> PassageAnswer::passage(std::string_view linkedBy, std::string_view scheme) const {
    if (linkedBy.size() <= scheme.size() || linkedBy.substr(0, scheme.size()) != scheme ||
        linkedBy[scheme.size()] != ':')
        return std::nullopt;
    const std::string_view digits = linkedBy.substr(scheme.size() + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (number < 1 || number > passages.size()) return std::nullopt;
    return passages[number - 1];
}

}  // namespace nivlet
