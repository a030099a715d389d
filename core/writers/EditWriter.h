#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "toolservers/EditProposals.h"
#include "writers/ModelWriter.h"
#include "toolservers/WriterTools.h"
#include "model/Block.h"
#include "model/BlockProposal.h"
#include "platform/Date.h"
#include "platform/UUID.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

// Asks a model for a change the reader wants and returns proposals, never changes. Without
// tools the model is shown a window of blocks it may change; with a library tool session it
// reads the document itself and proposes each change through the session's edit tool.
struct EditWriter : ModelWriter {
    // The reply without tools.
    struct Reply {
        using Edit = EditProposals::Edit;
        std::string why;
        std::vector<Edit> edits;

        static Reply fromJson(const json& value);
    };

    // The reply with tools: the proposals are already with the session.
    struct Summary {
        std::string summary;
        static Summary fromJson(const json& value);
    };

    // The blocks a model may change and the read-only blocks shown around them.
    struct Window {
        std::vector<Block> targets;
        std::vector<Block> context;
        bool operator==(const Window&) const = default;
    };

    using Written = EditProposals::Written;

    // Blocks a model may change in one request.
    static constexpr std::int64_t maxBlocks = 40;
    // Read-only blocks shown on each side of them.
    static constexpr std::int64_t around = 2;
    // Tool calls the model may make while it updates a text.
    static constexpr std::int64_t toolCallLimit = 24;

    Clock clock = systemNow;

    using ModelWriter::ModelWriter;

    // The blocks from the range's first token's block through its last token's (when both lie in
    // the plan), else the section's; at most `maxBlocks` of them.
    static Window blocks(const std::optional<WordRange>& range, const ReadingPlan::Section* section,
                         const ReadingPlan& plan);
    // A window around the range: its whole section when that has under `maxBlocks` blocks, else
    // `maxBlocks` blocks centred on it inside the section; a long range gets its first `maxBlocks`.
    static Window blocksAround(const WordRange& range, const ReadingPlan& plan);

    // Asks for the change with the targets shown to change and the context to read.
    Written edits(const std::string& asked, const std::vector<Block>& targets, const std::vector<Block>& context,
                  const Document& document, std::stop_token stop = {}) const;
    // Asks for the change with the library's tools: the model reads the document and proposes
    // through the session; every proposal carries the model's summary as its reason.
    Written edits(const std::string& asked, const std::vector<Block>& near, const Document& document,
                  WriterTools& tools, std::stop_token stop = {}) const;

    // The requests those two send (`tools` is the registered endpoint).
    ModelRequest request(const std::string& asked, const std::vector<Block>& targets, const std::vector<Block>& context,
                         const Document& document) const;
    ModelRequest toolRequest(const std::string& asked, const std::vector<Block>& near, const Document& document,
                             std::optional<ToolEndpoint> tools) const;

    static const std::string& systemPrompt();
    static const std::string& toolSystemPrompt();
    static const json& editSchema();
    static const json& summarySchema();
};

}  // namespace nivlet
