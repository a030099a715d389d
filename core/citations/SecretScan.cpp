#include "citations/SecretScan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <memory>
#include <set>
#include <unordered_set>
#include <utility>

#include <unicode/regex.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>

#include "platform/Text.h"

namespace nivlet::SecretScan {

namespace {

// Where a match of a detector can begin: every match starts with one of its needles (for a
// password assignment in any case), except a URL's, whose scheme ends at the needle "://".
// The quick test leaves a place out only for what the pattern requires there and after it (a
// needle; a scheme's ASCII letters, digits and signs); whatever depends on what stands before
// a start (a word boundary after a mark or a format character, say) is left to the pattern,
// tried at that start.
enum class Start { atNeedle, atNeedleAnyCase, beforeScheme };

struct Detector {
    const char* kind;
    const char* pattern;
    std::vector<std::u16string> needles;
    Start start = Start::atNeedle;
};

// Vendors' published prefixes, each with the length and alphabet of what follows. The kind
// names are shown to the reader ("Not sent: AWS key in the text"), so they are interface.
const std::vector<Detector>& detectors() {
    static const std::vector<Detector> table = {
        {"AWS key", R"(\b(?:AKIA|ASIA)[0-9A-Z]{16}\b)", {u"AKIA", u"ASIA"}},
        {"GitHub token", R"(\b(?:(?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36,}|github_pat_[A-Za-z0-9_]{22,})\b)",
         {u"ghp_", u"gho_", u"ghu_", u"ghs_", u"ghr_", u"github_pat_"}},
        {"Anthropic key", R"(\bsk-ant-[A-Za-z0-9_\-]{20,})", {u"sk-ant-"}},
        {"OpenAI key", R"(\bsk-(?:proj-)?[A-Za-z0-9_\-]{32,})", {u"sk-"}},
        {"Slack token", R"(\b(?:xoxb|xoxp|xoxa|xoxr|xoxs|xoxe)-[A-Za-z0-9\-]{10,})", {u"xox"}},
        {"Google key", R"(\bAIza[A-Za-z0-9_\-]{35}\b)", {u"AIza"}},
        {"Stripe key", R"(\b(?:sk|rk)_live_[A-Za-z0-9]{16,}\b)", {u"sk_live_", u"rk_live_"}},
        {"Private key", R"(-----BEGIN [A-Z ]*PRIVATE KEY-----)", {u"-----BEGIN "}},
        {"JSON web token", R"(\beyJ[A-Za-z0-9_\-]{10,}\.eyJ[A-Za-z0-9_\-]{10,}\.[A-Za-z0-9_\-]{10,})", {u"eyJ"}},
        {"Password or token",
         R"((?i)\b(?:password|passwd|secret|api[_\-]?key|access[_\-]?token|auth[_\-]?token|client[_\-]?secret)\b)"
         R"(["']?\s*[:=]\s*["'][^"'\s]{12,}["'])",
         {u"pass", u"secret", u"api", u"access", u"auth", u"client"}, Start::atNeedleAnyCase},
        {"Password in a URL", R"(\b[A-Za-z][A-Za-z0-9+.\-]*://[^/\s:@]+:[^/\s:@]{6,}@)", {u"://"},
         Start::beforeScheme},
    };
    return table;
}

struct Compiled {
    const Detector* detector;
    std::unique_ptr<icu::RegexPattern> pattern;
};

// Compiled once per process; a pattern that does not compile is left out.
const std::vector<Compiled>& compiled() {
    static const std::vector<Compiled> patterns = [] {
        std::vector<Compiled> list;
        for (const Detector& detector : detectors()) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            std::unique_ptr<icu::RegexPattern> pattern(
                icu::RegexPattern::compile(Text::toUTF16(detector.pattern), 0, where, status));
            if (U_SUCCESS(status)) list.push_back({&detector, std::move(pattern)});
        }
        return list;
    }();
    return patterns;
}

// The characters beyond ASCII whose full case folding is made of ASCII letters only ("ß" and
// "ẞ" fold to "ss", "ſ" to "s", the Kelvin sign to "k", the ligature "ﬁ" to "fi"): the
// case-insensitive matcher reads them as those letters, so the keywords' needles must too. A
// character folding to ASCII letters and something else never matches a whole keyword.
using ASCIIFolding = std::pair<UChar32, std::u16string>;

struct ASCIIFoldings {
    std::vector<ASCIIFolding> list;  // in rising code-point order
    // For each character of the basic plane, 1 + its place in `list`, or 0: one load per character.
    std::vector<std::uint16_t> placeInPlaneZero = std::vector<std::uint16_t>(0x10000, 0);
};

const ASCIIFoldings& asciiFoldings() {
    static const ASCIIFoldings table = [] {
        ASCIIFoldings foldings;
        std::vector<ASCIIFolding>& list = foldings.list;
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeSet changing(icu::UnicodeString(u"[:Changes_When_Casefolded:]"), status);
        for (int32_t range = 0; U_SUCCESS(status) && range < changing.getRangeCount(); ++range) {
            for (UChar32 c = std::max<UChar32>(changing.getRangeStart(range), 0x80); c <= changing.getRangeEnd(range);
                 ++c) {
                icu::UnicodeString folded(c);
                folded.foldCase();
                std::u16string letters(folded.getBuffer(), static_cast<std::size_t>(folded.length()));
                if (!std::all_of(letters.begin(), letters.end(), [](char16_t u) { return u >= u'a' && u <= u'z'; }))
                    continue;
                list.emplace_back(c, std::move(letters));  // the set's ranges come in rising order
                if (c < 0x10000)
                    foldings.placeInPlaneZero[static_cast<std::size_t>(c)] = static_cast<std::uint16_t>(list.size());
            }
        }
        return foldings;
    }();
    return table;
}

// The code point at `at` (a lone surrogate as itself) and its length in units.
std::pair<UChar32, std::size_t> codePointIn(std::u16string_view text, std::size_t at) {
    const char16_t unit = text[at];
    if (U16_IS_LEAD(unit) && at + 1 < text.size() && U16_IS_TRAIL(text[at + 1]))
        return {U16_GET_SUPPLEMENTARY(unit, text[at + 1]), 2};
    return {unit, 1};
}

// The ASCII letters a character beyond ASCII folds to; none when it folds to anything else.
std::optional<std::u16string_view> foldedToASCII(UChar32 c) {
    const ASCIIFoldings& foldings = asciiFoldings();
    if (c < 0x10000) {
        const std::uint16_t place = foldings.placeInPlaneZero[static_cast<std::size_t>(c)];
        if (place == 0) return std::nullopt;
        return foldings.list[place - 1u].second;
    }
    const std::vector<ASCIIFolding>& table = foldings.list;
    const auto found = std::lower_bound(table.begin(), table.end(), c,
                                        [](const ASCIIFolding& entry, UChar32 key) { return entry.first < key; });
    if (found == table.end() || found->first != c) return std::nullopt;
    return found->second;
}

// Whether the text at `at` reads as `needle`; with `anyCase`, as the matcher compares a
// case-insensitive literal: both sides fully case-folded. A needle that ends inside a folded
// character (the first "s" of "ß") counts as found: the pattern decides.
bool startsWithAt(std::u16string_view text, std::size_t at, std::u16string_view needle, bool anyCase) {
    if (!anyCase) return text.substr(at, needle.size()) == needle;
    std::size_t matched = 0;
    while (matched < needle.size() && at < text.size()) {
        if (const char16_t unit = text[at]; unit < 128) {
            if ((unit >= u'A' && unit <= u'Z' ? unit + 32 : unit) != needle[matched]) return false;
            ++matched;
            ++at;
            continue;
        }
        const auto [c, length] = codePointIn(text, at);
        const std::optional<std::u16string_view> folded = foldedToASCII(c);
        if (!folded) return false;
        for (std::size_t k = 0; k < folded->size() && matched < needle.size(); ++k, ++matched)
            if ((*folded)[k] != needle[matched]) return false;
        at += length;
    }
    return matched == needle.size();
}

bool isASCIILetter(char16_t unit) { return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z'); }
bool isASCIILetterOrDigit(char16_t unit) { return isASCIILetter(unit) || (unit >= u'0' && unit <= u'9'); }
bool isSchemeUnit(char16_t unit) { return isASCIILetterOrDigit(unit) || unit == u'+' || unit == u'.' || unit == u'-'; }

// Where a URL's match can begin in the scheme run that ends before the "://" at `colon`: a
// letter with a word boundary before it. Inside the run that boundary is a matter of ASCII
// (after '+', '.' or '-', never after a letter or a digit). At the run's first unit it depends
// on what stands before the run, which the boundary reads through marks and format characters,
// so that start is always offered and the pattern's own boundary decides. Every start inside
// the run gives the same match (the run up to "://", then the same rest), so the first stands
// for all of them.
void addSchemeStarts(std::u16string_view text, std::size_t colon, std::vector<std::size_t>& starts) {
    std::size_t run = colon;
    while (run > 0 && isSchemeUnit(text[run - 1])) --run;
    if (run < colon && isASCIILetter(text[run])) starts.push_back(run);
    for (std::size_t p = run + 1; p < colon; ++p) {
        if (isASCIILetter(text[p]) && !isASCIILetterOrDigit(text[p - 1])) {
            starts.push_back(p);
            return;
        }
    }
}

// Where each detector's matches may begin, in rising order: one pass over the text.
std::vector<std::vector<std::size_t>> candidates(const icu::UnicodeString& units,
                                                 const std::vector<Compiled>& patterns) {
    const std::u16string_view text(units.getBuffer(), static_cast<std::size_t>(units.length()));
    // For each ASCII character, the detectors with a needle beginning with it.
    std::array<std::vector<std::size_t>, 128> byFirst;
    for (std::size_t d = 0; d < patterns.size(); ++d) {
        const Detector& detector = *patterns[d].detector;
        for (const std::u16string& needle : detector.needles) {
            const char16_t first = needle.front();
            auto add = [&](char16_t c) {
                if (std::find(byFirst[c].begin(), byFirst[c].end(), d) == byFirst[c].end()) byFirst[c].push_back(d);
            };
            add(first);
            if (detector.start == Start::atNeedleAnyCase && first >= u'a' && first <= u'z')
                add(static_cast<char16_t>(first - 32));
        }
    }
    std::vector<std::vector<std::size_t>> found(patterns.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        char16_t unit = text[at];
        const bool folded = unit >= 128;  // then only the case-insensitive needles can match here
        if (folded) {
            const std::optional<std::u16string_view> letters = foldedToASCII(codePointIn(text, at).first);
            if (!letters) continue;
            unit = letters->front();
        }
        if (byFirst[unit].empty()) continue;
        const char16_t lower = unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
        for (std::size_t d : byFirst[unit]) {
            const Detector& detector = *patterns[d].detector;
            const bool anyCase = detector.start == Start::atNeedleAnyCase;
            if (folded && !anyCase) continue;
            for (const std::u16string& needle : detector.needles) {
                if (needle.front() != (anyCase ? lower : unit) || !startsWithAt(text, at, needle, anyCase)) continue;
                if (detector.start == Start::beforeScheme) {
                    addSchemeStarts(text, at, found[d]);
                } else {
                    found[d].push_back(at);
                }
                break;
            }
        }
    }
    return found;
}

// Line numbers of UTF-16 offsets; the table of line starts is made on the first question.
class Lines {
public:
    explicit Lines(const icu::UnicodeString& text) : text_(text) {}

    std::int64_t lineOf(std::int32_t offset) {
        if (starts_.empty()) {
            starts_.push_back(0);
            const char16_t* units = text_.getBuffer();
            for (std::int32_t i = 0; i < text_.length(); ++i)
                if (units[i] == u'\n') starts_.push_back(i + 1);
        }
        auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
        return after - starts_.begin();
    }

private:
    const icu::UnicodeString& text_;
    std::vector<std::int32_t> starts_;
};

}  // namespace

std::vector<std::string> kindNames() {
    std::vector<std::string> names;
    for (const Detector& detector : detectors()) names.emplace_back(detector.kind);
    return names;
}

std::vector<std::string> patterns() {
    std::vector<std::string> list;
    for (const Detector& detector : detectors()) list.emplace_back(detector.pattern);
    return list;
}

std::vector<Hit> hits(std::string_view text) {
    if (text.empty()) return {};
    const icu::UnicodeString units = Text::toUTF16(text);
    Lines lines(units);
    std::set<std::pair<std::int64_t, std::string>> found;
    const std::vector<Compiled>& patterns = compiled();
    const std::vector<std::vector<std::size_t>> starts = candidates(units, patterns);
    // Each detector is tried only where a match can begin; taking the starts in order and
    // going on after each match finds exactly the matches a search over the whole text finds.
    for (std::size_t d = 0; d < patterns.size(); ++d) {
        if (starts[d].empty()) continue;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(patterns[d].pattern->matcher(units, status));
        if (U_FAILURE(status)) continue;
        std::int64_t searchedTo = 0;
        for (std::size_t start : starts[d]) {
            if (static_cast<std::int64_t>(start) < searchedTo) continue;
            matcher->region(static_cast<int32_t>(start), units.length(), status);
            matcher->useTransparentBounds(true);
            if (!matcher->lookingAt(status) || U_FAILURE(status)) continue;
            found.emplace(lines.lineOf(static_cast<int32_t>(start)), patterns[d].detector->kind);
            searchedTo = std::max<std::int64_t>(matcher->end(status), static_cast<std::int64_t>(start) + 1);
        }
    }
    std::vector<Hit> list;
    list.reserve(found.size());
    for (const auto& [line, kind] : found) list.push_back({kind, line});
    return list;
}

std::vector<std::string> kinds(std::string_view text) {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const Hit& hit : hits(text))
        if (seen.insert(hit.kind).second) names.push_back(hit.kind);
    return names;
}

}  // namespace nivlet::SecretScan
