#include "library/HighlightChange.h"

#include <algorithm>

namespace nivlet {

HighlightChange HighlightChange::toggle(const std::vector<Highlight>& chosen, const std::vector<Highlight>& existing,
                                        std::optional<HighlightColour> colour) {
    std::vector<const Highlight*> touched;  // in the order of `chosen`, then of `existing`; each once
    std::vector<const Highlight*> fresh;    // chosen highlights nothing existing overlaps
    for (const Highlight& wanted : chosen) {
        bool matched = false;
        for (const Highlight& there : existing) {
            if (!there.overlaps(wanted)) continue;
            matched = true;
            const bool seen = std::any_of(touched.begin(), touched.end(),
                                          [&](const Highlight* taken) { return taken->id == there.id; });
            if (!seen) touched.push_back(&there);
        }
        if (!matched) fresh.push_back(&wanted);
    }

    HighlightChange change;
    const bool allInColour = !colour || std::all_of(touched.begin(), touched.end(), [&](const Highlight* there) {
        return there->colour == *colour;
    });
    if (fresh.empty() && allInColour) {
        for (const Highlight* there : touched) change.remove.push_back(there->id);
        return change;
    }
    for (const Highlight* wanted : fresh) {
        change.add.push_back(*wanted);
        if (colour) change.add.back().colour = *colour;
    }
    if (colour) {
        change.colour = colour;
        for (const Highlight* there : touched) {
            if (there->colour != *colour) change.recolour.push_back(there->id);
        }
    }
    return change;
}

}  // namespace nivlet
