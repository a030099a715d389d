#pragma once

#include <array>
#include <string_view>

namespace nivlet {

// The page a figure is shown in.
struct FigurePage {
    // The only hosts a figure may load scripts, styles and fonts from, and only over https:
    // public script-package CDNs and the two hosts of a public web-font service.
    static constexpr std::array<std::string_view, 6> hosts{
        "cdn.jsdelivr.net", "unpkg.com", "cdnjs.cloudflare.com", "esm.sh", "fonts.googleapis.com", "fonts.gstatic.com",
    };
};

}  // namespace nivlet
