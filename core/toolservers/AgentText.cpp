#include "toolservers/AgentText.h"

#include <cmath>
#include <ctime>

#include "citations/SecretScan.h"

namespace nivlet::AgentLibrary {

std::string shown(std::string_view text) {
    return SecretScan::kinds(text).empty() ? std::string(text) : std::string(withheld);
}

std::string isoDate(Date date) {
    const double unix = unixFromDate(date);
    // Beyond what time_t holds (or not a number), the reference date stands in.
    const bool representable = std::isfinite(unix) && std::fabs(unix) < 1e15;
    const auto seconds = static_cast<std::time_t>(representable ? std::floor(unix) : unixEpochToReferenceDate);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

std::string written(const json& reply) {
    try {
        return reply.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception&) {
        return "{}";
    }
}

}  // namespace nivlet::AgentLibrary
