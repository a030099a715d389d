#include "writers/SectionPlanner.h"

#include <algorithm>

#include "writers/ReplySchema.h"

namespace nivlet {

namespace {

std::string describePlanError(const SectionPlanError::Case& value) {
    if (const auto* invalid = std::get_if<SectionPlanError::Invalid>(&value))
        return "Unusable section plan: " + invalid->message;
    if (std::holds_alternative<SectionPlanError::TooShort>(value)) return "Too short to plan sections";
    return "Too long to plan sections";
}

const ReadingPlan::Options& checked(const ReadingPlan::Options& options) {
    if (options.min < 1 || options.max < options.min || 2 * options.min > SectionPlanner::maxWords)
        throw ConfigurationError("Section sizes need 1 ≤ min ≤ max and 2 × min ≤ " +
                                 std::to_string(SectionPlanner::maxWords) + " words; got min " +
                                 std::to_string(options.min) + " and max " + std::to_string(options.max));
    return options;
}

std::string requiredText(const json& object, const char* key) { return object.at(key).get<std::string>(); }

bool present(const json& object, const char* key) { return object.contains(key) && !object.at(key).is_null(); }

SectionPlanner::Reply::Idea idea(const json& value) {
    if (value.is_string()) return {value.get<std::string>(), std::nullopt};
    return {requiredText(value, "idea"), present(value, "sentence") ? std::optional(requiredText(value, "sentence")) : std::nullopt};
}

SectionPlanner::Reply::Section section(const json& value) {
    SectionPlanner::Reply::Section section;
    const json& end = value.at("end");
    if (!end.is_number_integer()) throw DecodingError("\"end\" is not an integer");
    section.end = end.get<std::int64_t>();
    section.title = requiredText(value, "title");
    for (const json& item : value.at("keyIdeas")) section.keyIdeas.push_back(idea(item));
    if (present(value, "terms")) {
        section.terms.emplace();
        for (const json& term : value.at("terms")) section.terms->push_back({requiredText(term, "term"), requiredText(term, "sentence")});
    }
    if (present(value, "shape")) section.shape = {{requiredText(value.at("shape"), "kind"), requiredText(value.at("shape"), "sentence")}};
    const auto genre = enumFromRaw<Genre>(requiredText(value, "genre"));
    if (!genre) throw DecodingError("unknown genre");
    section.genre = *genre;
    return section;
}

}  // namespace

SectionPlanError::SectionPlanError(Case value) : Error(describePlanError(value)), value_(std::move(value)) {}

SectionPlanner::Reply SectionPlanner::Reply::fromJson(const json& value) {
    Reply reply;
    for (const json& item : value.at("sections")) reply.sections.push_back(section(item));
    return reply;
}

SectionPlanner::SectionPlanner(ModelConnection connection, std::string model, std::shared_ptr<HTTPSession> session,
                               ReadingPlan::Options options)
    : ModelWriter(std::move(connection), std::move(model), std::move(session)), options(checked(options)) {}

bool SectionPlanner::shouldPlan(const Document& document, const ReadingPlan::Options& options) {
    if (document.generated) return false;
    const std::int64_t words = document.wordCount();
    return words >= 2 * options.min && words <= maxWords;
}

bool SectionPlanner::breaksFit(const std::vector<ReadingPlan::BreakCandidate>& candidates, std::int64_t min,
                               std::int64_t max) {
    // Word positions a run of fitting sections can end at. Candidates come in text order with
    // words that never fall, so the list stays sorted and each test is one search.
    std::vector<std::int64_t> reachable{0};
    bool lastReached = false;
    for (const ReadingPlan::BreakCandidate& candidate : candidates) {
        const auto from = std::lower_bound(reachable.begin(), reachable.end(), candidate.words - max);
        lastReached = from != reachable.end() && *from <= candidate.words - min;
        if (lastReached) reachable.push_back(candidate.words);
    }
    return lastReached;
}

SectionPlanner::Prepared SectionPlanner::prepared(const Document& document) const {
    const std::int64_t words = document.wordCount();
    if (words < 2 * options.min) throw SectionPlanError::tooShort();
    if (words > maxWords) throw SectionPlanError::tooLong();
    ReadingPlan plan(document, options, false);
    std::vector<ReadingPlan::BreakCandidate> candidates = plan.breakCandidates();
    if (!breaksFit(candidates, options.min, options.max))
        throw SectionPlanError::invalid("no breaks fit the section sizes");
    return {std::move(plan), std::move(candidates)};
}

ModelRequest SectionPlanner::request(const Prepared& prepared) const {
    return ModelRequest{model,   systemPrompt(), prompt(prepared.plan, prepared.candidates), schema(), "medium", 16000,
                        600,     false,          std::nullopt};
}

SectionPlanner::Outcome SectionPlanner::outcome(const Document& document, std::stop_token stop) const {
    const Prepared made = prepared(document);
    const Reply reply = engine()->complete<Reply>(request(made), stop);
    return outcome(reply.sections, made.plan, made.candidates, model, systemNow());
}

const std::string& SectionPlanner::systemPrompt() {
    static const std::string text =
        "You divide a text into sections for a reading app. Beside each section the reader sees its key ideas, "
        "what it states, so a section should hold one complete idea, step or part of an argument. Break where an "
        "idea finishes, never in the middle of an explanation, a list, an example or a scene.\n"
        "\n"
        "The text carries candidate breaks: [c7 \u00b7 1240] after a block or a sentence is candidate 7, with 1240 "
        "words of the text before it, counted from the start of the text.\n"
        "\n"
        "Rules:\n"
        "- Break only at candidates. List the sections in reading order; end is the number of the candidate a "
        "section ends at (7 for c7).\n"
        "- Section sizes are rules; idea boundaries are preferences. Every section must have between the minimum "
        "and maximum number of words given with the text. Work out each section's size before you answer: the "
        "words at its end candidate minus the words at the previous section's end (0 for the first).\n"
        "- A part too short to be a section on its own (an introduction, a closing note, a short list or step) "
        "joins the section before or after it, even when its idea is separate.\n"
        "- The last section ends at the last candidate, the end of the text.\n"
        "- title: two to six plain words naming what the section is about.\n"
        "- key_ideas: two to four, each one thing the section states that a reader must take away. idea: one short "
        "declarative sentence, under 16 words, saying what the text says, with its subject and its claim: \"Cracks "
        "in the steel beams made the bridge unsafe.\", not \"The bridge's safety\" or \"Why the bridge closed\". "
        "Never a topic, a heading, a question or a teaser, and nothing the text does not say. sentence: the first "
        "six words of the one sentence of that section that best states it, copied exactly as written, so the "
        "reader can be shown where it is said. List them in the order their sentences come.\n"
        "- terms: the terms this section defines that later sections go on using without defining them again, so "
        "a reader who forgot one can be shown where it was defined. At most three, and usually none: only a word "
        "or phrase the text introduces here and needs later. term: the word or phrase exactly as its defining "
        "sentence writes it. sentence: the first six words of the sentence of this section that defines it, "
        "copied exactly. An empty list when there is none.\n"
        "- shape: what the section as a whole is, when it is one thing that could be drawn. kind: table when it "
        "compares several things on the same points, steps when it is a sequence in time or order, chain when it "
        "is causes leading one to the next, and none for every other section, which is most of them. sentence: "
        "the first six words of the sentence of this section that introduces the comparison, sequence or chain, "
        "copied exactly; empty when kind is none.\n"
        "- genre: news, essay, textbook, narrative, technical, ai_reply (a reply, report or plan written by an AI "
        "assistant or agent), or other.";
    return text;
}

// Built once per process; the first use may come from several threads at once.
const json& SectionPlanner::schema() {
    static const json schema = [] {
        using namespace ReplySchema;
        const json term = object({{"term", string()}, {"sentence", string()}}, {"term", "sentence"});
        std::vector<std::string> genres(EnumNames<Genre>::names.begin(), EnumNames<Genre>::names.end());
        const json section = object(
            {{"end", {{"type", "integer"}}},
             {"title", string()},
             {"key_ideas", arrayOf(object({{"idea", string()}, {"sentence", string()}}, {"idea", "sentence"}))},
             {"terms", arrayOf(term)},
             {"shape", object({{"kind", oneOf({"table", "steps", "chain", "none"})}, {"sentence", string()}},
                              {"kind", "sentence"})},
             {"genre", oneOf(std::move(genres))}},
            {"end", "title", "key_ideas", "terms", "shape", "genre"});
        return object({{"sections", arrayOf(section)}}, {"sections"});
    }();
    return schema;
}

}  // namespace nivlet
