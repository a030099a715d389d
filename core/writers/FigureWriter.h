#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "library/MarginThread.h"
#include "writers/ModelWriter.h"
#include "toolservers/WriterTools.h"
#include "model/SectionPlan.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

// Asks a model to make an idea in a reader's selection visible: one to three self-contained
// HTML figures that take their colours and fonts from the figure page's variables and mark their
// parts with the ids of the sentences they show. Every figure is trimmed and checked; one that
// fails is dropped with its reason, and at most three are kept.
struct FigureWriter : ModelWriter {
    static constexpr std::size_t maxFigures = 3;
    // The words of context the section window grows to.
    static constexpr std::int64_t contextWords = 6000;

    struct Line {
        std::string id;
        std::string text;
        bool operator==(const Line&) const = default;
    };

    struct Reply {
        struct Figure {
            std::string title;
            std::string note;
            std::string caption;
            std::string source;
            std::vector<std::string> sentences;
        };
        std::vector<Figure> figures;
        static Reply fromJson(const json& value);
    };

    struct Written {
        std::vector<MarginThread::Figure> figures;
        std::vector<std::string> dropped;  // one reason per figure that failed its check
        bool operator==(const Written&) const = default;
    };

    // A session of the library's tools the back-end may use while it draws.
    std::shared_ptr<WriterTools> tools;

    using ModelWriter::ModelWriter;

    // The sentences of the section window around the sentence indexes `around` (ascending): the
    // asked span, grown one sentence back and one on in turn until it holds `contextWords` words
    // or the section that holds the first index is used up. Empty for no indexes, or for indexes
    // out of order or outside the plan.
    static std::vector<Line> context(const std::vector<std::int64_t>& around, const ReadingPlan& plan);

    // One model call, asked once more when its reply is malformed or cut short (with a fresh
    // budget of tool calls); engine and registration errors pass through unchanged.
    Written figures(const std::string& words, const std::vector<Line>& sentences, const std::vector<Line>& section,
                    const std::string& title, std::optional<SectionPlan::Shape::Kind> form,
                    std::stop_token stop = {}) const;

    static std::string prompt(const std::string& words, const std::vector<Line>& sentences,
                              const std::vector<Line>& section, const std::string& title,
                              std::optional<SectionPlan::Shape::Kind> form);
    static const std::string& systemPrompt();
    // What the system prompt gains when the model may use a tool session.
    static std::string toolParagraphs(bool hasFolders);
    static const json& schema();
    // The reply's figures trimmed, given their known sentence ids and checked.
    static Written checked(const Reply& reply, const std::vector<Line>& sentences, const std::vector<Line>& section);
};

}  // namespace nivlet
