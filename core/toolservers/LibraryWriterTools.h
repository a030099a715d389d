#pragma once

#include <memory>

#include "toolservers/WriterTools.h"

namespace nivlet {

class LibraryToolServer;
class LibraryToolSession;

// The writers' tool sessions for real: a library tool session, registered with a tool server
// (the shared one unless given another) for the one call it serves.
class LibraryWriterTools : public WriterTools {
public:
    explicit LibraryWriterTools(std::shared_ptr<LibraryToolSession> session);
    LibraryWriterTools(std::shared_ptr<LibraryToolSession> session, LibraryToolServer& server);

    void seed(const std::vector<PassageHit>& passages) override;
    std::vector<PassageHit> passages() const override;
    bool hasFolders() const override;

    void setCallLimit(std::int64_t limit) override;
    void renewCalls() override;
    void edit(const Document& document, const std::string& asked) override;
    std::vector<BlockProposal> proposals() const override;

    ToolEndpoint registered() override;
    void unregister(const ToolEndpoint& endpoint) noexcept override;

    LibraryToolSession& session() const { return *session_; }

private:
    const std::shared_ptr<LibraryToolSession> session_;
    LibraryToolServer& server_;
};

}  // namespace nivlet
