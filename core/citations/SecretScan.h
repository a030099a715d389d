#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nivlet::SecretScan {

// One credential-like finding: the kind's name, as the reader is shown it, and the 1-based
// line on which the match starts. Only line feeds start lines.
struct Hit {
    std::string kind;
    std::int64_t line = 0;

    bool operator==(const Hit&) const = default;
};

// The kind names of the detection table, in table order.
std::vector<std::string> kindNames();

// The table's regular expressions (ICU syntax), in table order: what `hits` finds is what a
// search of the whole text with each of them finds.
std::vector<std::string> patterns();

// Every kind found in `text` with its line, one hit per kind and line, sorted by line and
// then by kind name in code-point order. A try of a pattern that cannot finish counts as a
// find of that kind on its line, so such a text is held rather than called clean. Never
// fails; the text is only read.
std::vector<Hit> hits(std::string_view text);

// The distinct kinds of `hits(text)` in the order of their first hit; empty means clean.
std::vector<std::string> kinds(std::string_view text);

}  // namespace nivlet::SecretScan
