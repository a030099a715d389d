/*
 * Turns a freshness state into a short English line for the reader, with the import date in the
 * wordings that carry one.
 */
#include "citations/SourceFreshness.h"

namespace nivlet::SourceFreshness {

std::optional<std::string> line(const State& state, const Source& source, const Calendar& calendar) {
    std::optional<std::string> date;
    // Without a record `date` stays empty, and the changed, gone and link lines use their undated
    // wording.
    if (source.record) date = calendar.format(source.record->at, "MMMd");
    if (state.is<Current>()) return "File unchanged since import";
    if (state.is<Changed>()) return date ? "File changed since the import on " + *date : "File changed since the import";
    if (state.is<Gone>()) return date ? "File gone. Imported " + *date : "File gone. Imported";
    if (state.is<Unknown>()) return "File not reachable";
    if (state.is<NotChecked>()) return date ? "Link. Saved " + *date + ", not checked since" : "Link. Saved, not checked since";
    return std::nullopt;
}

}  // namespace nivlet::SourceFreshness
