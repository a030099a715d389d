/*
 * Converts a stored section plan to and from JSON and checks a proposed list of section ends
 * before it becomes a plan. The conversion goes down level by level: the plan calls its sections,
 * and these call their anchors, terms and shape. Optional parts are written only when present, so
 * absence survives storing. The check is independent of the JSON code and works on token indices
 * and running word counts alone.
 */
#include "model/SectionPlan.h"

#include <algorithm>

namespace nivlet {

// A name that matches no genre becomes Genre::other, so an unknown genre does not make the whole
// plan unreadable. The unknown name is not kept: writing the plan again stores "other".
Genre genreFromJson(const ordered_json& value, std::string_view what) {
    return enumFromRaw<Genre>(Json::asString(value, what)).value_or(Genre::other);
}

ordered_json SectionPlan::Anchor::toJson() const {
    ordered_json out = ordered_json::object();
    out["block"] = block;
    // An absent offset means the block's end, so it is left out rather than written as 0, which
    // would be the block's start.
    if (offset) out["offset"] = *offset;
    if (sentence) out["sentence"] = *sentence;
    return out;
}

SectionPlan::Anchor SectionPlan::Anchor::fromJson(const ordered_json& value) {
    Json::asObject(value, "an anchor");
    return Anchor{Json::requiredString(value, "block"), Json::optionalInt(value, "offset"),
                  Json::optionalString(value, "sentence")};
}

ordered_json SectionPlan::Term::toJson() const {
    ordered_json out = ordered_json::object();
    out["term"] = term;
    out["sentence"] = sentence.toJson();
    return out;
}

SectionPlan::Term SectionPlan::Term::fromJson(const ordered_json& value) {
    Json::asObject(value, "a term");
    return Term{Json::requiredString(value, "term"), Anchor::fromJson(Json::required(value, "sentence"))};
}

ordered_json SectionPlan::Shape::toJson() const {
    ordered_json out = ordered_json::object();
    out["kind"] = rawValue(kind);
    out["sentence"] = sentence.toJson();
    return out;
}

SectionPlan::Shape SectionPlan::Shape::fromJson(const ordered_json& value) {
    Json::asObject(value, "a shape");
    // Unlike a genre, the kind has no fallback value here.
    return Shape{Json::requiredEnum<Kind>(value, "kind"), Anchor::fromJson(Json::required(value, "sentence"))};
}

ordered_json SectionPlan::Section::toJson() const {
    ordered_json out = ordered_json::object();
    out["end"] = end.toJson();
    out["title"] = title;
    out["keyIdeas"] = keyIdeas;
    if (ideaSentences) {
        ordered_json list = ordered_json::array();
        // A key idea without a sentence is written as null instead of being skipped, because
        // entries are matched to key ideas by position. With three ideas and no sentence for the
        // second, the list is anchor, null, anchor.
        for (const auto& a : *ideaSentences) list.push_back(a ? a->toJson() : ordered_json(nullptr));
        out["ideaSentences"] = std::move(list);
    }
    if (terms) {
        ordered_json list = ordered_json::array();
        for (const auto& t : *terms) list.push_back(t.toJson());
        out["terms"] = std::move(list);
    }
    if (shape) out["shape"] = shape->toJson();
    out["genre"] = rawValue(genre);
    return out;
}

SectionPlan::Section SectionPlan::Section::fromJson(const ordered_json& value) {
    Json::asObject(value, "a section");
    Section s;
    s.end = Anchor::fromJson(Json::required(value, "end"));
    s.title = Json::requiredString(value, "title");
    s.keyIdeas = Json::stringList(Json::requiredArray(value, "keyIdeas"), "\"keyIdeas\"");
    if (const auto* list = Json::optionalArray(value, "ideaSentences"))
        s.ideaSentences = Json::list(*list, [](const ordered_json& a) {
            return a.is_null() ? std::optional<Anchor>() : std::optional(Anchor::fromJson(a));
        });
    if (const auto* list = Json::optionalArray(value, "terms")) s.terms = Json::list(*list, Term::fromJson);
    if (const auto* shape = Json::optional(value, "shape")) s.shape = Shape::fromJson(*shape);
    s.genre = genreFromJson(Json::required(value, "genre"));
    return s;
}

// Walks the breaks once and returns the first problem found. Take candidates with end/words of
// 50/120, 90/210 and 140/330, a minimum of 100 and a maximum of 300. Breaks 50, 140 give sections
// of 120 and 210 words and pass; breaks 50, 90, 140 stop at the second section with "a section has
// 90 words".
std::optional<std::string> SectionPlan::problem(const std::vector<std::int64_t>& breaks,
                                                const std::vector<BreakCandidate>& candidates, std::int64_t min,
                                                std::int64_t max) {
    if (breaks.empty()) return "no sections";
    // The empty test must come first, since back() needs an element. Ending at the last candidate
    // ensures that no text is left over after the last section.
    if (candidates.empty() || breaks.back() != candidates.back().end)
        return "the last section does not end at the end of the text";
    std::int64_t previous = 0;
    std::int64_t wordsBefore = 0;
    for (const std::int64_t end : breaks) {
        // Candidates are in token order, so their ends rise.
        const auto found = std::lower_bound(candidates.begin(), candidates.end(), end,
                                            [](const BreakCandidate& c, std::int64_t e) { return c.end < e; });
        // The search yields the first candidate whose end is not below the break, which may be a
        // later one: with candidates at 50 and 90, a break at 60 finds 90. Hence the test for
        // equality.
        if (found == candidates.end() || found->end != end)
            return "token " + std::to_string(end) + " is not a candidate break";
        // As `previous` starts at 0, this refuses a first break at 0 as well as a repeated or
        // falling one.
        if (previous >= end) return "breaks are out of order";
        // Candidates count words from the start of the text, so a section's own count is the
        // difference from the previous break.
        const std::int64_t words = found->words - wordsBefore;
        if (words < min || words > max) return "a section has " + std::to_string(words) + " words";
        previous = end;
        wordsBefore = found->words;
    }
    return std::nullopt;
}

ordered_json SectionPlan::toJson() const {
    ordered_json out = ordered_json::object();
    ordered_json list = ordered_json::array();
    for (const auto& s : sections) list.push_back(s.toJson());
    out["sections"] = std::move(list);
    out["model"] = model;
    // JSON has no notation for NaN or infinity, so the date passes through Json::finite first.
    out["createdAt"] = Json::finite(createdAt, "\"createdAt\"");
    return out;
}

SectionPlan SectionPlan::fromJson(const ordered_json& value) {
    Json::asObject(value, "a section plan");
    SectionPlan plan;
    plan.sections = Json::list(Json::requiredArray(value, "sections"), Section::fromJson);
    plan.model = Json::requiredString(value, "model");
    plan.createdAt = Json::requiredDouble(value, "createdAt");
    return plan;
}

}  // namespace nivlet
