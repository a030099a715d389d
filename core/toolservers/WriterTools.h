#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backends/ModelRequest.h"
#include "library/PassageRecords.h"
#include "model/BlockProposal.h"
#include "model/Document.h"

namespace nivlet {

// A session of the library's tool server as a writer uses it for one model call: set up,
// registered so the back-end can reach it, read once the reply has come, and unregistered.
// Implementations guard their own state: the server's request handlers use the session while
// the call runs.
class WriterTools {
public:
    virtual ~WriterTools() = default;

    // Starts the passage ledger with the prompt's passages, so that its "p1", "p2", … are the
    // prompt's numbers and passages the tools show are numbered after them.
    virtual void seed(const std::vector<PassageHit>& passages) = 0;
    // The whole ledger, in number order.
    virtual std::vector<PassageHit> passages() const = 0;
    virtual bool hasFolders() const = 0;

    virtual void setCallLimit(std::int64_t limit) = 0;
    // Gives the session a fresh budget for another attempt at the same request: the calls made
    // so far no longer count against its limit.
    virtual void renewCalls() = 0;
    // Opens the update of `document` asked by the reader: from now on the edit tools are offered.
    virtual void edit(const Document& document, const std::string& asked) = 0;
    virtual std::vector<BlockProposal> proposals() const = 0;

    // Registers the session with the shared tool server and returns its endpoint.
    virtual ToolEndpoint registered() = 0;
    // Never throws: it runs on every way out of a call.
    virtual void unregister(const ToolEndpoint& endpoint) noexcept = 0;
};

// The registration of a session for one call; unregisters on every way out of the scope that
// holds it: a reply, a failed call, a failed check, a cancellation.
class ToolRegistration {
public:
    explicit ToolRegistration(WriterTools& tools) : tools_(tools), endpoint_(tools.registered()) {}
    ~ToolRegistration() { tools_.unregister(endpoint_); }
    ToolRegistration(const ToolRegistration&) = delete;
    ToolRegistration& operator=(const ToolRegistration&) = delete;

    const ToolEndpoint& endpoint() const { return endpoint_; }

private:
    WriterTools& tools_;
    ToolEndpoint endpoint_;
};

}  // namespace nivlet
