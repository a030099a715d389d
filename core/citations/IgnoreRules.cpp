/*
 * Parses the text of an ignore file into rules and decides from them whether a path is left out.
 * ruleOf() lower-cases a pattern and cuts it into pieces at "/", so the components given to
 * decide() must be lower-cased as well. matches() compares one piece with one name, and
 * matchAnchored() spreads the pieces of an anchored rule over the whole path. Rules stay in file
 * order and are tried from the last, so a later line overrides an earlier one.
 */
#include "citations/IgnoreRules.h"

#include <cstdint>
#include <variant>

#include "citations/PathParts.h"
#include "citations/TextLines.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

std::optional<IgnoreRules::Rule> ruleOf(std::string_view line) {
    // Trailing blanks go, unless a backslash keeps one (and with it the backslash).
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
        if (line.size() >= 2 && line[line.size() - 2] == '\\') break;
        line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '#') return std::nullopt;
    IgnoreRules::Rule rule;
    if (line.front() == '!') {
        rule.negated = true;
        line.remove_prefix(1);
    }
    // The trailing slash goes before the search for "/", so "build/" stays unanchored. The leading
    // slash goes after it, so "/build" is anchored just as "a/b" is.
    if (!line.empty() && line.back() == '/') {
        rule.foldersOnly = true;
        line.remove_suffix(1);
    }
    if (line.empty()) return std::nullopt;
    rule.anchored = line.find('/') != std::string_view::npos;
    if (line.front() == '/') line.remove_prefix(1);
    const std::string lowered = Text::lowercased(line);
    for (std::string_view piece : pathParts(lowered)) rule.pieces.emplace_back(piece);
    // decide() takes the front piece of an unanchored rule, so a rule must have at least one.
    if (rule.pieces.empty()) return std::nullopt;
    return rule;
}

// One element of a parsed pattern.
struct AnyRun {};
struct AnyOne {};
// Stands for a lone backslash at the end of a pattern, which makes the whole pattern match
// nothing.
struct Never {};
// A view into the pattern, so tokens must not outlive the pattern's text.
struct Literal {
    std::string_view character;
};
struct Class {
    bool negated = false;
    // Single characters have equal ends; ranges compare first scalars.
    std::vector<std::pair<std::string_view, std::string_view>> members;
};
using PatternToken = std::variant<AnyRun, AnyOne, Never, Literal, Class>;

// Outside ASCII a character is a whole grapheme, so "?" takes an accented letter in one step
// however many bytes it has.
std::vector<std::string_view> charactersOf(std::string_view text) {
    std::vector<std::string_view> list;
    if (Text::isASCII(text)) {
        for (std::size_t at = 0; at < text.size(); ++at) list.push_back(text.substr(at, 1));
        return list;
    }
    const std::vector<std::size_t> bounds = Text::graphemeBoundaries(text);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) list.push_back(text.substr(bounds[k], bounds[k + 1] - bounds[k]));
    return list;
}

// The class opening at `at` (a "["), and the position after its "]"; nothing when unclosed.
std::optional<std::pair<Class, std::size_t>> classAt(const std::vector<std::string_view>& chars, std::size_t at) {
    Class parsed;
    std::size_t k = at + 1;
    if (k < chars.size() && (chars[k] == "!" || chars[k] == "^")) {
        parsed.negated = true;
        ++k;
    }
    bool first = true;
    for (; k < chars.size(); first = false) {
        // A "]" right after "[" or "[!" is a member, not the end: "[]a]" holds "]" and "a".
        if (chars[k] == "]" && !first) return std::make_pair(parsed, k + 1);
        // A "-" just before the closing "]" makes no range: "[a-c]" is a range, while "[a-]" holds
        // "a" and "-".
        if (k + 2 < chars.size() && chars[k + 1] == "-" && chars[k + 2] != "]") {
            parsed.members.emplace_back(chars[k], chars[k + 2]);
            k += 3;
        } else {
            parsed.members.emplace_back(chars[k], chars[k]);
            ++k;
        }
    }
    return std::nullopt;
}

std::vector<PatternToken> tokens(std::string_view pattern) {
    const std::vector<std::string_view> chars = charactersOf(pattern);
    std::vector<PatternToken> list;
    for (std::size_t k = 0; k < chars.size();) {
        const std::string_view c = chars[k];
        if (c == "*") {
            list.emplace_back(AnyRun{});
            ++k;
        } else if (c == "?") {
            list.emplace_back(AnyOne{});
            ++k;
        } else if (c == "\\") {
            if (k + 1 == chars.size()) {
                list.emplace_back(Never{});
                ++k;
            } else {
                list.emplace_back(Literal{chars[k + 1]});
                k += 2;
            }
        } else if (c == "[") {
            if (auto parsed = classAt(chars, k)) {
                list.emplace_back(std::move(parsed->first));
                k = parsed->second;
            } else {
                // A "[" that is never closed stands for itself.
                list.emplace_back(Literal{c});
                ++k;
            }
        } else {
            list.emplace_back(Literal{c});
            ++k;
        }
    }
    return list;
}

