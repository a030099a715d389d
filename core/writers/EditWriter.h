#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "writers/ModelWriter.h"
#include "toolservers/WriterTools.h"
#include "model/Block.h"
#include "model/BlockProposal.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "reader/ReadingPlan.h"

namespace nivlet {

// Asks a model for a change the reader wants and returns proposals, never changes. Without
// tools the model is shown a window of blocks it may change; with a library tool session it
// reads the document itself and proposes each change through the session's edit tool.
// `written` turns the edits a model or an agent asks for into proposals the reader accepts or
// rejects.
struct EditWriter : ModelWriter {
    // The reply without tools.
    struct Reply {
        // One raw edit as the proposer wrote it.
        struct Edit {
            std::string block;     // the id of the block it targets
            std::string action;    // "replace", "insert_after" or "delete"
            std::string markdown;  // the new content; ignored for a delete

            bool operator==(const Edit&) const = default;
        };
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

    struct Written {
        std::vector<BlockProposal> proposals;  // in the order of the edits kept
        std::string why;                       // the proposer's reason, trimmed
        std::vector<std::string> dropped;      // one reason per dropped edit, in order
    };

    // Blocks a model may change in one request.
    static constexpr std::int64_t maxBlocks = 40;
    // Read-only blocks shown on each side of them.
    static constexpr std::int64_t around = 2;
    // New blocks one edit may put in.
    static constexpr std::size_t blocksPerEdit = 12;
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

    // Checks each edit against `blocks` (exactly the blocks the proposer was offered) and
    // makes one pending proposal of `document` for each that survives, dated `at`. An edit
    // is dropped, with a short reason, when its block was not given, its action is unknown,
    // its Markdown gives no block or too many, it would change nothing, or an earlier kept
    // replace or delete already changes its block. Changes nothing and never throws.
    static Written written(std::string_view why, const std::vector<Reply::Edit>& edits, const std::string& asked,
                           const std::vector<Block>& blocks, const UUID& document, Date at);
};

}  // namespace nivlet
