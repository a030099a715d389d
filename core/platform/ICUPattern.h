#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace nivlet {

// One compiled ICU regular expression (the syntax Apple's regular-expression search
// uses: \p{..}, inline flags, \b by simple word boundaries). The compiled pattern is immutable
// and shared; every search makes its own matcher, so one pattern may be used from any thread.
// Texts are UTF-8; positions given back are byte offsets into the searched text.
class ICUPattern {
public:
    // Throws std::invalid_argument for a pattern that does not compile (a programming error:
    // every pattern is a constant).
    explicit ICUPattern(std::string_view pattern, std::uint32_t flags = 0);
    ~ICUPattern();
    ICUPattern(const ICUPattern&) = delete;
    ICUPattern& operator=(const ICUPattern&) = delete;

    // A search ICU could not finish: past its time limit, out of its backtracking stack, or any
    // other failure of the matcher. Callers decide what an unfinished search means; every caller
    // on outside text catches it.
    struct Unfinished {};

    struct Match {
        std::size_t start = 0;  // byte offsets of the whole match
        std::size_t end = 0;
        std::vector<std::optional<std::string>> groups;  // group 0 is the whole match
        const std::string& text() const { return *groups.front(); }
        std::optional<std::string> group(std::size_t i) const { return i < groups.size() ? groups[i] : std::nullopt; }
    };

    // Whether the pattern is found anywhere in `text`. With a time limit (in the matcher's
    // steps, each roughly a millisecond) a search that runs past it throws Unfinished.
    bool search(std::string_view text, std::int32_t timeLimit = 0) const;
    // The first match, if any.
    std::optional<Match> first(std::string_view text, std::int32_t timeLimit = 0) const;
    // Every match from left to right, the next search starting where the last match ended.
    std::vector<Match> all(std::string_view text, std::int32_t timeLimit = 0) const;
    // Whether the whole text matches.
    bool matchesWhole(std::string_view text) const;
    // Every match replaced by `replacement`, in which $1… name groups.
    std::string replacingAll(std::string_view text, std::string_view replacement) const;

private:
    std::vector<Match> matches(std::string_view text, std::int32_t timeLimit, std::size_t limit) const;

    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

// `text` with every run of white space ("\s": tab, line feed, form feed, carriage return and the
// Unicode separators) longer than `longest` characters cut to its first `longest`. A pattern that
// matches white space only through "\s*", "\s+" or a class holding "\s" finds the same things
// in it, without keeping backtracking state for every character of a long run.
std::string shortenedSpaceRuns(std::string_view text, std::size_t longest = 16);

// Whether `c` is white space as "\s" means it.
bool isPatternSpace(std::uint32_t c);

}  // namespace nivlet
