// nivlet-library's margin commands: a document's notes and the edits proposed for it.

#include "MarginCommands.h"

#include <iostream>

#include "library/MarginThread.h"
#include "model/BlockMarkdown.h"
#include "Shown.h"

namespace nivlet::tools {

const char* const marginUsage =
    "  notes DOCUMENT  list the notes in the document's margin, oldest first\n"
    "  proposals DOCUMENT\n"
    "                  list the edits proposed for the document that wait for the reader\n"
    "  accept PROPOSAL, reject PROPOSAL\n"
    "                  accept (apply) or reject the proposed edit with that id\n";

namespace {

// Each line of a text after an indent, so a note of several lines stays under its heading.
void showIndented(const std::string& text, const std::string& indent) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::cout << indent << shown(text.substr(start, end - start)) << "\n";
        start = end + 1;
    }
}

// "replace b3", "insert after b1", "insert at the start".
std::string edited(const BlockEdit& edit) {
    std::string out(rawValue(edit.action));
    if (edit.action == BlockEdit::Action::insert) return out + (edit.block ? " after " + shown(*edit.block) : " at the start");
    return out + " " + shown(edit.block.value_or(""));
}

// "Title (ID)": documents of one title are told apart by their ids.
std::string titleAndID(const LibrarySummary& document) {
    return shown(document.title) + " (" + document.id.string() + ")";
}

}  // namespace

int showMarginNotes(LibraryStore& store, const LibrarySummary& document) {
    bool any = false;
    for (const MarginThread& thread : store.marginThreads(document.id)) {
        if (!thread.isNote()) continue;
        if (!any) std::cout << titleAndID(document) << "\n";
        any = true;
        std::cout << rawValue(thread.kind);
        if (thread.range) std::cout << "  on \"" << shownOnOneLine(thread.range->quote) << "\"";
        std::cout << "\n";
        if (const auto asked = thread.noteAsked()) showIndented(*asked, "  you: ");
        if (const auto reply = thread.noteReply()) showIndented(*reply, "  claude: ");
    }
    if (!any) std::cout << "no notes in the margin of " << titleAndID(document) << "\n";
    return 0;
}

int showProposals(LibraryStore& store, const LibrarySummary& document) {
    const auto proposals = store.pendingProposals(document.id);
    std::cout << (proposals.empty() ? "no edits wait for the reader in " : "") << titleAndID(document) << "\n";
    for (const BlockProposal& proposal : proposals) {
        std::cout << proposal.id.string() << "  " << edited(proposal.edit) << "\n";
        if (!proposal.why.empty()) showIndented(proposal.why, "  why: ");
        for (const Block& block : proposal.edit.blocks) showIndented(BlockMarkdown::text(block), "  | ");
    }
    return 0;
}

int decideProposal(LibraryStore& store, bool accept, const std::string& proposal) {
    const auto id = UUID::parse(proposal);
    if (!id) {
        std::cerr << "nivlet-library: " << shown(proposal) << " is not the id of a proposed edit\n";
        return 2;
    }
    const BlockProposal decided = accept ? store.acceptProposal(*id, systemNow()) : store.rejectProposal(*id, systemNow());
    std::cout << (accept ? "accepted: " : "rejected: ") << edited(decided.edit) << "\n";
    return 0;
}

}  // namespace nivlet::tools
