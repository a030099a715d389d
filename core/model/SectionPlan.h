#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/Genre.h"
#include "platform/Date.h"
#include "platform/Record.h"

namespace nivlet {

// The stored division of a document into reading sections.
struct SectionPlan {
    static constexpr std::size_t maxTerms = 3;

    // A place in the document: the end of a block, or of a sentence inside it.
    struct Anchor {
        std::string block;
        std::optional<std::int64_t> offset;   // UTF-16 units into the block's text; absent: the block's end
        std::optional<std::string> sentence;  // the reading plan's sentence id

        auto fields() const { return std::tie(block, offset, sentence); }
        bool operator==(const Anchor& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Anchor fromJson(const ordered_json& value);
    };

    struct Term {
        std::string term;
        Anchor sentence;

        auto fields() const { return std::tie(term, sentence); }
        bool operator==(const Term& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Term fromJson(const ordered_json& value);
    };

    struct Shape {
        enum class Kind { table, steps, chain };
        Kind kind = Kind::table;
        Anchor sentence;

        auto fields() const { return std::tie(kind, sentence); }
        bool operator==(const Shape& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Shape fromJson(const ordered_json& value);
    };

    struct Section {
        Anchor end;
        std::string title;
        std::vector<std::string> keyIdeas;
        std::optional<std::vector<std::optional<Anchor>>> ideaSentences;  // one entry per key idea
        std::optional<std::vector<Term>> terms;
        std::optional<Shape> shape;
        Genre genre = Genre::other;

        auto fields() const { return std::tie(end, title, keyIdeas, ideaSentences, terms, shape, genre); }
        bool operator==(const Section& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Section fromJson(const ordered_json& value);
    };

    // A place where a section may end: `end` is the index of the token after it, `words` the
    // word tokens up to it, `anchor` how a stored plan names it.
    struct BreakCandidate {
        std::int64_t end = 0;
        std::int64_t words = 0;
        Anchor anchor;

        auto fields() const { return std::tie(end, words, anchor); }
        bool operator==(const BreakCandidate& other) const { return Record::same(*this, other); }
    };

    // Why a list of section ends (exclusive token indices) is not an acceptable cut, in the
    // words a section planner is told; nothing when every section ends at a candidate and holds
    // between `min` and `max` words.
    static std::optional<std::string> problem(const std::vector<std::int64_t>& breaks,
                                              const std::vector<BreakCandidate>& candidates, std::int64_t min,
                                              std::int64_t max);

    std::vector<Section> sections;
    std::string model;
    Date createdAt = 0;

    auto fields() const { return std::tie(sections, model, createdAt); }
    bool operator==(const SectionPlan& other) const { return Record::same(*this, other); }
    ordered_json toJson() const;
    static SectionPlan fromJson(const ordered_json& value);
};

template <>
struct EnumNames<SectionPlan::Shape::Kind> {
    static constexpr std::array<std::string_view, 3> names{"table", "steps", "chain"};
};

}  // namespace nivlet
