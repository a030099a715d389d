#include "platform/FloatText.h"

#include <charconv>

namespace nivlet {

std::optional<double> floatFromText(std::string_view text) {
    // from_chars takes a minus sign but not a plus sign; one plus sign is allowed here, never two signs.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace nivlet
