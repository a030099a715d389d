/*
 * Sends one HTTP request at a time per call through libcurl and returns the response or throws.
 * Calls on one session share look-ups, TLS sessions and connections through a curl share handle,
 * while each has its own easy handle. During the blocking transfer libcurl calls back into
 * functions that fill a Transfer on the caller's stack, stop at the size limit or notice
 * cancellation. Those callbacks only record why they stopped; `send` turns the record into an
 * exception once libcurl has returned.
 */
#include "platform/HTTPSession.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>

#include "platform/Text.h"

namespace nivlet {

// A code without a case here reads as "unknown", so a new code needs its own line.
std::string_view URLError::name(Code code) {
    switch (code) {
        case Code::timedOut: return "timedOut";
        case Code::networkConnectionLost: return "networkConnectionLost";
        case Code::notConnectedToInternet: return "notConnectedToInternet";
        case Code::cannotConnectToHost: return "cannotConnectToHost";
        case Code::cannotFindHost: return "cannotFindHost";
        case Code::dnsLookupFailed: return "dnsLookupFailed";
        case Code::secureConnectionFailed: return "secureConnectionFailed";
        case Code::unsupportedURL: return "unsupportedURL";
        case Code::badServerResponse: return "badServerResponse";
        case Code::dataLengthExceedsMaximum: return "dataLengthExceedsMaximum";
        case Code::unknown: return "unknown";
    }
    return "unknown";
}

// onHeader stores names in lower case, so lowering `name` makes the look-up ignore case.
std::optional<std::string> HTTPResponse::header(std::string_view name) const {
    auto found = headers.find(Text::lowercased(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

// Connections, look-ups and TLS sessions shared by the session's transfers. libcurl asks
// for a lock per kind of shared data; one mutex per kind keeps transfers apart.
struct HTTPSession::Shared {
    CURLSH* handle = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

namespace {

// A local static is initialized once, and threads arriving meanwhile wait for it, so several
// sessions may call this.
void globalInit() {
    static const bool ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)ready;
}

void lockShared(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}
void unlockShared(CURL*, curl_lock_data data, void* user) {
    static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}

// The state of one `send`, handed to the callbacks as their user pointer. They run inside
// curl_easy_perform on the same thread, so it needs no lock.
struct Transfer {
    const std::function<void(const HTTPResponse&, std::string_view)>* receive = nullptr;
    HTTPResponse response;
    CURL* easy = nullptr;
    std::stop_token stop;
    std::exception_ptr failure;
    bool statusRead = false;
    std::size_t maxBody = SIZE_MAX;
    std::size_t received = 0;
    bool tooLarge = false;
};

std::string trimmedLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return std::string(text);
}

// Called by libcurl once for each header line. "Content-Type: text/html" is split at its first
// colon and stored as "content-type" with "text/html". A repeated name keeps only its last value,
// and the blank line closing the headers has no colon and is passed over. Returning less than the
// full length would fail the transfer.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer.response.headers.clear();  // a new response (after a 100 Continue) starts afresh
        return size * count;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        transfer.response.headers[Text::lowercased(trimmedLine(line.substr(0, colon)))] =
            trimmedLine(line.substr(colon + 1));
    return size * count;
}

// Counts each piece before passing it on, which also bounds bodies without a declared length. With
// a limit of 10, pieces of 6 and 5 bytes reach 11: the second is refused, though a receiver has
// already had the first. When there is a receiver, `response.body` stays empty.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::string_view bytes(data, size * count);
    transfer.received += bytes.size();
    if (transfer.received > transfer.maxBody) {
        transfer.tooLarge = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!transfer.receive || !*transfer.receive) {
        transfer.response.body.append(bytes);
        return bytes.size();
    }
    // The status is otherwise filled in only after the transfer, but a receiver needs it with the
    // first piece.
    if (!transfer.statusRead) {
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.response.status);
        transfer.statusRead = true;
    }
    try {
        (*transfer.receive)(transfer.response, bytes);
    } catch (...) {
        // An exception must not unwind through libcurl's C frames, so it is kept here and `send`
        // throws it again.
        transfer.failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes.size();
}

// A result other than 0 makes libcurl abort with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// Prefers the text libcurl wrote for this transfer and falls back on its general text for the code
// when that is empty.
URLError urlError(CURLcode code, long osErrno, const char* detail) {
    using Code = URLError::Code;
    std::string description = detail && *detail ? detail : curl_easy_strerror(code);
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return {Code::timedOut, "The request timed out."};
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return {Code::cannotFindHost, description};
        case CURLE_COULDNT_CONNECT:
            // A failed connection counts as being offline only when the system reported the
            // network itself unreachable.
            return {osErrno == ENETUNREACH ? Code::notConnectedToInternet : Code::cannotConnectToHost, description};
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return {Code::networkConnectionLost, description};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: return {Code::secureConnectionFailed, description};
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return {Code::unsupportedURL, description};
        case CURLE_WEIRD_SERVER_REPLY: return {Code::badServerResponse, description};
        default: return {Code::unknown, description};
    }
}

}  // namespace

