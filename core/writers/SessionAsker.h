#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "writers/EditWriter.h"
#include "writers/ModelWriter.h"
#include "model/BlockProposal.h"
#include "model/Document.h"
#include "platform/Date.h"

namespace nivlet {

class LibraryToolSession;

// Answers a question the reader asks while reading a page written about their work, in one
// model call. The model decides whether it is about one place on the page (a short answer in
// the margin beside an exact quote of a block) or about what the page as a whole should say
// (block edits, which become pending proposals). Recording the turn is the caller's business.
struct SessionAsker : ModelWriter {
    // The model's reply as decoded.
    struct Answer {
        std::string scope;
        std::string answer;
        std::string block;
        std::string quote;
        std::string why;
        std::vector<EditWriter::Reply::Edit> edits;

        static Answer fromJson(const json& value);
    };

    struct Reply {
        // An answer for the margin beside `quote` (the block's own words) of `block`.
        struct Passage {
            std::string block;
            std::optional<std::string> quote;
            std::string answer;
            bool operator==(const Passage&) const = default;
        };
        // Edits of the page for the reader to accept or reject.
        struct Page {
            std::string why;
            std::vector<BlockProposal> proposals;
            bool operator==(const Page&) const = default;
        };
        std::variant<Passage, Page> value;
        bool operator==(const Reply&) const = default;
    };

    // Blocks of a page shown to the model and offered for editing.
    static constexpr std::size_t maxBlocks = 160;
    // Earlier questions shown.
    static constexpr std::size_t shownTurns = 8;
    // Tool calls the model may make for one question.
    static constexpr std::int64_t toolCallLimit = 16;

    // A session the model may read the project through; registered for one call at a time.
    std::shared_ptr<LibraryToolSession> tools;
    Clock clock = systemNow;  // dates the proposals

    using ModelWriter::ModelWriter;

    Reply ask(const std::string& question, const Document& document, std::stop_token stop = {}) const;

    // The request for the trimmed question, with the tool paragraph when `tools` is given.
    ModelRequest request(const std::string& question, const Document& document,
                         std::optional<ToolEndpoint> tools) const;
    static std::string prompt(const std::string& question, const Document& document);
    static const std::string& systemPrompt();
    static const std::string& toolParagraph();
    static const json& schema();

    // The reply to the trimmed question from the decoded answer.
    static Reply reply(const Answer& answer, const std::string& question, const Document& document, Date at);
    // The words of `block` that `quote` names, as they stand in the block; compared without
    // case, curly quotes, spacing and the punctuation at either end.
    static std::optional<std::string> quoteIn(const Block& block, std::string_view quote);
};

}  // namespace nivlet
