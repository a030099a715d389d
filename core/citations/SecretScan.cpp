#include "citations/SecretScan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <memory>
#include <set>
#include <string>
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
    std::string pattern;
    std::vector<std::u16string> needles;
    Start start = Start::atNeedle;
    // The characters of the run a match's first piece spans to its very end, when the needle
    // is itself made of them: starts inside one run share that end, so once a try fails at a
    // start known to stand on a word boundary, every later start in the run fails too.
    bool (*run)(char16_t) = nullptr;
};

// `set` at least `count` times. ICU's matcher keeps a backtracking state for every character
// of a counted run (`{n,}`) and runs out of stack on a long one; a fixed count followed by `*`
// keeps one state for the whole run, and matches the same.
std::string atLeast(int count, std::string_view set) {
    return std::string(set) + "{" + std::to_string(count) + "}" + std::string(set) + "*";
}

bool isBase64URL(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
           unit == u'_' || unit == u'-';
}

// A password or token assigned in code or configuration. The keyword may end a longer name
// ("DB_PASSWORD", "spring.datasource.password", npm's "_authToken", the secret half of an AWS
// key), never a word ("mypassword"). A quoted value is one of 12 or more characters without
// blanks; an unquoted one (YAML, properties, .env, .pypirc) fills the rest of its line, has 8
// or more characters and a digit, and holds nothing that makes it an expression, a reference
// or a placeholder (brackets, "$", quotes, ",", ";", "=" or ":"), so `password = os.environ`,
// `password: ${DB_PASSWORD}` and `password: ********` pass.
std::string passwordAssignment() {
    const std::string unquoted = R"([^\s"'`\$\(\)\{\}\[\]<>;,=:])";
    return R"((?i)(?<![^\W_]))"
           R"((?:password|passwd|secret|api[_\-]?key|access[_\-]?token|auth[_\-]?token|client[_\-]?secret)"
           R"(|secret[_\-]?(?:access[_\-]?)?key|auth)\b)"
           R"(["']?\s*(?::=|=>|[:=]))"
           R"((?:\s*["'])" + atLeast(12, R"([^"'\s])") + R"(["'])"
           R"(|[ \t]*(?=)" + unquoted + R"({8})(?=)" + unquoted + R"(*[0-9]))" + unquoted +
           R"(*=*(?=[ \t]*(?:[\r\n#]|$))))";
}

// Vendors' published prefixes, each with the length and alphabet of what follows. The kind
// names are shown to the reader ("Not sent: AWS key in the text"), so they are interface.
const std::vector<Detector>& detectors() {
    static const std::vector<Detector> table = [] {
        const std::string base64URL = R"([A-Za-z0-9_\-])";
        return std::vector<Detector>{
            {"AWS key", R"(\b(?:AKIA|ASIA)[0-9A-Z]{16}\b)", {u"AKIA", u"ASIA"}},
            {"GitHub token",
             R"(\b(?:(?:ghp|gho|ghu|ghs|ghr)_)" + atLeast(36, "[A-Za-z0-9]") + "|github_pat_" +
                 atLeast(22, "[A-Za-z0-9_]") + R"()\b)",
             {u"ghp_", u"gho_", u"ghu_", u"ghs_", u"ghr_", u"github_pat_"}},
            {"Anthropic key", R"(\bsk-ant-)" + atLeast(20, base64URL), {u"sk-ant-"}},
            {"OpenAI key", R"(\bsk-(?:proj-)?)" + atLeast(32, base64URL), {u"sk-"}},
            {"Slack token", R"(\b(?:xoxb|xoxp|xoxa|xoxr|xoxs|xoxe)-)" + atLeast(10, R"([A-Za-z0-9\-])"), {u"xox"}},
            {"Google key", R"(\bAIza[A-Za-z0-9_\-]{35}\b)", {u"AIza"}},
            {"Stripe key", R"(\b(?:sk|rk)_live_)" + atLeast(16, "[A-Za-z0-9]") + R"(\b)", {u"sk_live_", u"rk_live_"}},
            // PEM armour of any key type; OpenPGP's armour adds " BLOCK".
            {"Private key", R"(-----BEGIN [A-Z ]*PRIVATE KEY(?: BLOCK)?-----)", {u"-----BEGIN "}},
            {"JSON web token",
             R"(\beyJ)" + atLeast(10, base64URL) + R"(\.eyJ)" + atLeast(10, base64URL) + R"(\.)" +
                 atLeast(10, base64URL),
             {u"eyJ"}, Start::atNeedle, isBase64URL},
            {"Password or token", passwordAssignment(), {u"pass", u"secret", u"api", u"access", u"auth", u"client"},
             Start::atNeedleAnyCase},
            {"Password in a URL", R"(\b[A-Za-z][A-Za-z0-9+.\-]*://[^/\s:@]+:)" + atLeast(6, R"([^/\s:@])") + "@",
             {u"://"}, Start::beforeScheme},
            {"GitLab token", R"(\bglpat-)" + atLeast(20, base64URL), {u"glpat-"}},
            {"Slack webhook", R"(\bhooks\.slack\.com/(?:services|workflows|triggers)/)" + atLeast(43, "[A-Za-z0-9+/]"),
             {u"hooks.slack.com/"}},
            {"npm token", R"(\bnpm_[A-Za-z0-9]{36}\b)", {u"npm_"}},
            // An upload token is a macaroon whose first bytes name the index.
            {"PyPI token", R"(\bpypi-AgEIcHlwaS5vcmc)" + atLeast(50, base64URL), {u"pypi-AgEIcHlwaS5vcmc"}},
        };
    }();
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

// What one try of a pattern may do: about a million steps of ICU's matcher (its time limit
// counts steps, ten thousand to the unit), far beyond what a try over any real credential
// takes. A try that runs out counts as a find: the text is held, never passed as clean.
constexpr int32_t tryLimit = 100;

using Found = std::set<std::pair<std::int64_t, std::string>>;

// Where the run of `run` characters that holds `start` ends.
std::size_t runEnd(std::u16string_view text, std::size_t start, bool (*run)(char16_t)) {
    while (start < text.size() && run(text[start])) ++start;
    return start;
}

// Adds every (line, kind) the patterns find in `units` to `found`. Each pattern is tried only
// where its quick test says a match may begin; taking the starts in order and going on after
// each match finds exactly the matches a search over the whole text finds. Every try starts
// afresh, so one that could not finish leaves the next one untouched.
void scan(const icu::UnicodeString& units, Found& found) {
    const std::u16string_view text(units.getBuffer(), static_cast<std::size_t>(units.length()));
    Lines lines(units);
    const std::vector<Compiled>& patterns = compiled();
    const std::vector<std::vector<std::size_t>> starts = candidates(units, patterns);
    for (std::size_t d = 0; d < patterns.size(); ++d) {
        if (starts[d].empty()) continue;
        const Detector& detector = *patterns[d].detector;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(patterns[d].pattern->matcher(units, status));
        if (U_SUCCESS(status)) matcher->setTimeLimit(tryLimit, status);
        if (U_FAILURE(status)) {
            found.emplace(lines.lineOf(static_cast<int32_t>(starts[d].front())), detector.kind);
            continue;
        }
        std::size_t searchedTo = 0;
        for (std::size_t start : starts[d]) {
            if (start < searchedTo) continue;
            UErrorCode tried = U_ZERO_ERROR;
            matcher->region(static_cast<int32_t>(start), units.length(), tried);
            matcher->useTransparentBounds(true);
            const bool matched = matcher->lookingAt(tried);
            const bool held = matched || U_FAILURE(tried);
            if (held) found.emplace(lines.lineOf(static_cast<int32_t>(start)), detector.kind);
            if (matched) {
                searchedTo = std::max<std::size_t>(static_cast<std::size_t>(matcher->end(tried)), start + 1);
            } else if (detector.run) {
                // Later starts in this run end where this one did, on the same line: once this
                // one is held they add nothing, and when this one stands after a character of
                // the run that is no word character (so on a boundary) they fail where it failed.
                const bool onBoundary = start > 0 && detector.run(text[start - 1]) &&
                                        !(isASCIILetterOrDigit(text[start - 1]) || text[start - 1] == u'_');
                if (held || onBoundary) searchedTo = runEnd(text, start, detector.run);
            }
        }
    }
}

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
    Found found;
    scan(Text::toUTF16(text), found);
    // Text in a wide encoding read as bytes (UTF-16 or UTF-32 without a usable mark) has a
    // NUL beside every ASCII character: without them, its credentials read as they were
    // written. Dropping NULs keeps every line feed, so lines stay where they were.
    if (text.find('\0') != std::string_view::npos) {
        std::string narrowed(text);
        std::erase(narrowed, '\0');
        scan(Text::toUTF16(narrowed), found);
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
