// Edits that a model or an agent proposed, kept as `change` threads beside the words of
// their block until the reader accepts or rejects them.

#include <algorithm>
#include <unordered_map>

#include "library/MarginThreadError.h"
#include "library/LibraryStore.h"
#include "library/MarginThreadRows.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

using Who = MarginThread::Message::Who;

// The thread that keeps a proposal beside the words of its block (for an insert, the block
// it goes after); nothing when that block has no words in the plan.
std::optional<MarginThread> placed(BlockProposal proposal, const std::string& asked, const ReadingPlan& plan) {
    if (proposal.state != BlockProposal::State::pending || !proposal.edit.block) return std::nullopt;
    if (proposal.documentID != plan.document.id) return std::nullopt;
    auto words = plan.wordRangeOfBlock(*proposal.edit.block);
    if (!words) return std::nullopt;
    if (proposal.asked.empty()) proposal.asked = asked;
    const Date createdAt = proposal.createdAt;
    std::string why = proposal.why;
    MarginThread::Message message(UUID::random(), Who::claude, std::move(why), {}, std::nullopt, {}, false, 0,
                                  std::nullopt, std::move(proposal));
    return MarginThread(UUID::random(), plan.document.id, MarginThread::Kind::change, std::move(words),
                        {std::move(message)}, createdAt, std::nullopt, std::nullopt, std::nullopt);
}

// The proposal with that id inside its thread.
BlockProposal& proposalIn(MarginThread& thread, const UUID& id) {
    for (MarginThread::Message& message : thread.messages)
        if (message.edit && message.edit->id == id) return *message.edit;
    throw MarginThreadError::proposalGone();
}

// The thread holding a proposal still waiting for the reader.
MarginThread pendingThread(LibraryDatabase& database, const UUID& proposal) {
    auto thread = MarginThreadRows::holdingProposal(database, proposal);
    if (!thread) throw MarginThreadError::proposalGone();
    const BlockProposal& held = proposalIn(*thread, proposal);
    if (held.state != BlockProposal::State::pending)
        throw MarginThreadError::proposalDecided(std::string(rawValue(held.state)));
    return std::move(*thread);
}

}  // namespace

std::int64_t LibraryStore::placeProposals(const std::vector<BlockProposal>& proposals, const std::string& asked,
                                          const Document& document) {
    const ReadingPlan plan(document);
    std::vector<MarginThread> threads;
    for (const BlockProposal& proposal : proposals)
        if (auto thread = placed(proposal, asked, plan)) threads.push_back(std::move(*thread));
    if (threads.empty()) return 0;
    withDatabase([&](LibraryDatabase& database) {
        database.write([&] {
            for (const MarginThread& thread : threads) MarginThreadRows::save(database, thread);
        });
    });
    return static_cast<std::int64_t>(threads.size());
}

std::vector<BlockProposal> LibraryStore::pendingProposals(const UUID& document) {
    return withDatabase([&](LibraryDatabase& database) {
        return database.read([&] {
            std::vector<BlockProposal> pending;
            for (const MarginThread& thread : MarginThreadRows::threads(database, document))
                for (const MarginThread::Message& message : thread.messages)
                    if (message.edit && message.edit->state == BlockProposal::State::pending)
                        pending.push_back(*message.edit);
            // In the order their blocks stand in the document, as the margin shows them; a
            // proposal whose block is gone goes last.
            std::unordered_map<std::string, std::size_t> places;
            if (const auto entry = database.loadEntry(document))
                for (std::size_t i = 0; i < entry->document.blocks.size(); ++i)
                    places.emplace(entry->document.blocks[i].id, i);
            auto place = [&](const BlockProposal& proposal) {
                const auto found = proposal.edit.block ? places.find(*proposal.edit.block) : places.end();
                return found == places.end() ? places.size() : found->second;
            };
            std::stable_sort(pending.begin(), pending.end(),
                             [&](const BlockProposal& a, const BlockProposal& b) { return place(a) < place(b); });
            return pending;
        });
    });
}

BlockProposal LibraryStore::acceptProposal(const UUID& proposal, Date at) {
    return withDatabase([&](LibraryDatabase& database) {
        return database.write([&] {
            MarginThread thread = pendingThread(database, proposal);
            BlockProposal& held = proposalIn(thread, proposal);
            auto entry = database.loadEntry(thread.documentID);
            if (!entry) throw MarginThreadError::documentGone();
            if (!held.stands(entry->document)) throw MarginThreadError::proposalStale();
            try {
                held.accept(entry->document, at);
            } catch (const BlockEdit::Failure&) {
                throw MarginThreadError::proposalStale();
            }
            database.storeEntry(*entry);
            MarginThreadRows::save(database, thread);
            // The document's words moved: highlights and threads follow them in the same step.
            MarginThreadRows::settle(database, thread.documentID, ReadingPlan(std::move(entry->document)));
            return held;
        });
    });
}

BlockProposal LibraryStore::rejectProposal(const UUID& proposal, Date at) {
    return withDatabase([&](LibraryDatabase& database) {
        return database.write([&] {
            MarginThread thread = pendingThread(database, proposal);
            BlockProposal& held = proposalIn(thread, proposal);
            held.reject(at);
            MarginThreadRows::save(database, thread);
            return held;
        });
    });
}

}  // namespace nivlet