bool inClass(const Class& set, std::string_view character) {
    bool member = false;
    for (const auto& [low, high] : set.members) {
        if (low == high ? character == low
                        : Text::firstScalar(low) <= Text::firstScalar(character) &&
                              Text::firstScalar(character) <= Text::firstScalar(high)) {
            member = true;
            break;
        }
    }
    // Negation flips the result: "[!a]" gives false != true for "b", a match, and true != true for
    // "a", none.
    return member != set.negated;
}

// Whether `pieces` from `p` match `components` from `c`; "**" takes zero or more components.
bool matchAnchored(const std::vector<std::string>& pieces, std::size_t p, const std::vector<std::string>& components,
                   std::size_t c, std::vector<std::int8_t>& memo) {
    if (p == pieces.size()) return c == components.size();
    // A row has one slot more than there are components, because c may stand past the last one. -1
    // means not yet worked out. Remembering failures keeps several "**" from trying the same tails
    // again, and the reference stays valid as memo is never resized.
    std::int8_t& known = memo[p * (components.size() + 1) + c];
    if (known >= 0) return known == 1;
    bool result = false;
    if (pieces[p] == "**") {
        if (p + 1 == pieces.size()) {
            result = c < components.size();
        } else {
            for (std::size_t from = c; from <= components.size() && !result; ++from)
                result = matchAnchored(pieces, p + 1, components, from, memo);
        }
    } else {
        result = c < components.size() && IgnoreRules::matches(pieces[p], components[c]) &&
                 matchAnchored(pieces, p + 1, components, c + 1, memo);
    }
    known = result ? 1 : 0;
    return result;
}

}  // namespace

IgnoreRules::IgnoreRules(std::string_view text) {
    for (std::string_view line : TextLines::split(text))
        if (auto rule = ruleOf(line)) rules.push_back(std::move(*rule));
}

std::optional<IgnoreRules> IgnoreRules::ofFile(const std::optional<Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    IgnoreRules rules(Text::validUTF8(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
    // A file without rules counts as no file, so the walk puts nothing on its stack for it.
    if (rules.rules.empty()) return std::nullopt;
    return rules;
}

// Works from the last token back, one row for each, so the time grows with pattern length times
// name length, without backtracking. For "*.o" and "a.o" the rows go 0001, 0010 after "o", 0100
// after "." and 1100 after "*"; the leading 1 is the match.
bool IgnoreRules::matches(std::string_view pattern, std::string_view name) {
    const std::vector<PatternToken> parsed = tokens(pattern);
    const std::vector<std::string_view> chars = charactersOf(name);
    const std::size_t n = chars.size();
    // below[j]: the tokens after the current one match the name from j on.
    std::vector<char> below(n + 1, 0), row(n + 1, 0);
    below[n] = 1;
    for (std::size_t i = parsed.size(); i-- > 0;) {
        const PatternToken& token = parsed[i];
        // From right to left, because "*" reads row[j + 1] of the row being filled.
        for (std::size_t j = n + 1; j-- > 0;) {
            bool match = false;
            if (std::holds_alternative<AnyRun>(token)) {
                match = below[j] || (j < n && row[j + 1]);
            } else if (j < n && below[j + 1]) {
                if (std::holds_alternative<AnyOne>(token)) match = true;
                else if (const auto* literal = std::get_if<Literal>(&token)) match = chars[j] == literal->character;
                else if (const auto* set = std::get_if<Class>(&token)) match = inClass(*set, chars[j]);
            }
            row[j] = match;
        }
        std::swap(below, row);
    }
    return below[0] != 0;
}

std::optional<bool> IgnoreRules::decide(const std::vector<std::string>& components, std::size_t from,
                                        bool isFolder) const {
    // Paths are judged from the folder of the ignore file: with from = 1, "src/build/a.o" becomes
    // "build/a.o".
    const std::vector<std::string> relative(components.begin() + static_cast<std::ptrdiff_t>(from), components.end());
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        if (rule->foldersOnly && !isFolder) continue;
        bool match = false;
        if (!rule->anchored) {
            // Only the last name is compared, so an unanchored rule holds at any depth.
            match = !relative.empty() && matches(rule->pieces.front(), relative.back());
        } else {
            std::vector<std::int8_t> memo((rule->pieces.size() + 1) * (relative.size() + 1), -1);
            match = matchAnchored(rule->pieces, 0, relative, 0, memo);
        }
        // After "*.log" and "!keep.log", "keep.log" gives false and "x.log" gives true.
        if (match) return !rule->negated;
    }
    // Nothing is not the same as false: it lets an ignore file higher up decide, while false ends
    // the search.
    return std::nullopt;
}

}  // namespace nivlet