HTTPSession::HTTPSession() : shared_(std::make_unique<Shared>()) {
    globalInit();
    shared_->handle = curl_share_init();
    curl_share_setopt(shared_->handle, CURLSHOPT_LOCKFUNC, lockShared);
    curl_share_setopt(shared_->handle, CURLSHOPT_UNLOCKFUNC, unlockShared);
    // The lock functions cast this pointer back to the array of mutexes, so its type must stay in
    // step with theirs.
    curl_share_setopt(shared_->handle, CURLSHOPT_USERDATA, &shared_->locks);
    curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(shared_->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
}

// Cleaning up the handle can still take the locks, so it happens here, before `shared_` is
// destroyed. No transfer may be using the session by then.
HTTPSession::~HTTPSession() { curl_share_cleanup(shared_->handle); }

std::shared_ptr<HTTPSession> HTTPSession::shared() {
    static const std::shared_ptr<HTTPSession> session = std::make_shared<HTTPSession>();
    return session;
}

// Any HTTP status, 404 included, is a normal result; exceptions mean that no complete response
// came or that the call was cancelled.
HTTPResponse HTTPSession::send(const OutgoingHTTPRequest& request, std::stop_token stop,
                               const std::function<void(const HTTPResponse&, std::string_view)>& receive) {
    if (stop.stop_requested()) throw Cancelled();
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) throw URLError(URLError::Code::unknown, "The request could not be made.");

    Transfer transfer;
    transfer.receive = &receive;
    transfer.easy = easy.get();
    transfer.stop = stop;
    transfer.maxBody = request.maxBody;

    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    const auto addHeader = [&](const std::string& line) {
        // On failure the append returns null and leaves the old list alone, still owned by
        // `headers`. On success it returns the list's head, often the pointer already held, so
        // ownership is released first; otherwise `reset` would free the list it is about to keep.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (!grown) throw URLError(URLError::Code::unknown, "The request could not be made.");
        (void)headers.release();
        headers.reset(grown);
    };
    for (const auto& [name, value] : request.headers) addHeader(name + ": " + value);
    // libcurl would otherwise add "Expect: 100-continue" to large bodies and wait for it.
    addHeader("Expect:");

    // Rounded up to whole seconds, so 2.3 gives 3. The minimum is 1 because libcurl reads 0 as its
    // default connect timeout and as no idle limit.
    const long idleSeconds = std::isfinite(request.timeout) && request.timeout >= 1
                                 ? static_cast<long>(std::ceil(request.timeout))
                                 : 1;
    std::array<char, CURL_ERROR_SIZE> detail{};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed; the caller receives the 3xx response with its Location header.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SHARE, shared_->handle);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method == "POST") {
        // libcurl does not copy these bytes, so the request has to stay unchanged until the
        // transfer ends. Only POST sends a body.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, idleSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    // A body that keeps trickling in never trips the idle limit: the deadline bounds it.
    const bool hasDeadline = std::isfinite(request.deadline) && request.deadline >= 0;
    if (hasDeadline)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, std::lround(request.deadline * 1000)));
    // A declared length past the limit ends the transfer before the body starts.
    if (request.maxBody < static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max()))
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBody));
    // The limits above give libcurl 0 a special meaning, hence the 1 ms minimum for a deadline:
    // 2.5 s becomes 2500 ms and 0 becomes 1.
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress function only while this is off, and cancellation depends on
    // those calls.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail.data());

    const CURLcode result = curl_easy_perform(handle);
    // A receiver's own exception comes first, since libcurl reports it merely as a write error.
    // Cancellation comes next and wins even over a transfer that has just finished.
    if (transfer.failure) std::rethrow_exception(transfer.failure);
    if (result == CURLE_ABORTED_BY_CALLBACK || stop.stop_requested()) throw Cancelled();
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw URLError(URLError::Code::dataLengthExceedsMaximum,
                       "The response was larger than " + std::to_string(request.maxBody) + " bytes.");
    if (result == CURLE_OPERATION_TIMEDOUT && hasDeadline) {
        curl_off_t elapsed = 0;
        curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &elapsed);
        // Both time limits end in the same curl code, so the elapsed microseconds tell them apart,
        // with 1 ms of slack: for a 30 s deadline, 29,999,000 or more counts as the deadline.
        if (static_cast<double>(elapsed) >= request.deadline * 1e6 - 1e3)
            throw URLError(URLError::Code::timedOut, "The request ran past its deadline.");
    }
    if (result != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osErrno);
        throw urlError(result, osErrno, detail.data());
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    // The response is a member of a local, which a plain return would copy.
    return std::move(transfer.response);
}

}  // namespace nivlet
