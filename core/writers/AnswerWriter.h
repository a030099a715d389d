#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "writers/ModelWriter.h"
#include "margin/PassageAnswer.h"
#include "toolservers/WriterTools.h"

namespace nivlet {

// Answers a reader's question from numbered passages and lets through only the sentences whose
// citations check out: every cited passage one it was given, every quote word for word in it.
// Two voices: the plain answer (every sentence cited) and the margin note (short; uncited
// sentences from general knowledge allowed, and a line on what the passages leave out).
struct AnswerWriter : ModelWriter {
    static constexpr std::size_t maxPassages = 8;

    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    using Outcome = std::variant<PassageAnswer, NotFound>;

    // Where credential-like text was found, and its kinds.
    struct SecretHit {
        std::string place;
        std::vector<std::string> kinds;
        bool operator==(const SecretHit&) const = default;
    };

    // The model's reply as decoded.
    struct Reply {
        struct Sentence {
            struct Cite {
                std::string passage;  // "p2"
                std::string quote;
            };
            std::string text;
            std::vector<Cite> cites;
        };
        bool answerable = false;
        std::vector<Sentence> sentences;
        std::optional<std::string> unsaid;

        static Reply fromJson(const json& value);
    };

    bool inMargin = false;
    std::optional<std::string> context;
    std::size_t passageLimit = maxPassages;
    // A session of the library's tools the back-end may use during the call.
    std::shared_ptr<WriterTools> tools;

    using ModelWriter::ModelWriter;

    // One model call; engine, decoding and registration errors pass through unchanged, and a
    // reply whose citations do not hold throws `AnswerError`.
    Outcome answer(const std::string& question, const std::vector<PassageHit>& passages,
                   std::stop_token stop = {}) const;

    // The request `answer` sends, with `tools` as its endpoint when there is one.
    ModelRequest request(const std::string& question, const std::vector<PassageHit>& kept, bool toolRoad,
                         std::optional<ToolEndpoint> tools) const;
    // The system prompt of the voice, with the tool paragraphs on the tool road.
    std::string systemPrompt(bool toolRoad, bool hasFolders) const;
    // The user message: the question, the context, the numbered passages.
    std::string prompt(const std::string& question, const std::vector<PassageHit>& kept) const;

    static std::vector<SecretHit> secretHits(const std::string& question, const std::optional<std::string>& context,
                                             const std::vector<PassageHit>& passages, std::size_t limit);
    // How a passage stands in the prompt: its title, " · " and its heading, a line feed and the
    // first 2,000 characters of its text.
    static std::string promptText(const PassageHit& passage);
    // The reply checked against the passages its numbers refer to; nothing when it answers nothing.
    static std::optional<PassageAnswer> checked(const Reply& reply, const std::vector<PassageHit>& passages,
                                                bool inMargin);

    static const std::string& plainPrompt();
    static const std::string& marginPrompt();
    static const std::string& toolParagraph();
    static const std::string& foldersParagraph();
    static const json& plainSchema();
    static const json& marginSchema();
};

}  // namespace nivlet
