#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/Marks.h"
#include "platform/EnumCoder.h"
#include "reading/IndexSpan.h"
#include "reading/ReadingPlan.h"
#include "reading/WordTagger.h"

namespace nivlet {

// Words of a plan read together at one glance, with the word the eye is placed on and why the
// words stand together.
struct ReadingFrame {
    // `longWord` is the case written "long".
    enum class Reason { word, bound, term, name, code, number, key, longWord, heading, card };

    IndexSpan tokens;  // never empty
    std::int64_t head = 0;  // inside `tokens`
    Reason reason = Reason::word;

    auto fields() const { return std::tie(tokens.lower, tokens.upper, head, reason); }  // hashing (Record.h)
    bool operator==(const ReadingFrame&) const = default;
};

template <>
struct EnumNames<ReadingFrame::Reason> {
    static constexpr std::array<std::string_view, 10> names{"word", "bound", "term",    "name",    "code",
                                                            "number", "key", "long", "heading", "card"};
};

// Cuts a plan's tokens into reading frames. Stateless: every call builds its own tagger, so any
// thread may call it.
namespace ReadingFrames {

inline constexpr std::int64_t maxCharacters = 15;      // the usual longest frame
inline constexpr std::int64_t maxTermCharacters = 18;  // with function words before a name, phrase or number pair
inline constexpr std::int64_t longWord = 10;           // letters from which a single word is `long`
inline constexpr double headingSeconds = 0.9;          // how long the display holds a heading frame

// A frame of a plain text, carried without its plan.
struct TextFrame {
    std::vector<std::string> words;
    std::int64_t head = 0;  // index into `words`
    std::vector<Marks> marks;  // parallel to `words`
    double seconds = 0;

    bool operator==(const TextFrame&) const = default;
};

// The frames of every token, in order, each token in exactly one frame.
std::vector<ReadingFrame> frames(const ReadingPlan& plan);
// The frames of the tokens in `range`, clamped to the plan; everything is decided within the range.
std::vector<ReadingFrame> frames(const ReadingPlan& plan, IndexSpan range);
// The same with a given tagger, whose text is replaced block by block.
std::vector<ReadingFrame> frames(const ReadingPlan& plan, IndexSpan range, WordTagger& tagger);
// The frames of a text read as one paragraph, each timed at `wpm` and, when it ends a
// sentence, shown at least `sentenceEnd` seconds.
std::vector<TextFrame> framesForText(std::string_view text, std::int64_t wpm, double sentenceEnd);
// Whether a word of this class, normalised (lower case, letters, numbers and "-" only), is a
// function word: one that waits for the word it leads to.
bool isFunctionWord(LexicalClass kind, std::string_view normalizedWord);
// For each frame, its position repeated once per token it covers: over a whole plan's frames,
// token index → frame index.
std::vector<std::int64_t> index(const std::vector<ReadingFrame>& frames);

}  // namespace ReadingFrames

}  // namespace nivlet
