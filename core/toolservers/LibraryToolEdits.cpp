// The edit tools of a session: read_blocks and propose_edit over the document being updated.
// Nothing in the document changes: each accepted call leaves a pending proposal.

#include "toolservers/AgentText.h"
#include "toolservers/EditProposals.h"
#include "toolservers/LibraryToolArguments.h"
#include "toolservers/LibraryToolSession.h"
#include "citations/SecretScan.h"
#include "model/BlockMarkdown.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// A block id as a model may write it: "[B12]", " b12\n".
std::string blockID(const std::string& given) {
    const auto kept = [](char c) { return c != '[' && c != ']' && c != ' ' && c != '\n'; };
    const auto first = std::ranges::find_if(given, kept);
    const auto last = std::find_if(given.rbegin(), given.rend(), kept).base();
    return first < last ? Text::lowercased(std::string(first, last)) : std::string();
}

}  // namespace

std::vector<LibraryToolSession::Tool> LibraryToolSession::editTools() const {
    if (!editing()) return {};
    const std::string most = std::to_string(blocksPerRead);
    return {
        {"read_blocks",
         "Blocks of the document being updated, in order, each with its id and its Markdown. From a block id, or "
         "from the start. At most " + most + " a call.",
         ToolArguments::schema({}, {{"from", {{"type", "string"}, {"description", "A block id, such as b12."}}},
                                    {"count", {{"type", "integer"}, {"description", "How many blocks, 1 to " + most + "."}}}})},
        {"propose_edit",
         "Proposes one change to a block of the document being updated. The reader accepts or rejects each "
         "proposal: nothing changes until then. replace: the block becomes your Markdown, one block or several. "
         "insert_after: your Markdown goes in after the block. delete: the block goes; leave markdown empty.",
         ToolArguments::schema({"block", "action", "markdown"},
                               {{"block", {{"type", "string"}, {"description", "A block id read with read_blocks."}}},
                                {"action", {{"type", "string"}, {"enum", {"replace", "insert_after", "delete"}}}},
                                {"markdown", {{"type", "string"}}}})},
    };
}

std::string LibraryToolSession::readBlocks(const json& arguments) {
    const std::optional<Editing> update = editing();
    if (!update) throw Failure("No document is being updated.");
    const std::vector<Block>& blocks = update->document.blocks;
    std::size_t start = 0;
    if (const std::optional<std::string> from = ToolArguments::string(arguments, "from")) {
        const std::string id = blockID(*from);
        const auto found = std::ranges::find_if(blocks, [&](const Block& block) { return block.id == id; });
        if (found == blocks.end()) throw Failure("No block " + *from + ".");
        start = static_cast<std::size_t>(found - blocks.begin());
    }
    const std::int64_t count = std::clamp<std::int64_t>(ToolArguments::integer(arguments, "count").value_or(blocksPerRead), 1, blocksPerRead);
    const std::size_t end = std::min(start + static_cast<std::size_t>(count), blocks.size());
    if (end == start) return "No blocks there.";
    std::vector<std::string> parts;
    for (std::size_t i = start; i < end; ++i) {
        const std::string markdown = BlockMarkdown::text(blocks[i]);
        if (confirmed_ || SecretScan::kinds(markdown).empty())
            parts.push_back("[" + blocks[i].id + "]\n" + markdown);
        else
            parts.push_back("[" + blocks[i].id + "] withheld: looks like it holds a credential, so it was not shown.");
    }
    std::string text = AgentLibrary::joined(parts, "\n\n");
    if (end < blocks.size()) text += "\n\n" + std::to_string(blocks.size() - end) + " more blocks after this.";
    return text;
}

std::string LibraryToolSession::proposeEdit(const json& arguments) {
    const std::optional<Editing> update = editing();
    if (!update) throw Failure("No document is being updated.");
    const std::string action = ToolArguments::string(arguments, "action").value_or("");
    const EditProposals::Edit edit{ToolArguments::string(arguments, "block").value_or(""), action,
                                       ToolArguments::string(arguments, "markdown").value_or("")};
    const EditProposals::Written written =
        EditProposals::written("", {edit}, update->asked, update->document.blocks, update->document.id, now_());
    if (written.proposals.empty())
        throw Failure("Not proposed: " + (written.dropped.empty() ? std::string("nothing to change") : written.dropped.front()) + ".");

    const BlockProposal& proposal = written.proposals.front();
    std::lock_guard guard(lock_);
    if (proposed_.size() >= maxProposals) throw Failure("No more proposals for this update.");
    const std::string id = proposal.edit.block.value_or("");
    if (proposal.edit.action != BlockEdit::Action::insert && !proposedIDs_.insert(id).second)
        throw Failure("Not proposed: a second change to " + id + ".");
    proposed_.push_back(proposal);
    return "Proposed: " + action + " " + id + ".";
}

}  // namespace nivlet
