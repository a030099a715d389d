/*
 * Turns the bytes received so far into a request and tells the caller whether to read on, go ahead
 * or close. No state is kept between calls: each starts again at the first byte, so it needs the
 * whole buffer and not just the newest bytes. The head is cut into lines, the headers fill in the
 * request, and the body's length then decides the outcome.
 */
#include "platform/IncomingHTTPRequest.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace nivlet {

namespace {

std::string_view trimmedSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// `lower` has to be in lower case already: only `a` is folded, and only its ASCII letters.
bool sameLetters(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Pieces of `text` between separators, empty pieces dropped.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // After a separator at the very end `start` equals the size, where substr still gives an empty
    // piece, which is dropped.
    while (start <= text.size()) {
        const auto end = text.find(separator, start);
        const auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) out.push_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

// A decimal integer with an optional sign, nothing else; none when it does not fit 64 bits.
std::optional<std::int64_t> decimalNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Only one sign is taken off: "+-5" is "-5" by now and is refused, as is a sign without
    // digits.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Keeps the magnitude within int64, so the negation below cannot overflow.
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    const auto signedValue = static_cast<std::int64_t>(value);
    return negative ? -signedValue : signedValue;
}

}  // namespace

// The pieces point into `path` and last only while it stays unchanged.
std::vector<std::string_view> IncomingHTTPRequest::pathPieces() const { return pieces(path, '/'); }

IncomingHTTPRequest::Parsed IncomingHTTPRequest::parse(std::string_view received) {
    const auto headEnd = received.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return {};
    const std::string_view head = received.substr(0, headEnd);

    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
    const std::vector<std::string_view> requestLine = pieces(lines.front(), ' ');
    if (requestLine.size() < 2) return {};

    IncomingHTTPRequest request;
    std::optional<std::int64_t> length;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto colon = lines[i].find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        const std::string_view name = trimmedSpaces(lines[i].substr(0, colon));
        // An Origin header counts whatever follows its colon, nothing included.
        if (sameLetters(name, "origin")) {
            request.hasOrigin = true;
            continue;
        }
        // A Host header with nothing after its colon is passed over, leaving a later one to count;
        // one followed by a lone space counts, with an empty value.
        if (colon + 1 == lines[i].size()) continue;
        const std::string_view value = trimmedSpaces(lines[i].substr(colon + 1));
        if (sameLetters(name, "content-length")) {
            // A value that is no number leaves `length` unset: "abc" and then "5" gives 5.
            if (!length) length = decimalNumber(value);
        } else if (sameLetters(name, "host")) {
            if (!request.host) request.host = std::string(value);
        }
    }
    const std::int64_t size = length.value_or(0);
    const std::size_t bodyStart = headEnd + 4;
    // `bodyStart` is compared first so that the subtraction cannot wrap. With `bodyStart` at 100,
    // the body may take up to 1,048,476 bytes.
    if (size < 0 || bodyStart > maxSize || static_cast<std::uint64_t>(size) > maxSize - bodyStart)
        return {Reading::refused, std::nullopt, std::nullopt};

    request.method = std::string(requestLine[0]);
    const std::vector<std::string_view> target = pieces(requestLine[1], '?');
    request.path = target.empty() ? std::string() : std::string(target.front());
    // `received` reaches at least to `bodyStart` here, so the difference cannot wrap. With
    // `bodyStart` at 100 and a length of 20, the size reported is 120.
    if (received.size() - bodyStart < static_cast<std::size_t>(size))
        return {Reading::incomplete, std::move(request), bodyStart + static_cast<std::size_t>(size)};
    request.body = std::string(received.substr(bodyStart, static_cast<std::size_t>(size)));
    return {Reading::complete, std::move(request), std::nullopt};
}

}  // namespace nivlet
