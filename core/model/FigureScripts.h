#pragma once

#include <string_view>

namespace nivlet::FigureScripts {

// The figure page's own script. It reads the configuration object BRIDGE; reports the page's
// height and the sentence ids of the part under the pointer (to the host page when the figure is
// framed, else to the "figure" handler); on load it shows the page, rescues colours that would
// be lost against the page behind and, when asked, draws the shapes in one after another.
extern const std::string_view bridge;

// The host page's relay: it passes on from the figure's frame only a height that is a whole
// number from 0 to MOST and cite messages whose ids are all in IDS (both defined before it).
extern const std::string_view relay;

}  // namespace nivlet::FigureScripts
