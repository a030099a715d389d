#pragma once

#include <array>
#include <string>
#include <string_view>

namespace nivlet {

// The remote scripts a figure may load: exact versions of a few libraries, each with the hash its
// bytes must have. A figure page allows these URLs and no others, and gives every script element
// that names one its integrity hash, so a changed file on the CDN does not run.
struct FigureLibraries {
    struct Library {
        std::string_view url;
        std::string_view integrity;
    };
    static constexpr std::array<Library, 2> allowed{{
        {"https://cdn.jsdelivr.net/npm/d3@7.9.0/dist/d3.min.js",
         "sha384-CjloA8y00+1SDAUkjs099PVfnY2KmDC2BZnws9kh8D/lX1s46w6EPhpXdqMfjK6i"},
        {"https://cdn.jsdelivr.net/npm/three@0.170.0/build/three.module.min.js",
         "sha384-IDC7sAMAIMB/TZ6dgKKPPAKZ2bXXXP8+FBMBC8cU319eBhKITx+PaalhfDkDNH28"},
    }};

    // `html` with integrity="…" crossorigin="anonymous" added to each script start tag whose src is
    // one of the allowed URLs and that has no integrity attribute of its own; the rest unchanged.
    static std::string withIntegrity(std::string_view html);
};

}  // namespace nivlet
