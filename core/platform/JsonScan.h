#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/Json.h"

// Reading outside JSON without building its tree: for a line of megabytes of which only a few
// members matter. The whole text is checked as `Json::parse` checks it (same grammar, same
// depth and tree-cost bounds, so the same texts are refused) and the bytes of the wanted
// top-level members are handed back for the caller to parse alone.
namespace nivlet::Json {

struct Outline {
    bool accepted = false;
    // One per wanted name, in the same order: the text of that member's value when the top
    // level is an object holding it (the last one when the name repeats, as in a parse).
    std::vector<std::optional<std::string_view>> members;
};

// Whether `parse(text, bounds)` accepts `text`, and the members named in `names`; with a
// `tree`, the value that `parse` gives is built into it in the same pass.
Outline outline(std::string_view text, const Bounds& bounds, std::span<const std::string_view> names,
                json* tree = nullptr);
// The same for text known to be valid UTF-8, whose bytes are not checked again.
Outline outlineOfUTF8(std::string_view text, const Bounds& bounds, std::span<const std::string_view> names,
                      json* tree = nullptr);

// The value of a member `outline` gave (or of any text it accepted), the same value `parse`
// builds; the checks are not repeated, and long strings are copied in runs, not byte by byte.
json parseOutlined(std::string_view member);

}  // namespace nivlet::Json
