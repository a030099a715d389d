#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "library/Highlight.h"
#include "platform/Record.h"
#include "platform/UUID.h"

namespace nivlet {

// What marking a stretch of a document comes to, given what is already highlighted there:
// highlights to remove, highlights to give a colour, and highlights to add. Carried out with
// the store's removeHighlight, setColour and addHighlight.
struct HighlightChange {
    std::vector<UUID> remove;
    std::vector<UUID> recolour;
    std::optional<HighlightColour> colour;  // for `recolour`, and the colour `add` already carries
    std::vector<Highlight> add;

    // Marking what is already wholly highlighted (in `colour`, when one is named) takes those
    // highlights away; otherwise the parts not yet highlighted are added and, with a named
    // colour, everything touched takes it. `existing` are the document's highlights.
    static HighlightChange toggle(const std::vector<Highlight>& chosen, const std::vector<Highlight>& existing,
                                  std::optional<HighlightColour> colour);

    auto fields() const { return std::tie(remove, recolour, colour, add); }
    bool operator==(const HighlightChange& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
