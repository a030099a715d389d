#pragma once

#include <string>
#include <string_view>

namespace nivlet {

namespace FigureFragment {

// An HTML fragment parsed as the body of a page is (HTML5 tree construction, gumbo) and written
// again without script elements, comments, `on…` event attributes or any attribute whose value
// holds a javascript: URL, and without what would reach another host by itself: frames, objects
// and embeds, meta and base elements, links other than style sheets, and the targets of links
// (but "#…") with their pings. Text is escaped as it is written, so what comes out parses back to
// the same tree: no markup can hide in it to turn into a script on the way. Fragments nested
// deeper than the parser can bear lose their deepest tags (their text stays).
std::string withoutScripts(std::string_view html);

}  // namespace FigureFragment

}  // namespace nivlet
