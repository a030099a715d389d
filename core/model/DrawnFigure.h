#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "platform/Json.h"
#include "platform/Record.h"

namespace nivlet {

// A figure a model drew for some sentences of a document, as a margin message keeps it.
struct DrawnFigure {
    std::string title;
    std::string note;     // may be empty
    std::string caption;
    std::string source;   // the figure's self-contained HTML
    std::vector<std::string> sentences;  // ids of the given sentences the figure draws

    auto fields() const { return std::tie(title, note, caption, source, sentences); }
    bool operator==(const DrawnFigure& other) const { return Record::same(*this, other); }
    ordered_json toJson() const;
    static DrawnFigure fromJson(const ordered_json& value);
};

}  // namespace nivlet
