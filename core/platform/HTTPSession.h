#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Error.h"

namespace nivlet {

// A request that did not get an answer: the transport failed. The codes are those a caller
// tells apart (time-outs, lost or missing networks, hosts that cannot be found or reached).
class URLError : public Error {
public:
    enum class Code {
        timedOut,
        networkConnectionLost,
        notConnectedToInternet,
        cannotConnectToHost,
        cannotFindHost,
        dnsLookupFailed,
        secureConnectionFailed,
        unsupportedURL,
        badServerResponse,
        dataLengthExceedsMaximum,
        unknown,
    };

    URLError(Code code, std::string description) : Error(std::move(description)), code_(code) {}
    Code code() const noexcept { return code_; }
    // "timedOut", "cannotFindHost", ...
    static std::string_view name(Code code);

private:
    Code code_;
};

struct OutgoingHTTPRequest {
    std::string url;
    std::string method = "POST";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Seconds the transfer may stand without a byte moving (connecting included), as the
    // time-out interval of Apple's URL requests.
    double timeout = 60;
    // Seconds the whole exchange may last, however steadily bytes move; none when infinite.
    double deadline = std::numeric_limits<double>::infinity();
    // The most bytes the response's body may hold; a longer one ends the transfer and fails
    // with `dataLengthExceedsMaximum`.
    std::size_t maxBody = SIZE_MAX;
};

struct HTTPResponse {
    long status = 0;
    // Header names in lower case; the last of repeated headers wins.
    std::map<std::string, std::string> headers;
    // Empty when the body went to a receiver instead.
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

// One client of HTTP(S) over libcurl, shared between threads: connections, name look-ups
// and TLS sessions are reused across requests. Redirects are never followed (a request's
// headers, credentials among them, must not travel to another address) and only http and
// https are spoken.
class HTTPSession {
public:
    HTTPSession();
    ~HTTPSession();
    HTTPSession(const HTTPSession&) = delete;
    HTTPSession& operator=(const HTTPSession&) = delete;

    // The session every engine uses unless it is given its own.
    static std::shared_ptr<HTTPSession> shared();

    // Sends `request` and waits for the whole answer. With `receive`, body bytes go to it as
    // they arrive (the response's `body` stays empty) once the status is known; an
    // exception it throws ends the transfer and is rethrown.
    // Throws `URLError` when the transport fails (`timedOut` when the idle time-out or the
    // deadline passed, `dataLengthExceedsMaximum` for a body past `maxBody`) and `Cancelled`
    // when `stop` is requested.
    HTTPResponse send(const OutgoingHTTPRequest& request, std::stop_token stop = {},
                      const std::function<void(const HTTPResponse& head, std::string_view bytes)>& receive = {});

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
};

}  // namespace nivlet
