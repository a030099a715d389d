#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "model/SourceRef.h"
#include "platform/Date.h"
#include "platform/EnumCoder.h"
#include "platform/Record.h"
#include "platform/UUID.h"
#include "reading/WordRange.h"

namespace nivlet {

struct ReadingPlan;

// The four colours a highlight can have, stored by their lower-case names.
enum class HighlightColour { yellow, green, blue, pink };

template <>
struct EnumNames<HighlightColour> {
    static constexpr std::array<std::string_view, 4> names{"yellow", "green", "blue", "pink"};
};

// "Yellow", "Green", "Blue", "Pink".
std::string_view label(HighlightColour colour);
// The colour a stored name gives: yellow for an absent or unknown name (also the schema's default).
HighlightColour storedColour(const std::optional<std::string>& stored);

// A stretch of a document the reader marked: a whole sentence or a selection of words, with
// its wording, an optional one-line note, a colour, its anchor in the reading plan and the
// document and project it belongs to. A highlight outlives its document: it keeps the
// document's id and title and knows when the document is gone.
struct Highlight {
    enum class Kind { sentence, selection };

    // Notes are cut to this many user-perceived characters.
    static constexpr std::size_t maxWhy = 140;

    UUID id;
    Kind kind = Kind::selection;
    std::string text;                     // the wording as the reader now has it
    std::optional<std::string> original;  // the wording before the first rewording
    std::optional<std::string> sentence;  // the plan sentence it stands in, as it read then
    std::optional<std::string> sentenceID;
    std::optional<std::int64_t> block;    // index into the document's blocks
    std::optional<WordRange> words;
    std::optional<std::string> claimID;
    std::vector<SourceRef> sources;
    std::optional<UUID> documentID;
    std::string documentTitle;
    std::optional<std::string> sourceApp;
    std::optional<std::string> sourceURL;
    std::optional<UUID> projectID;
    Date highlightedAt = 0;
    std::optional<Date> rewordedAt;
    bool documentInLibrary = false;
    std::optional<std::string> folderPath;  // the linked folder it belongs to
    std::optional<std::string> why;
    HighlightColour colour = HighlightColour::yellow;

    // The one-line form of a note: line breaks joined by one space, spaces and tabs trimmed
    // from the ends, cut to `maxWhy` characters; absent for an absent or blank note.
    static std::optional<std::string> line(const std::optional<std::string>& note);
    // Words split at white space, joined by one space, lower-cased: how wordings compare.
    static std::string comparable(std::string_view text);

    // Same document, then shared tokens (distinct rows of one table card kept apart), or,
    // when either has no words, equal comparable wordings (the original wording when reworded).
    bool overlaps(const Highlight& other) const;
    // The highlighted document, then the documents its sources' passages name, each once.
    std::vector<UUID> documents() const;
    // "Title · Sentence", with " · Removed" after the title once the document is gone.
    std::string sourceLine() const;
    // The words re-anchored in a (possibly changed) plan; absent without words or when they are gone.
    std::optional<WordRange> range(const ReadingPlan& plan) const;
    // The token the highlight starts at in the plan: by its words, else its sentence, else its block.
    std::optional<std::int64_t> token(const ReadingPlan& plan) const;

    auto fields() const {
        return std::tie(id, kind, text, original, sentence, sentenceID, block, words, claimID, sources, documentID,
                        documentTitle, sourceApp, sourceURL, projectID, highlightedAt, rewordedAt, documentInLibrary,
                        folderPath, why, colour);
    }
    bool operator==(const Highlight& other) const { return Record::same(*this, other); }
};

template <>
struct EnumNames<Highlight::Kind> {
    static constexpr std::array<std::string_view, 2> names{"sentence", "selection"};
};

// "Sentence", "Selection".
std::string_view label(Highlight::Kind kind);

// What adding a highlight came to: stored, or refused for an overlapping highlight already there.
struct HighlightOutcome {
    struct Added {
        Highlight highlight;  // as stored: with its project, its document state and its note's one-line form
        auto fields() const { return std::tie(highlight); }
    };
    struct Already {
        Highlight highlight;  // the existing highlight it overlaps
        auto fields() const { return std::tie(highlight); }
    };

    std::variant<Added, Already> value;

    static HighlightOutcome added(Highlight highlight) { return {Added{std::move(highlight)}}; }
    static HighlightOutcome already(Highlight highlight) { return {Already{std::move(highlight)}}; }
    bool isAdded() const { return value.index() == 0; }
    const Highlight& highlight() const {
        return isAdded() ? std::get<Added>(value).highlight : std::get<Already>(value).highlight;
    }

    auto fields() const { return std::tie(value); }
    bool operator==(const HighlightOutcome& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
