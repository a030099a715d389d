#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace nivlet {

// The page a figure is shown in.
struct FigurePage {
    // The only hosts a figure may load scripts, styles and fonts from, and only over https:
    // public script-package CDNs and the two hosts of a public web-font service.
    static constexpr std::array<std::string_view, 6> hosts{
        "cdn.jsdelivr.net", "unpkg.com", "cdnjs.cloudflare.com", "esm.sh", "fonts.googleapis.com", "fonts.gstatic.com",
    };

    // Height ÷ width of the viewBox of the first svg start tag that has one; nothing when there is
    // none, or it is not four finite numbers (separated by spaces or commas) with a width and a
    // height of 1 to 4000.
    static std::optional<double> aspect(std::string_view html);
};

}  // namespace nivlet
