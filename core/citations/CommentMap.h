#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nivlet {

// Where the comments are in the lines of a source file, by the comment and string syntax of
// its language (chosen from the file's name), so that a quote from a comment can be told
// from a quote from code.
struct CommentMap {
    // A language's comment and string syntax.
    struct Syntax {
        std::vector<std::u16string> lineComments;   // run to the end of the line
        std::vector<std::pair<std::u16string, std::u16string>> blockComments;
        std::vector<std::u16string> strings;         // end at the end of the line at the latest
        std::vector<std::u16string> multilineStrings;
        std::vector<std::u16string> docStrings;      // strings that count as comments
        bool commentNeedsSpace = false;              // a line comment needs a blank or tab before it
        bool operator==(const Syntax&) const = default;
    };
    // A comment's UTF-16 offsets within its line, end exclusive.
    struct Span {
        std::int32_t lower = 0;
        std::int32_t upper = 0;
        bool operator==(const Span&) const = default;
    };

    // Comment spans by 0-based line, in the order found; lines without comments are absent.
    std::map<std::int64_t, std::vector<Span>> spans;

    CommentMap() = default;
    // Without a syntax for the name, a line counts as one whole comment when, trimmed of
    // blanks, it begins as a comment does in a common language ("//", "# ", "<!--", …).
    CommentMap(std::string_view path, const std::vector<std::string>& lines);

    // The syntax of the file's language, by its name, then by its extension.
    static std::optional<Syntax> syntax(std::string_view path);
};

}  // namespace nivlet
