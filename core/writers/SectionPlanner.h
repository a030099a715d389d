#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "writers/ModelWriter.h"
#include "model/Genre.h"
#include "model/SectionPlan.h"
#include "platform/Error.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

// Why a document cannot be planned, or why a model's plan cannot be kept.
class SectionPlanError : public Error {
public:
    struct Invalid {
        std::string message;
        bool operator==(const Invalid&) const = default;
    };
    struct TooShort {
        bool operator==(const TooShort&) const = default;
    };
    struct TooLong {
        bool operator==(const TooLong&) const = default;
    };
    using Case = std::variant<Invalid, TooShort, TooLong>;

    explicit SectionPlanError(Case value);
    static SectionPlanError invalid(std::string message) { return SectionPlanError(Invalid{std::move(message)}); }
    static SectionPlanError tooShort() { return SectionPlanError(TooShort{}); }
    static SectionPlanError tooLong() { return SectionPlanError(TooLong{}); }

    const Case& value() const noexcept { return value_; }
    bool operator==(const SectionPlanError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

// Asks a model to cut a document into reading sections where its ideas finish and to name each
// section's title, key ideas, defined terms, shape and genre; keeps the reply only when its
// breaks are candidates, its sections fit the sizes (short ones merged) and the finished plan,
// stored in the document, cuts the text at exactly those breaks.
struct SectionPlanner : ModelWriter {
    // The longest text, in words, that is planned.
    static constexpr std::int64_t maxWords = 30000;
    static constexpr std::size_t maxIdeas = 4;
    // Characters of a card's text shown under its label.
    static constexpr std::size_t cardCharacters = 400;

    // ---- The model's reply, keys made camelCase ----
    struct Reply {
        struct Idea {
            std::string idea;
            std::optional<std::string> sentence;
            bool operator==(const Idea&) const = default;
        };
        struct Term {
            std::string term;
            std::string sentence;
            bool operator==(const Term&) const = default;
        };
        struct Shape {
            std::string kind;
            std::string sentence;
            bool operator==(const Shape&) const = default;
        };
        struct Section {
            std::int64_t end = 0;  // the candidate's number, from 1
            std::string title;
            std::vector<Idea> keyIdeas;
            std::optional<std::vector<Term>> terms;
            std::optional<Shape> shape;
            Genre genre = Genre::other;
            bool operator==(const Section&) const = default;
        };
        std::vector<Section> sections;

        // A key idea may come as a bare string; a genre outside the known names fails the reply.
        static Reply fromJson(const json& value);
    };

    // ---- One section as the reply proposes it ----
    template <class Value>
    struct Quoted {
        Value value;
        std::string quote;  // the model's opening words of the sentence that carries the value
        bool operator==(const Quoted&) const = default;
    };
    struct Draft {
        struct Idea {
            std::string text;
            std::optional<std::string> quote;
            bool operator==(const Idea&) const = default;
        };
        std::int64_t candidate = 0;  // index of its end candidate, from 0
        std::int64_t words = 0;
        std::string title;
        std::vector<Idea> ideas;
        std::vector<Quoted<std::string>> terms;
        std::optional<Quoted<SectionPlan::Shape::Kind>> shape;
        Genre genre = Genre::other;
        bool operator==(const Draft&) const = default;
    };

    // The kept plan and what was merged or dropped on the way, for the caller to report.
    struct Outcome {
        SectionPlan plan;
        std::int64_t merged = 0;  // sections of the reply that went into others
        std::int64_t termsDropped = 0;
        std::int64_t shapesDropped = 0;
        bool operator==(const Outcome&) const = default;
    };

    ReadingPlan::Options options;

    // Throws `ConfigurationError` for sizes outside 1 ≤ min ≤ max and 2 × min ≤ `maxWords`.
    SectionPlanner(ModelConnection connection, std::string model, std::shared_ptr<HTTPSession> session,
                   ReadingPlan::Options options);
    static SectionPlanner withAPIKey(std::string key, std::string model, std::shared_ptr<HTTPSession> session,
                                     ReadingPlan::Options options) {
        return SectionPlanner(ModelConnection::apiKey(std::move(key)), std::move(model), std::move(session), options);
    }

    // Not a generated page, and from 2 × min to `maxWords` words.
    static bool shouldPlan(const Document& document, const ReadingPlan::Options& options);

    // Plans the document with one model call; nothing is written anywhere.
    Outcome outcome(const Document& document, std::stop_token stop = {}) const;
    SectionPlan plan(const Document& document, std::stop_token stop = {}) const {
        return outcome(document, stop).plan;
    }

    // The plan the request is made from (a stored plan plays no part) and its candidates;
    // throws the size errors and "no breaks fit the section sizes" before any call.
    struct Prepared {
        ReadingPlan plan;
        std::vector<ReadingPlan::BreakCandidate> candidates;
    };
    Prepared prepared(const Document& document) const;
    ModelRequest request(const Prepared& prepared) const;

    // Whether the text can be cut at the candidates into sections of min to max words.
    static bool breaksFit(const std::vector<ReadingPlan::BreakCandidate>& candidates, std::int64_t min,
                          std::int64_t max);

    // ---- The prompt (SectionPlannerPrompt.cpp) ----
    static std::string prompt(const ReadingPlan& plan, const std::vector<ReadingPlan::BreakCandidate>& candidates);
    static std::vector<std::string> sizeRules(std::int64_t words, std::int64_t target, std::int64_t min,
                                              std::int64_t max);
    static std::string marker(const Block::Kind& kind);
    static std::string cardText(const Block& block);
    // "[c7 · 1240]" for the seventh candidate, with 1240 words before it.
    static std::string label(std::size_t number, const ReadingPlan::BreakCandidate& candidate);

    static const std::string& systemPrompt();
    static const json& schema();

    // ---- The reply made a plan (SectionPlanReply.cpp) ----
    // Throws `SectionPlanError::invalid` with the first problem found.
    static Outcome outcome(const std::vector<Reply::Section>& reply, const ReadingPlan& plan,
                           const std::vector<ReadingPlan::BreakCandidate>& candidates, const std::string& model,
                           Date now);
    // The proposals regrouped into consecutive runs of min to max words each: the most runs,
    // then the fewest short parts joined to the section after them; absent when none fits.
    static std::optional<std::vector<Draft>> merged(const std::vector<Draft>& drafts, std::int64_t min,
                                                    std::int64_t max);
    // A run of consecutive proposals as one, led by its largest part.
    static Draft merge(const std::vector<Draft>& run);
    static std::vector<SectionPlan::Section> sections(const std::vector<Draft>& merged, const ReadingPlan& plan,
                                                      const std::vector<ReadingPlan::BreakCandidate>& candidates);
};

}  // namespace nivlet
