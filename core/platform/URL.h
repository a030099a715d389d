#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nivlet::URL {

// Whether `text` reads as a URL. Like Foundation's URL reader this accepts almost any text,
// percent-encoding what a URL cannot hold; it refuses the empty string, a scheme that is
// empty or badly formed, and an authority with an unbalanced "[" host.
bool isValid(std::string_view text);

// The scheme (before the first ":"), lower-cased, when the text starts with a well-formed one.
std::optional<std::string> scheme(std::string_view text);

// The path of the URL: after the scheme and authority, before "?" or "#", percent-decoded.
std::string path(std::string_view text);

// `text` with every percent escape decoded; nothing when a "%" is not followed by two
// hexadecimal digits or the result is not UTF-8.
std::optional<std::string> removingPercentEncoding(std::string_view text);

// The text after the last "." of the path's last component; empty when there is none.
std::string pathExtension(std::string_view text);

}  // namespace nivlet::URL
