#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivlet {

// One HTTP/1.1 request as the local tool server reads it: one request per connection, a body
// sized by its Content-Length header (no chunked bodies, no keep-alive). Strings hold the
// bytes as received.
struct IncomingHTTPRequest {
    std::string method;  // the request line's first piece, as received
    std::string path;    // the request target before its first question mark
    std::string body;    // exactly Content-Length bytes
    std::optional<std::string> host;  // the first Host header's value, trimmed
    bool hasOrigin = false;           // an Origin header was sent

    // The path's pieces between slashes, empty pieces dropped ("//mcp//t/" gives "mcp", "t").
    std::vector<std::string_view> pathPieces() const;

    // A request head and body together are held whole, up to this many bytes.
    static constexpr std::size_t maxSize = 1'048'576;

    enum class Reading {
        incomplete,  // more bytes may complete it: keep reading
        complete,    // `request` is set
        refused,     // no reading can make it a request: close without reply
    };
    struct Parsed;

    // Reads the bytes received so far. The head ends at the first CR LF CR LF; a request line
    // of fewer than two pieces is never complete. The first Content-Length header whose value
    // is a decimal integer sets the body's length (0 without one); bytes past it are
    // ignored. A negative length, or one that cannot fit within `maxSize` with its head, is
    // refused. An Origin header counts with any value, an empty one included.
    static Parsed parse(std::string_view received);
};

struct IncomingHTTPRequest::Parsed {
    Reading reading = Reading::incomplete;
    // Once the head is read, also while its body is on its way: the method, path, Host and
    // Origin; the body only when complete.
    std::optional<IncomingHTTPRequest> request;
    // While incomplete after a whole head: the bytes head and body will take.
    std::optional<std::size_t> size;
};

}  // namespace nivlet
