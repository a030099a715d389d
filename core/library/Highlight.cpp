#include "library/Highlight.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "platform/Text.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

// The pieces of `text` between scalars for which `separates` holds, empty pieces dropped,
// joined by one space.
std::string joinedPieces(std::string_view text, bool (*separates)(UChar32)) {
    std::string out;
    std::size_t pieceStart = 0;
    bool inPiece = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    auto endPiece = [&](std::size_t end) {
        if (!inPiece) return;
        if (!out.empty()) out += ' ';
        out.append(text.substr(pieceStart, end - pieceStart));
        inPiece = false;
    };
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && separates(c)) {
            endPiece(static_cast<std::size_t>(start));
        } else if (!inPiece) {
            pieceStart = static_cast<std::size_t>(start);
            inPiece = true;
        }
    }
    endPiece(text.size());
    return out;
}

bool isNewlineScalar(UChar32 c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

std::string_view label(HighlightColour colour) {
    static constexpr std::array<std::string_view, 4> labels{"Yellow", "Green", "Blue", "Pink"};
    return labels[static_cast<std::size_t>(colour)];
}

HighlightColour storedColour(const std::optional<std::string>& stored) {
    if (!stored) return HighlightColour::yellow;
    return enumFromRaw<HighlightColour>(*stored).value_or(HighlightColour::yellow);
}

std::string_view label(Highlight::Kind kind) { return kind == Highlight::Kind::sentence ? "Sentence" : "Selection"; }

std::optional<std::string> Highlight::line(const std::optional<std::string>& note) {
    if (!note) return std::nullopt;
    const std::string joined = joinedPieces(*note, isNewlineScalar);
    const std::string_view trimmed = Text::trimmed(joined, Text::isSpaceOrTab);
    if (trimmed.empty()) return std::nullopt;
    const auto boundaries = Text::graphemeBoundaries(trimmed);
    if (boundaries.size() - 1 <= maxWhy) return std::string(trimmed);
    return std::string(trimmed.substr(0, boundaries[maxWhy]));
}

std::string Highlight::comparable(std::string_view text) {
    return Text::lowercased(joinedPieces(text, Text::isWhiteSpace));
}

bool Highlight::overlaps(const Highlight& other) const {
    if (documentID != other.documentID) return false;
    if (words && other.words) return words->overlaps(*other.words);
    return comparable(original.value_or(text)) == comparable(other.original.value_or(other.text));
}

std::vector<UUID> Highlight::documents() const {
    std::vector<UUID> out;
    auto add = [&](const std::optional<UUID>& id) {
        if (id && std::find(out.begin(), out.end(), *id) == out.end()) out.push_back(*id);
    };
    add(documentID);
    for (const SourceRef& source : sources) {
        if (source.passage) add(source.passage->document);
    }
    return out;
}

std::string Highlight::sourceLine() const {
    std::string out = documentTitle;
    if (!documentInLibrary) out += " · Removed";
    out += " · ";
    out += label(kind);
    return out;
}

std::optional<WordRange> Highlight::range(const ReadingPlan& plan) const {
    if (!words) return std::nullopt;
    return words->settled(plan);
}

std::optional<std::int64_t> Highlight::token(const ReadingPlan& plan) const {
    if (const auto settled = range(plan)) return settled->first;
    if (sentence) {
        const std::string key = comparable(*sentence);
        if (sentenceID) {
            const ReadingPlan::Sentence* named = plan.sentence(*sentenceID);
            if (named && comparable(named->text) == key) return named->tokens.lower;
        }
        for (const auto& candidate : plan.sentences) {
            if (comparable(candidate.text) == key) return candidate.tokens.lower;
        }
        // A stored sentence that the changed plan splits reads as its first part followed by more.
        for (const auto& candidate : plan.sentences) {
            if (!candidate.text.empty() && key.starts_with(comparable(candidate.text))) return candidate.tokens.lower;
        }
    }
    if (block) {
        for (const auto& t : plan.tokens) {
            if (t.block == *block) return t.index;
        }
    }
    return std::nullopt;
}

}  // namespace nivlet
