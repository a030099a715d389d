/*
 * Runs ICU regular expressions over UTF-8 text by converting it to UTF-16, matching there and
 * mapping the positions back to bytes. A pattern is compiled once in the constructor; each search
 * then builds a matcher of its own and turns an ICU failure status into an exception. Both the
 * first-match and all-matches calls go through one loop that differs only in its limit. The white
 * space helpers at the end need no pattern: they shorten long runs in a text before it is
 * searched.
 */
#include "platform/ICUPattern.h"

#include <cstdint>
#include <stdexcept>

#include <unicode/regex.h>

#include "platform/Text.h"

namespace nivlet {

struct ICUPattern::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// Byte offsets of every UTF-16 index of `text`, so matches map back to the UTF-8 text.
class OffsetMap {
public:
    // ASCII text leaves the table empty, and an index then serves as its own byte offset.
    // Otherwise there is one entry per UTF-16 unit: "é€😀" gives 0, 2, 5, 5, 9, where both halves
    // of the surrogate pair point at the emoji's first byte.
    OffsetMap(std::string_view utf8, const icu::UnicodeString& utf16) {
        if (Text::isASCII(utf8)) return;
        offsets_.reserve(static_cast<std::size_t>(utf16.length()) + 1);
        std::size_t byte = 0;
        for (std::int32_t i = 0; i < utf16.length();) {
            const UChar32 c = utf16.char32At(i);
            const std::int32_t units = U16_LENGTH(c);
            const std::size_t bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            for (std::int32_t k = 0; k < units; ++k) offsets_.push_back(byte);
            byte += bytes;
            i += units;
        }
        // The extra entry maps the index one past the last unit, which is the end of a match that
        // reaches the end of the text.
        offsets_.push_back(byte);
    }
    std::size_t operator()(std::int32_t index) const {
        return offsets_.empty() ? static_cast<std::size_t>(index) : offsets_[static_cast<std::size_t>(index)];
    }

private:
    std::vector<std::size_t> offsets_;
};

// ICU calls do nothing once the status holds a failure, so one check can cover several calls in a
// row. Warnings are not failures and pass.
void check(UErrorCode status) {
    if (U_FAILURE(status)) throw ICUPattern::Unfinished{};
}

}  // namespace

ICUPattern::ICUPattern(std::string_view pattern, std::uint32_t flags) : compiled_(std::make_unique<Compiled>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    compiled_->pattern.reset(icu::RegexPattern::compile(Text::toUTF16(pattern), flags, parseError, status));
    if (U_FAILURE(status)) throw std::invalid_argument("bad pattern: " + std::string(pattern));
}

// Defined here because destroying the unique_ptr needs the complete type of Compiled.
ICUPattern::~ICUPattern() = default;

bool ICUPattern::search(std::string_view text, std::int32_t timeLimit) const {
    // The matcher refers to this string rather than copying it, so it must be a named local that
    // outlives the matcher.
    const icu::UnicodeString units = Text::toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(units, status));
    check(status);
    if (timeLimit > 0) matcher->setTimeLimit(timeLimit, status);
    const bool found = matcher->find(status);
    check(status);
    return found;
}

std::optional<ICUPattern::Match> ICUPattern::first(std::string_view text, std::int32_t timeLimit) const {
    std::vector<Match> found = matches(text, timeLimit, 1);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::vector<ICUPattern::Match> ICUPattern::all(std::string_view text, std::int32_t timeLimit) const {
    return matches(text, timeLimit, SIZE_MAX);
}

std::vector<ICUPattern::Match> ICUPattern::matches(std::string_view text, std::int32_t timeLimit,
                                                   std::size_t limit) const {
    const icu::UnicodeString units = Text::toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(units, status));
    check(status);
    if (timeLimit > 0) matcher->setTimeLimit(timeLimit, status);
    const OffsetMap map(text, units);
    std::vector<Match> found;
    // A failure makes find return false just as running out of matches does. The check after the
    // loop tells them apart and throws, dropping the matches collected so far.
    while (found.size() < limit && matcher->find(status)) {
        Match match;
        match.start = map(matcher->start(status));
        match.end = map(matcher->end(status));
        // groupCount leaves out group 0, hence the "<=". A group that took no part starts at -1
        // and is kept as an empty optional, so numbering holds: (a)|(b) on "b" gives "b", nothing,
        // "b".
        for (std::int32_t g = 0; g <= matcher->groupCount(); ++g) {
            const std::int32_t s = matcher->start(g, status);
            if (s < 0) {
                match.groups.emplace_back();
            } else {
                const std::size_t b = map(s), e = map(matcher->end(g, status));
                match.groups.emplace_back(std::string(text.substr(b, e - b)));
            }
        }
        found.push_back(std::move(match));
    }
    check(status);
    return found;
}

bool ICUPattern::matchesWhole(std::string_view text) const {
    const icu::UnicodeString units = Text::toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(units, status));
    check(status);
    const bool whole = matcher->matches(status);
    check(status);
    return whole;
}

std::string ICUPattern::replacingAll(std::string_view text, std::string_view replacement) const {
    const icu::UnicodeString units = Text::toUTF16(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(units, status));
    check(status);
    if (!matcher->find(status)) return std::string(text);
    matcher->reset();
    const icu::UnicodeString out = matcher->replaceAll(Text::toUTF16(replacement), status);
    check(status);
    return Text::toUTF8(out);
}

bool isPatternSpace(std::uint32_t c) {
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') return true;
    // The separators include the no-break space U+00A0. ASCII is settled above, so vertical tab is
    // not white space here.
    return c >= 0x80 && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_Z_MASK) != 0;
}

std::string shortenedSpaceRuns(std::string_view text, std::size_t longest) {
    std::string out;
    out.reserve(text.size());
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view character = text.substr(i, length);
        const bool space = lead < 0x80 ? isPatternSpace(lead) : isPatternSpace(static_cast<std::uint32_t>(Text::firstScalar(character)));
        // Counts white space characters, not bytes, and mixed kinds share one run. With `longest`
        // 2, four spaces count 1, 2, 3, 4 and the last two are dropped; any other character resets
        // the count.
        run = space ? run + 1 : 0;
        if (run <= longest) out += character;
        i += length;
    }
    return out;
}

}  // namespace nivlet
