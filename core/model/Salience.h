#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/Json.h"
#include "platform/Record.h"

namespace nivlet {

struct ReadingPlan;

// A document's stored gist and takeaways, with the hash of the text they were made from.
struct Salience {
    struct Takeaway {
        std::string text;
        std::string evidence;  // the id of the sentence it rests on

        auto fields() const { return std::tie(text, evidence); }
        bool operator==(const Takeaway& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Takeaway fromJson(const ordered_json& value);
    };

    std::optional<std::string> gist;
    std::optional<std::vector<Takeaway>> takeaways;
    std::optional<std::set<std::string>> formatsAsked;
    std::string model;
    std::string contentHash;  // lower-case hexadecimal

    Salience() = default;
    Salience(std::optional<std::string> gist, std::optional<std::vector<Takeaway>> takeaways, std::string model,
             std::string contentHash)
        : gist(std::move(gist)), takeaways(std::move(takeaways)), model(std::move(model)),
          contentHash(std::move(contentHash)) {}

    // ---- In reading (reading/SalienceReading.cpp, reading/Gist.cpp) ----

    static constexpr std::int64_t maxGist = 420;       // characters
    static constexpr std::int64_t maxTakeaway = 160;   // characters
    static constexpr std::size_t maxTakeaways = 4;

    // Built from a summary writer's reply: the gist on one line and cut at a sentence end to fit
    // `maxGist`; the takeaways that are short, on one line and rest on a sentence of the plan
    // outside headings (and among those the writer was shown, when given), the first four.
    Salience(std::string_view gist, const std::vector<Takeaway>& takeaways, const ReadingPlan& plan,
             std::string model, const std::optional<std::set<std::string>>& shown = std::nullopt);

    // The SHA-256 of the plan's sentence texts joined by line feeds, as 64 hexadecimal digits.
    static std::string contentHashOf(const ReadingPlan& plan);
    // No gist and no takeaways yet, for the plan's text.
    static Salience empty(const ReadingPlan& plan, std::string model);
    // Whether the record was made from the plan's text.
    bool fits(const ReadingPlan& plan) const;
    // Takeaways are present (an empty list counts).
    bool hasSummary() const { return takeaways.has_value(); }
    // Neither a gist nor a takeaway: a summary writer's reply of which nothing could be kept.
    bool keepsNothing() const { return !gist && (!takeaways || takeaways->empty()); }

    // The read-along key of a plan's section: the id of its first sentence; absent for a
    // section without sentences or an index outside the plan.
    static std::optional<std::string> key(std::int64_t section, const ReadingPlan& plan);
    Salience readAlong(std::string_view key) const;
    bool isReadAlong(std::string_view key) const;

    // A record of another text replaces this one; for the same text this one is kept, with the
    // other's model, both read-along marks, and the other's summary when this one has none.
    Salience merging(const Salience& fresh) const;
    // This record with the fresh summary's gist and takeaways.
    Salience summarized(const Salience& fresh) const;

    // A gist that opens with a question, split into the question and its answer.
    struct GistParts {
        std::optional<std::string> question;
        std::string answer;
        bool operator==(const GistParts&) const = default;
    };
    static GistParts gistParts(std::string_view gist);
    // A reply's gist on one line, cut at the last sentence end within `maxGist` characters;
    // absent when nothing but an opening question, or nothing at all, would be left.
    static std::optional<std::string> cutGist(std::string_view gist);
    // Whether the question's words (of three characters or more) cover at least 60 % of the text's.
    static bool questionRepeats(std::string_view question, std::string_view text);

    auto fields() const { return std::tie(gist, takeaways, formatsAsked, model, contentHash); }
    bool operator==(const Salience& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static Salience fromJson(const ordered_json& value);
};

}  // namespace nivlet
