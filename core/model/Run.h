#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "model/Marks.h"
#include "platform/Json.h"
#include "platform/Record.h"

namespace nivlet {

// A stretch of a block's text with one set of inline styles.
struct Run {
    std::string text;
    Marks marks;
    std::optional<std::string> url;  // the link target of a run marked as a link; kept as given

    Run() = default;
    explicit Run(std::string text, Marks marks = {}, std::optional<std::string> url = std::nullopt)
        : text(std::move(text)), marks(marks), url(std::move(url)) {}

    auto fields() const { return std::tie(text, marks, url); }
    bool operator==(const Run& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static Run fromJson(const ordered_json& value);
};

}  // namespace nivlet
