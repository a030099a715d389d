#include "toolservers/EditProposals.h"

#include <optional>
#include <set>

#include "model/MarkdownImporter.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// A block id as proposers write it: brackets, spaces and line feeds around it are dropped
// ("[B7]" is b7), and nothing else.
std::string normalisedID(std::string_view written) {
    const auto framing = [](char c) { return c == '[' || c == ']' || c == ' ' || c == '\n'; };
    std::size_t start = 0, end = written.size();
    while (start < end && framing(written[start])) ++start;
    while (end > start && framing(written[end - 1])) --end;
    return Text::lowercased(written.substr(start, end - start));
}

// The first 20 user-perceived characters: what a reason quotes of the proposer's text.
std::string opening(std::string_view written) {
    constexpr std::size_t shown = 20;
    const std::vector<std::size_t> bounds = Text::graphemeBoundaries(written);
    return std::string(written.substr(0, bounds[std::min(shown, bounds.size() - 1)]));
}

std::optional<BlockEdit::Action> actionNamed(std::string_view action) {
    if (action == "replace") return BlockEdit::Action::replace;
    if (action == "insert_after") return BlockEdit::Action::insert;
    if (action == "delete") return BlockEdit::Action::delete_;
    return std::nullopt;
}

// A replace by one block that keeps the block as it is; a reworded list item first takes the
// target's depth and ordinal, so it keeps its place in the list.
bool changesNothing(const Block& target, std::vector<Block>& replacement) {
    if (replacement.size() != 1) return false;
    Block& made = replacement.front();
    if (made.kind.is<Block::Kind::ListItem>() && target.kind.is<Block::Kind::ListItem>()) made.kind = target.kind;
    return made.kind == target.kind && made.runs == target.runs;
}

}  // namespace

EditProposals::Written EditProposals::written(std::string_view why, const std::vector<Edit>& edits,
                                              const std::string& asked, const std::vector<Block>& blocks,
                                              const UUID& document, Date at) {
    Written result;
    result.why = std::string(Text::trimmed(why, Text::isWhitespaceOrNewline));
    std::set<std::string> changed;
    for (const Edit& edit : edits) {
        const std::string id = normalisedID(edit.block);
        const Block* target = findBlock(blocks, id);
        if (!target) {
            result.dropped.push_back("not a block it was given: " + opening(edit.block));
            continue;
        }
        const std::optional<BlockEdit::Action> action = actionNamed(edit.action);
        if (!action) {
            result.dropped.push_back("not an action: " + opening(edit.action));
            continue;
        }
        std::vector<Block> made;
        if (*action != BlockEdit::Action::delete_) {
            made = MarkdownImporter::blocks(edit.markdown);
            if (made.empty()) {
                result.dropped.push_back("nothing to put in");
                continue;
            }
            if (made.size() > blocksPerEdit) {
                result.dropped.push_back("too many blocks");
                continue;
            }
            if (*action == BlockEdit::Action::replace && changesNothing(*target, made)) {
                result.dropped.push_back("changes nothing: " + id);
                continue;
            }
        }
        // An insertion never counts as a change of the block it follows.
        if (*action != BlockEdit::Action::insert && !changed.insert(id).second) {
            result.dropped.push_back("a second change to " + id);
            continue;
        }
        result.proposals.emplace_back(UUID::random(), document, BlockEdit(*action, id, std::move(made)), *target,
                                      asked, result.why, BlockProposal::State::pending, std::nullopt, at);
    }
    return result;
}

}  // namespace nivlet
