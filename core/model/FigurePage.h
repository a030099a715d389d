#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivlet {

// The self-contained page a figure or an embed block is shown in. A figure comes from a model
// that read untrusted text, so the page keeps it in its box: a strict policy lets nothing load but
// the pinned copies of the app's own script libraries and a few exact remote files, the figure is
// drawn in a sandboxed frame of its own origin, and only checked messages reach the host.
struct FigurePage {
    // The accent colours a figure may use: each a CSS variable of that name with a "-soft"
    // companion for fills.
    static constexpr std::array<std::string_view, 5> colours{"gold", "teal", "plum", "moss", "rose"};

    // The only hosts a figure may load styles, fonts and images from, and only over https:
    // public script-package CDNs and the two hosts of a public web-font service.
    static constexpr std::array<std::string_view, 6> hosts{
        "cdn.jsdelivr.net", "unpkg.com", "cdnjs.cloudflare.com", "esm.sh", "fonts.googleapis.com", "fonts.gstatic.com",
    };
    // The two of them that serve any npm package by path; no script or style is taken from them.
    static constexpr std::array<std::string_view, 2> packageHosts{"cdn.jsdelivr.net", "unpkg.com"};

    // The origin the app serves its pinned copies of KaTeX and Mermaid from (its own URL scheme):
    // "/katex/" holds the KaTeX distribution, "/mermaid/" Mermaid's.
    static constexpr std::string_view assetOrigin = "nivlet-figure://assets";

    static constexpr double width = 420;     // the figure box beside the page
    static constexpr double tallest = 1200;  // about the tallest a figure is meant to be
    // The greatest height the host passes on: a figure taller than ten boxes is no figure.
    static constexpr int mostHeight = 12000;
    static constexpr std::string_view handler = "figure";  // the script message handler posted to
    static constexpr int stagger = 60;                     // ms between two shapes' drawings

    // The content-blocking rule list, in JSON: block everything, then let through data, about and
    // blob URLs, the six hosts and the asset origin.
    static const std::string& contentRules();

    // What the web view that shows figure pages must hold besides `contentRules`, as Chromium's
    // preference store keeps it (the dictionary of a profile's "Preferences" file), in JSON. A
    // figure's script can name any host in ways no page policy governs, so the view itself
    // lets nothing leave for another host but https to the six hosts:
    // - network prediction "never": a browser that predicts the network connects to a host as
    //   soon as a page names it (a navigation of the figure's frame, a frame the figure makes, a
    //   <link rel="preconnect">), before the page's policy refuses the request;
    // - WebRTC sends no UDP but through a proxy that carries it ("disable_non_proxied_udp"),
    //   and the view has none: no STUN or TURN over UDP to any address or name;
    // - every connection goes through a proxy nothing can listen on (port 0 of the loopback, so
    //   it fails), save https to the six hosts on port 443: WebRTC's TCP (TURN, ICE over TCP)
    //   ends there, and so does any request the page's policy would let pass by mistake. The
    //   browser's own exception for the loopback is taken away, so the figure reaches no local
    //   service either.
    static const std::string& viewPreferences();
    // `viewPreferences` for a view whose pages come from `origin` (such as
    // "http://127.0.0.1:8123") rather than from the app itself: requests to that origin, and to
    // no other, go to it directly instead of to the proxy.
    static std::string viewPreferences(std::string_view origin);
    // The proxy of `viewPreferences`.
    static constexpr std::string_view refusingProxy = "http://127.0.0.1:0";

    // The whole figure document, with a fresh random nonce for its own script. `source` is an
    // HTML fragment (a figure's source, an embed's fragment); `variables` the theme's custom
    // properties without their "--"; `fontFace` CSS placed first in the style element. Without
    // `scripts` the fragment is parsed and written again without scripts, event handlers or
    // script URLs; with them, the fragment's allowed remote scripts get their integrity hashes.
    // `drawsIn` hides the content until the page has loaded and then draws it in; `staged`
    // makes the page fill its view and scroll; `dark` tells that the page behind is dark.
    static std::string document(std::string_view source, const std::map<std::string, std::string>& variables,
                                std::string_view fontFace, bool scripts, bool drawsIn, bool staged, bool dark);

    // The page the view loads: `document` in a sandboxed frame without same origin, and a relay that
    // passes to the "figure" handler only a height that is a whole number from 0 to `mostHeight`
    // and cite messages whose ids are all among `sentences`.
    static std::string framed(std::string_view document, const std::vector<std::string>& sentences);

    // The pieces of the document, for those who check it.
    static std::string policy(std::string_view nonce, bool scripts);
    static std::string variablesRule(const std::map<std::string, std::string>& variables);
    static std::string configuration(bool drawsIn, bool dark);
    // 128 random bits in 32 hexadecimal digits.
    static std::string freshNonce();

    // Height ÷ width of the viewBox of the first svg start tag that has one; nothing when there is
    // none, or it is not four finite numbers (separated by spaces or commas) with a width and a
    // height of 1 to 4000.
    static std::optional<double> aspect(std::string_view html);
};

}  // namespace nivlet
