#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "toolservers/WriterTools.h"

namespace nivlet::test {

// A tool session held in memory: it keeps the ledger and proposals a test puts in (as the
// server's tools would while the call runs) and writes down what the writer did with it.
class FakeWriterTools : public WriterTools {
public:
    explicit FakeWriterTools(bool folders = false) : folders_(folders) {}

    void seed(const std::vector<PassageHit>& passages) override {
        std::lock_guard lock(mutex_);
        ledger_ = passages;
        log_.push_back("seed " + std::to_string(passages.size()));
    }
    std::vector<PassageHit> passages() const override {
        std::lock_guard lock(mutex_);
        return ledger_;
    }
    bool hasFolders() const override { return folders_; }
    void setCallLimit(std::int64_t limit) override {
        std::lock_guard lock(mutex_);
        log_.push_back("limit " + std::to_string(limit));
    }
    void renewCalls() override {
        std::lock_guard lock(mutex_);
        log_.push_back("renew");
    }
    void edit(const Document&, const std::string& asked) override {
        std::lock_guard lock(mutex_);
        log_.push_back("edit " + asked);
    }
    std::vector<BlockProposal> proposals() const override {
        std::lock_guard lock(mutex_);
        return proposals_;
    }
    ToolEndpoint registered() override {
        std::lock_guard lock(mutex_);
        log_.push_back("register");
        return endpoint;
    }
    void unregister(const ToolEndpoint& ended) noexcept override {
        std::lock_guard lock(mutex_);
        log_.push_back(ended == endpoint ? "unregister" : "unregister another");
    }

    // What a tool shows during the call.
    void shows(PassageHit passage) {
        std::lock_guard lock(mutex_);
        ledger_.push_back(std::move(passage));
    }
    void proposes(BlockProposal proposal) {
        std::lock_guard lock(mutex_);
        proposals_.push_back(std::move(proposal));
    }
    std::vector<std::string> log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }

    const ToolEndpoint endpoint{"http://127.0.0.1:4711/mcp/00112233445566778899aabbccddeeff", {}};

private:
    bool folders_;
    mutable std::mutex mutex_;
    std::vector<PassageHit> ledger_;
    std::vector<BlockProposal> proposals_;
    std::vector<std::string> log_;
};

}  // namespace nivlet::test
