#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/FigureFragment.h"
#include "model/FigureLibraries.h"
#include "model/FigurePage.h"
#include "model/FigureScripts.h"
#include "platform/Json.h"
#include "platform/SecureRandom.h"
#include "platform/SHA256.h"

namespace nivlet {

namespace {

bool isPackageHost(std::string_view host) {
    return std::find(FigurePage::packageHosts.begin(), FigurePage::packageHosts.end(), host) !=
           FigurePage::packageHosts.end();
}

// The hosts as https sources joined by single spaces; without the package hosts when asked.
std::string hostSources(bool packages) {
    std::string out;
    for (const std::string_view host : FigurePage::hosts) {
        if (!packages && isPackageHost(host)) continue;
        if (!out.empty()) out += ' ';
        out += "https://" + std::string(host);
    }
    return out;
}

// CSS text that cannot close the style element it stands in: "<" written as its CSS escape.
std::string styleText(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (const char c : css) {
        if (c == '<') out += "\\3c ";
        else out += c;
    }
    return out;
}

constexpr std::string_view baseStyle =
    "html, body { margin: 0; background: transparent; overflow: hidden; } body { font-family: var(--sans); "
    "color: var(--ink); -webkit-font-smoothing: antialiased; -webkit-user-select: none; user-select: none; "
    "cursor: default; } body.wait > * { visibility: hidden; } svg { display: block; max-width: 100%; height: "
    "auto; overflow: visible; color: var(--ink); fill: currentColor; } ::-webkit-scrollbar { width: 10px; "
    "height: 10px; background: transparent; } ::-webkit-scrollbar-track, ::-webkit-scrollbar-corner { "
    "background: transparent; } ::-webkit-scrollbar-thumb { background: var(--thumb, transparent); "
    "background-clip: content-box; border: 3px solid transparent; border-radius: 5px; }";
constexpr std::string_view stageStyle = " html, body { height: 100%; overflow: auto; } svg { max-height: 100vh; margin: 0 auto; }";

// Text for a double-quoted attribute value.
std::string attributeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// JSON that may stand inside a script element: "<" only occurs in strings, where \u003c reads the same.
std::string scriptJson(const json& value) {
    std::string out;
    for (const char c : value.dump()) {
        if (c == '<') out += "\\u003c";
        else out += c;
    }
    return out;
}

}  // namespace

std::string FigurePage::freshNonce() {
    const std::vector<std::uint8_t> bits = SecureRandom::bytes(16);
    return hexPairs(bits.data(), bits.size());
}

std::string FigurePage::policy(std::string_view nonce, bool scripts) {
    const std::string all = hostSources(true);
    const std::string origin(assetOrigin);
    std::string text = "default-src 'none'; style-src 'unsafe-inline' " + origin + " " + hostSources(false) +
                       "; font-src data: " + origin + " " + all + "; img-src data: blob: " + all +
                       "; media-src data: blob:; connect-src 'none'; worker-src blob:; form-action 'none'; "
                       "base-uri 'none'; script-src ";
    if (scripts) {
        text += "'unsafe-inline' 'wasm-unsafe-eval' blob: " + origin;
        for (const FigureLibraries::Library& library : FigureLibraries::allowed) text += " " + std::string(library.url);
    } else {
        text += "'nonce-" + std::string(nonce) + "'";
    }
    return text;
}

std::string FigurePage::variablesRule(const std::map<std::string, std::string>& variables) {
    std::string joined;
    for (const auto& [name, value] : variables) {
        if (!joined.empty()) joined += ' ';
        joined += "--" + name + ": " + value + ";";
    }
    return styleText(":root { " + joined + " }");
}

std::string FigurePage::configuration(bool drawsIn, bool dark) {
    return std::string("{\"draw\":") + (drawsIn ? "true" : "false") + ",\"dark\":" + (dark ? "true" : "false") +
           ",\"stagger\":" + std::to_string(stagger) + ",\"handler\":\"" + std::string(handler) + "\"}";
}

const std::string& FigurePage::contentRules() {
    static const std::string rules = [] {
        const auto allow = [](const std::string& pattern) {
            return ",{\"trigger\":{\"url-filter\":\"" + pattern + "\"},\"action\":{\"type\":\"ignore-previous-rules\"}}";
        };
        std::string text = "[{\"trigger\":{\"url-filter\":\".*\"},\"action\":{\"type\":\"block\"}}";
        for (const char* pattern : {"^data:", "^about:", "^blob:"}) text += allow(pattern);
        const auto escapedDots = [](std::string_view host) {
            std::string out;
            for (const char c : host) out += c == '.' ? std::string("\\\\.") : std::string(1, c);
            return out;
        };
        for (const std::string_view host : hosts) text += allow("^https://" + escapedDots(host) + "/");
        text += allow("^" + escapedDots(assetOrigin) + "/");
        return text + "]";
    }();
    return rules;
}

const std::string& FigurePage::viewPreferences() {
    static const std::string preferences = [] {
        std::string bypass = "<-loopback>";
        for (const std::string_view host : hosts) bypass += ";https://" + std::string(host) + ":443";
        const json dictionary = {
            {"net", {{"network_prediction_options", 2}}},
            {"webrtc", {{"ip_handling_policy", "disable_non_proxied_udp"}}},
            {"proxy", {{"mode", "fixed_servers"}, {"server", std::string(refusingProxy)}, {"bypass_list", bypass}}},
        };
        return dictionary.dump();
    }();
    return preferences;
}

std::string FigurePage::viewPreferences(std::string_view origin) {
    json preferences = json::parse(viewPreferences());
    json& bypass = preferences.at("proxy").at("bypass_list");
    bypass = bypass.get<std::string>() + ";" + std::string(origin);
    return preferences.dump();
}

std::string FigurePage::document(std::string_view source, const std::map<std::string, std::string>& variables,
                                 std::string_view fontFace, bool scripts, bool drawsIn, bool staged, bool dark) {
    const std::string nonce = freshNonce();
    std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"";
    page += policy(nonce, scripts);
    page += "\"><meta http-equiv=\"x-dns-prefetch-control\" content=\"off\"><style>";
    page += styleText(fontFace);
    page += variablesRule(variables);
    page += baseStyle;
    if (staged) page += stageStyle;
    // The page's own script stands before the fragment, so no markup left open in the fragment
    // can take in its nonce.
    page += "</style><script nonce=\"" + nonce + "\">const BRIDGE = " + configuration(drawsIn, dark) + ";";
    page += FigureScripts::bridge;
    page += "</script></head><body class=\"";
    if (drawsIn) page += "wait";
    page += "\">";
    page += scripts ? FigureLibraries::withIntegrity(source) : FigureFragment::withoutScripts(source);
    page += "</body></html>";
    return page;
}

std::string FigurePage::framed(std::string_view document, const std::vector<std::string>& sentences) {
    // The host page's frame-src keeps the figure's frame where it is: a script setting location,
    // a refresh or a followed link would navigate it to another host. (The frame inherits the
    // policy, which its own already holds.)
    std::string page =
        "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
        "content=\"frame-src 'none'\"><style>html, body { margin: 0; height: 100%; "
        "background: transparent; overflow: hidden; } iframe { display: block; border: 0; width: 100%; height: "
        "100%; }</style></head><body><iframe id=\"figure\" sandbox=\"allow-scripts\" srcdoc=\"";
    page += attributeText(document);
    page += "\"></iframe><script>const IDS = " + scriptJson(sentences) + "; const MOST = " +
            std::to_string(mostHeight) + "; const NAME = " + scriptJson(std::string(handler)) + ";";
    page += FigureScripts::relay;
    page += "</script></body></html>";
    return page;
}

}  // namespace nivlet
