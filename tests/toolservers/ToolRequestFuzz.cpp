// libFuzzer target of what the library's tool server reads from any local process: the bytes
// of a request (whole and as they arrive in pieces) and, for a complete one, the JSON-RPC body
// handled by the session protocol.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "toolservers/LibraryToolProtocol.h"
#include "platform/IncomingHTTPRequest.h"

namespace {

struct Tools : nivlet::LibraryToolProtocol::Served {
    std::vector<nivlet::LibraryToolProtocol::Tool> tools() override {
        return {{"search", "Finds.", nivlet::json{{"type", "object"}}}};
    }
    nivlet::LibraryToolProtocol::Outcome call(const std::string& name, const nivlet::json& arguments) override {
        return {name + arguments.dump(), name.empty()};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The server parses again after every read: every prefix must be read without fault.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 7) nivlet::IncomingHTTPRequest::parse(bytes.substr(0, cut));
    const nivlet::IncomingHTTPRequest::Parsed parsed = nivlet::IncomingHTTPRequest::parse(bytes);
    Tools tools;
    if (parsed.request) nivlet::LibraryToolProtocol::handle(parsed.request->body, tools);
    nivlet::LibraryToolProtocol::handle(bytes, tools);
    return 0;
}
