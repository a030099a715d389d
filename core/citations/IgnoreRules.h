#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"

namespace nivlet {

// The rules of one ignore file in gitignore syntax, matched without regard to case: a
// folder's own `.gitignore` keeps its build output, caches and scratch files away from what a
// model is shown.
struct IgnoreRules {
    struct Rule {
        bool negated = false;      // the line began with "!"
        bool foldersOnly = false;  // the line ended with "/"
        bool anchored = false;     // a "/" stands in the pattern other than at its end
        std::vector<std::string> pieces;  // the "/"-separated parts, lower-cased, never empty
        bool operator==(const Rule&) const = default;
    };

    std::vector<Rule> rules;

    // The rules of an ignore file's text; lines that are no rules (blank, comments, a lone
    // "!") are dropped. Never fails.
    explicit IgnoreRules(std::string_view text);

    // The rules of an ignore file's bytes (UTF-8, invalid sequences replaced); nothing when
    // the file was not read or holds no rules.
    static std::optional<IgnoreRules> ofFile(const std::optional<Bytes>& bytes);

    // What these rules say about a path relative to the folder that holds the ignore file,
    // given as lower-cased components: ignored (true), kept (false, a negated rule matched),
    // or nothing when no rule matches. The last matching rule decides.
    std::optional<bool> decide(const std::vector<std::string>& components, std::size_t from, bool isFolder) const;

    // Whether one pattern matches one name (both lower-cased), character by character:
    // "*" any run, "?" one character, "[...]" a class ("!" or "^" negates, ranges by code
    // point, an unclosed "[" stands for itself), "\" makes the next character plain. Costs at
    // most the product of the two lengths.
    static bool matches(std::string_view pattern, std::string_view name);
};

}  // namespace nivlet
