#include "toolservers/LibraryWriterTools.h"

#include "toolservers/LibraryToolServer.h"
#include "toolservers/LibraryToolSession.h"

namespace nivlet {

LibraryWriterTools::LibraryWriterTools(std::shared_ptr<LibraryToolSession> session)
    : LibraryWriterTools(std::move(session), LibraryToolServer::shared()) {}

LibraryWriterTools::LibraryWriterTools(std::shared_ptr<LibraryToolSession> session, LibraryToolServer& server)
    : session_(std::move(session)), server_(server) {}

void LibraryWriterTools::seed(const std::vector<PassageHit>& passages) { session_->seed(passages); }

std::vector<PassageHit> LibraryWriterTools::passages() const { return session_->passages(); }

bool LibraryWriterTools::hasFolders() const { return session_->hasFolders(); }

// The session reads its limit when calls come, and none come before it is registered.
void LibraryWriterTools::setCallLimit(std::int64_t limit) { session_->callLimit = limit; }

void LibraryWriterTools::renewCalls() { session_->renewCalls(); }

void LibraryWriterTools::edit(const Document& document, const std::string& asked) { session_->edit(document, asked); }

std::vector<BlockProposal> LibraryWriterTools::proposals() const { return session_->proposals(); }

ToolEndpoint LibraryWriterTools::registered() { return server_.registerSession(session_); }

void LibraryWriterTools::unregister(const ToolEndpoint& endpoint) noexcept {
    try {
        server_.unregister(endpoint);
    } catch (...) {
        // Only a lock the system refuses throws here, and there is nothing more to do then.
    }
}

}  // namespace nivlet
