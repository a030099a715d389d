/*
 * Holds the exact text of the pages that show a figure, and the rules that keep such a page from
 * reaching beyond a short list of hosts. A fragment comes from EmbedPage or is given as it stands,
 * and FigurePage::document wraps it with a policy, styles and a bridge script; when scripts are
 * off the fragment is also parsed and written again without them. The content rules, the view
 * preferences and the policy each state the allowed hosts in their own syntax, so a change to the
 * hosts shows up in several tests at once. Each page carries a random nonce, which a helper
 * replaces before pages are compared.
 */
#include <gtest/gtest.h>

#include <regex>

#include "writers/EmbedPage.h"
#include "model/FigureFragment.h"
#include "model/FigureLibraries.h"
#include "model/FigurePage.h"
#include "platform/Json.h"

namespace nivlet::figure_page_test {
namespace {

// Spelled out here rather than read from FigurePage, so the tests notice when the list there
// changes. Order and spacing matter, because it is pasted into a policy that is compared as one
// string.
constexpr const char* hostList =
    "https://cdn.jsdelivr.net https://unpkg.com https://cdnjs.cloudflare.com https://esm.sh "
    "https://fonts.googleapis.com https://fonts.gstatic.com";

// The nonce of a page, and the page with it written as "NONCE".
std::pair<std::string, std::string> nonceOf(const std::string& page) {
    std::smatch match;
    const std::regex nonce("nonce=\"([0-9a-f]+)\"");
    // A page with no nonce comes back unchanged, with an empty first half.
    if (!std::regex_search(page, match, nonce)) return {"", page};
    std::string nonceText = match[1];
    std::string general = page;
    // Searching again from the same position is sure to end: the nonce is lowercase hex, so the
    // capitals put in its place can never match it.
    for (std::size_t at = general.find(nonceText); at != std::string::npos; at = general.find(nonceText, at))
        general.replace(at, nonceText.size(), "NONCE");
    return {nonceText, general};
}

TEST(FigurePageTest, PolicyWithAndWithoutScripts) {
    // Everything up to the script sources is the same with and without scripts. Styles may come
    // from four of the six hosts, fonts and images from all six.
    const std::string common = std::string("default-src 'none'; style-src 'unsafe-inline' nivlet-figure://assets "
                                           "https://cdnjs.cloudflare.com https://esm.sh https://fonts.googleapis.com "
                                           "https://fonts.gstatic.com; font-src data: nivlet-figure://assets ") +
                               hostList + "; img-src data: blob: " + hostList +
                               "; media-src data: blob:; connect-src 'none'; worker-src blob:; form-action 'none'; "
                               "base-uri 'none'; script-src ";
    // Without scripts, the nonce is the one way for a script to run, so only an element that
    // carries it does.
    EXPECT_EQ(FigurePage::policy("abc", false), common + "'nonce-abc'");
    // The nonce is left out here on purpose: browsers ignore 'unsafe-inline' as soon as a nonce
    // stands beside it, and the figure's own inline scripts would stop. Remote scripts are held to
    // two exact library files, not to the whole host.
    EXPECT_EQ(FigurePage::policy("abc", true),
              common + "'unsafe-inline' 'wasm-unsafe-eval' blob: nivlet-figure://assets "
                       "https://cdn.jsdelivr.net/npm/d3@7.9.0/dist/d3.min.js "
                       "https://cdn.jsdelivr.net/npm/three@0.170.0/build/three.module.min.js");
}

TEST(FigurePageTest, VariablesSortedAndKeptInsideTheStyle) {
    // The names are written in alphabetical order whatever order they are given in, so gold comes
    // before ink.
    EXPECT_EQ(FigurePage::variablesRule({{"ink", "#222"}, {"gold", "#c9a227"}}), ":root { --gold: #c9a227; --ink: #222; }");
    EXPECT_EQ(FigurePage::variablesRule({}), ":root {  }");
    // A value cannot end the style element: "<" is written as its CSS escape.
    EXPECT_EQ(FigurePage::variablesRule({{"ink", "red</style><script>x()</script>"}}),
              ":root { --ink: red\\3c /style>\\3c script>x()\\3c /script>; }");
    // The font rules go into the same style element as the variables and need the same escape.
    const std::string page = FigurePage::document("<p>a</p>", {}, "@font-face { font-family: '</style><b>'; }", false,
                                                  false, false, false);
    // The space after the escape belongs to it. A CSS escape reads on through hex digits, so
    // without the space the "b" that follows would be taken into the code and name a different
    // character.
    EXPECT_NE(page.find("@font-face { font-family: '\\3c /style>\\3c b>'; }"), std::string::npos);
    EXPECT_EQ(page.find("</style><b>"), std::string::npos);
}

TEST(FigurePageTest, ConfigurationObject) {
    // The text is compared as it stands, so the order of the keys counts as well as their values.
    // The first argument is draw, the second dark.
    EXPECT_EQ(FigurePage::configuration(true, false), R"({"draw":true,"dark":false,"stagger":60,"handler":"figure"})");
    EXPECT_EQ(FigurePage::configuration(false, true), R"({"draw":false,"dark":true,"stagger":60,"handler":"figure"})");
}

TEST(FigurePageTest, ContentRulesBlockAllButTheAllowedPlaces) {
    // An allowed place is an exception that cancels the rules before it, not a permission of its
    // own.
    const auto allow = [](const std::string& pattern) {
        return R"({"trigger":{"url-filter":")" + pattern + R"("},"action":{"type":"ignore-previous-rules"}})";
    };
    // The blocking rule has to come first, since an exception has no effect on rules that follow
    // it. The host patterns end in a slash, so a longer name that merely begins with an allowed
    // host does not match.
    const std::string expected = "[" + std::string(R"({"trigger":{"url-filter":".*"},"action":{"type":"block"}})") +
                                 "," + allow("^data:") + "," + allow("^about:") + "," + allow("^blob:") + "," +
                                 allow(R"(^https://cdn\\.jsdelivr\\.net/)") + "," + allow(R"(^https://unpkg\\.com/)") +
                                 "," + allow(R"(^https://cdnjs\\.cloudflare\\.com/)") + "," +
                                 allow(R"(^https://esm\\.sh/)") + "," + allow(R"(^https://fonts\\.googleapis\\.com/)") +
                                 "," + allow(R"(^https://fonts\\.gstatic\\.com/)") + "," +
                                 allow("^nivlet-figure://assets/") + "]";
    EXPECT_EQ(FigurePage::contentRules(), expected);
    const json rules = json::parse(FigurePage::contentRules());
    // One blocking rule, three schemes, six hosts and the figure assets make 11, which puts the
    // first host at index 4.
    ASSERT_EQ(rules.size(), 11u);
    // The rules' text holds two backslashes before each dot; parsing the JSON leaves one, which
    // makes the dot literal in the pattern.
    EXPECT_EQ(rules[4]["trigger"]["url-filter"], R"(^https://cdn\.jsdelivr\.net/)");
}

// The browser tests hold the view to these in chromium; here the record itself is pinned.
TEST(FigurePageTest, ViewPreferencesLetNothingOutButTheSixHosts) {
    // All traffic is sent to a proxy on port 0, where nothing can answer, and only the hosts in
    // the bypass list connect directly. The "<-loopback>" entry takes away the browser's built-in
    // exception for local addresses, which would otherwise skip the proxy. Parsing both sides
    // makes key order irrelevant, but the bypass list is one string, so its order still counts.
    EXPECT_EQ(json::parse(FigurePage::viewPreferences()),
              json::parse(R"({"net": {"network_prediction_options": 2},
                             "webrtc": {"ip_handling_policy": "disable_non_proxied_udp"},
                             "proxy": {"mode": "fixed_servers", "server": "http://127.0.0.1:0",
                                       "bypass_list": "<-loopback>;https://cdn.jsdelivr.net:443;https://unpkg.com:443;https://cdnjs.cloudflare.com:443;https://esm.sh:443;https://fonts.googleapis.com:443;https://fonts.gstatic.com:443"}})"));
    // A view whose pages come from a local server reaches that origin alone besides the hosts.
    json served = json::parse(FigurePage::viewPreferences());
    // The local origin is added at the end of the list, and nothing else in the record may differ.
    served["proxy"]["bypass_list"] = served["proxy"]["bypass_list"].get<std::string>() + ";http://127.0.0.1:8123";
    EXPECT_EQ(json::parse(FigurePage::viewPreferences("http://127.0.0.1:8123")), served);
}

TEST(FigurePageTest, DocumentPiecesInOrder) {
    // The fourth argument is the one that allows scripts; it is false here while the other flags
    // are on, and the second page below turns all four around.
    const auto [nonce, page] =
        nonceOf(FigurePage::document("<svg viewBox=\"0 0 10 10\"><rect width=\"4\" height=\"4\"/></svg>",
                                     {{"ink", "#111"}}, "@font-face{}", false, true, true, true));
    EXPECT_EQ(nonce.size(), 32u);
    // The policy stands ahead of the styles and scripts because a policy in a meta element governs
    // only what comes after it. It can be built with "NONCE" since the helper has replaced the
    // real value there too.
    const std::string head = "<!doctype html><html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"" +
                             FigurePage::policy("NONCE", false) +
                             "\"><meta http-equiv=\"x-dns-prefetch-control\" content=\"off\"><style>@font-face{}:root { --ink: #111; }"
                             "html, body { margin: 0; background: transparent; overflow: hidden; }";
    EXPECT_EQ(page.substr(0, head.size()), head);
    // These sizing rules must follow the basic ones: both set overflow on html and body with equal
    // weight, so the later "auto" wins over "hidden".
    const std::string stage = "border-radius: 5px; } html, body { height: 100%; overflow: auto; } svg { max-height: 100vh; margin: 0 auto; }"
                              "</style><script nonce=\"NONCE\">const BRIDGE = {\"draw\":true,\"dark\":true,\"stagger\":60,\"handler\":\"figure\"};(() => {";
    EXPECT_NE(page.find(stage), std::string::npos);
    // The self-closed rect comes out with an end tag, a sign that the fragment was parsed and
    // written again on its way into the page.
    const std::string tail = "})();</script></head><body class=\"wait\"><svg viewBox=\"0 0 10 10\"><rect width=\"4\" height=\"4\"></rect></svg></body></html>";
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);

    const auto [second, plain] = nonceOf(FigurePage::document("<p>x</p>", {}, "", true, false, false, false));
    EXPECT_NE(second, nonce) << "a fresh nonce each page";
    EXPECT_NE(plain.find("<body class=\"\"><p>x</p></body>"), std::string::npos);
    EXPECT_EQ(plain.find("overflow: auto"), std::string::npos);
    EXPECT_NE(plain.find(R"({"draw":false,"dark":false,)"), std::string::npos);
}

// The fragment is parsed into a tree and written out from it, so the output can differ in form
// from the input. For example, an hr inside a paragraph ends that paragraph, and the leftover end
// tag makes an empty one.
TEST(FigurePageTest, WithoutScriptsTheFragmentIsWrittenAgainClean) {
    // Several cases turn on how HTML is read a second time. Style text is raw in HTML but ordinary
    // text inside svg, so it is escaped only there. A browser running scripts reads noscript as
    // raw text up to its first end tag, so an end tag hidden in an attribute must be escaped.
    // Browsers also skip leading spaces and inner tabs in a URL scheme, so those do not hide a
    // javascript link.
    const struct {
        const char* name;
        std::string fragment;
        std::string written;
    } cases[] = {
        {"script elements of any case, end tag with a space", "<p>a</p><SCRIPT>x()</script ><p>b</p><script src=\"y.js\"></script>",
         "<p>a</p><p>b</p>"},
        {"an unterminated script start tag", "<p>a</p><script src=\"data:,x()\" ", "<p>a</p>"},
        {"a script left open", "<p>a</p><script>x()", "<p>a</p>"},
        {"event attributes", "<img src=\"a.png\" onerror=\"x()\" OnLoad=\"y()\" alt=\"a\">", "<img src=\"a.png\" alt=\"a\">"},
        {"javascript URLs, however written", "<img src=\" JaVa\tScript:x()\"><img src=\"https://esm.sh/a.png\">",
         "<img><img src=\"https://esm.sh/a.png\">"},
        {"what reaches another host by itself",
         "<meta http-equiv=\"refresh\" content=\"0;url=https://a.example/\"><base href=\"https://a.example/\">"
         "<iframe src=\"https://a.example/\"></iframe><object data=\"https://a.example/\"><p>o</p></object>"
         "<embed src=\"https://a.example/\"><link rel=\"preconnect\" href=\"https://a.example\">"
         "<link rel=\"dns-prefetch prefetch\" href=\"https://a.example/\"><link href=\"https://a.example/\">"
         "<link rel=\" StyleSheet \" href=\"https://fonts.googleapis.com/css2\"><p>kept</p>",
         "<link rel=\" StyleSheet \" href=\"https://fonts.googleapis.com/css2\"><p>kept</p>"},
        {"links keep only targets within the page",
         "<a href=\"https://a.example/\" ping=\"https://b.example/\">a</a><a href=\" #part\">b</a>"
         "<svg><a xlink:href=\"https://a.example/\"><use href=\"#g\"></use></a></svg>",
         "<a>a</a><a href=\" #part\">b</a><svg><a><use href=\"#g\"></use></a></svg>"},
        {"svg keeps its case; its scripts and script links go",
         "<svg viewBox=\"0 0 1 1\"><script>x()</script><a xlink:href=\"javascript:x()\"><linearGradient id=\"g\"/></a>"
         "<set attributeName=\"href\" to=\"javascript:x()\"/><foreignObject><p>t</p></foreignObject></svg>",
         "<svg viewBox=\"0 0 1 1\"><a><linearGradient id=\"g\"></linearGradient></a><set attributeName=\"href\"></set>"
         "<foreignObject><p>t</p></foreignObject></svg>"},
        {"text and attributes escaped so nothing reparses into markup",
         "<p title='&quot;&gt;&lt;script&gt;'>&lt;script&gt;x()&lt;/script&gt; &amp;</p>",
         "<p title=\"&quot;&gt;&lt;script&gt;\">&lt;script&gt;x()&lt;/script&gt; &amp;</p>"},
        {"an svg style whose text would close it", "<svg><style>&lt;/style&gt;&lt;img src=x onerror=y()&gt;</style></svg>",
         "<svg><style>&lt;/style&gt;&lt;img src=x onerror=y()&gt;</style></svg>"},
        {"an html style stays raw", "<style>a > b { color: red; }</style>", "<style>a > b { color: red; }</style>"},
        {"noscript text stays text", "<noscript><p title=\"</noscript><img src=x onerror=y()>\"></p></noscript>",
         "<noscript><p title=\"&lt;/noscript&gt;&lt;img src=x onerror=y()&gt;\"></p></noscript>"},
        {"comments go", "<p>a<!-- --><script>--></p>", "<p>a</p>"},
        {"void elements", "<p>a<br>b<hr/></p>", "<p>a<br>b</p><hr><p></p>"},
    };
    for (const auto& c : cases) EXPECT_EQ(FigureFragment::withoutScripts(c.fragment), c.written) << c.name;

    // A fragment nested deeper than the parser bears keeps its text.
    std::string deep;
    // The divs are never closed, so the text and the script both sit 3000 levels down.
    for (int i = 0; i < 3000; ++i) deep += "<div>";
    deep += "end<script>x()</script>";
    const std::string written = FigureFragment::withoutScripts(deep);
    EXPECT_NE(written.find("end"), std::string::npos);
    // Even in this case no script tag may remain, though only the word itself is looked for.
    EXPECT_EQ(written.find("script"), std::string::npos);
}

TEST(FigurePageTest, AllowedRemoteScriptsGetTheirIntegrity) {
    const std::string d3 = "https://cdn.jsdelivr.net/npm/d3@7.9.0/dist/d3.min.js";
    // The browser refuses the library if the file does not match this hash, so the hash and the
    // version in the URL above have to change together.
    const std::string hash = "sha384-CjloA8y00+1SDAUkjs099PVfnY2KmDC2BZnws9kh8D/lX1s46w6EPhpXdqMfjK6i";
    // The attributes are put in right after the tag name and the rest of the tag keeps its quotes
    // and case. The crossorigin attribute is needed because a browser can check the hash of a
    // script from another host only when it is fetched with CORS. The URL must match in full: the
    // looser "d3@7" gets no hash, since its content may change.
    const struct {
        const char* name;
        std::string html;
        std::string written;
    } cases[] = {
        {"an allowed library", "<script src=\"" + d3 + "\"></script>",
         "<script integrity=\"" + hash + "\" crossorigin=\"anonymous\" src=\"" + d3 + "\"></script>"},
        {"single quotes, upper case", "<SCRIPT src='" + d3 + "'>", "<SCRIPT integrity=\"" + hash + "\" crossorigin=\"anonymous\" src='" + d3 + "'>"},
        {"its own integrity kept", "<script integrity=\"sha384-x\" src=\"" + d3 + "\">", "<script integrity=\"sha384-x\" src=\"" + d3 + "\">"},
        {"another version", "<script src=\"https://cdn.jsdelivr.net/npm/d3@7/dist/d3.min.js\">",
         "<script src=\"https://cdn.jsdelivr.net/npm/d3@7/dist/d3.min.js\">"},
        {"not a script tag", "<scripts src=\"" + d3 + "\"><img src=\"" + d3 + "\">", "<scripts src=\"" + d3 + "\"><img src=\"" + d3 + "\">"},
        {"an unclosed tag", "<script src=\"" + d3 + "\"", "<script src=\"" + d3 + "\""},
    };
    for (const auto& c : cases) EXPECT_EQ(FigureLibraries::withIntegrity(c.html), c.written) << c.name;
}

TEST(FigurePageTest, FramedPageRelaysOnlyKnownIds) {
    const std::string page = FigurePage::framed("<p title=\"a & b\">x</p>", {"s1", "</script>"});
    // The fragment sits inside a double-quoted attribute, so its quotes and ampersands are
    // escaped; angle brackets may stay as they are there.
    EXPECT_NE(page.find("<iframe id=\"figure\" sandbox=\"allow-scripts\" srcdoc=\"<p title=&quot;a &amp; b&quot;>x</p>\"></iframe>"),
              std::string::npos);
    // Writing "<" as a JSON escape keeps an id from ending the script element early, and the
    // script still reads back the same id.
    EXPECT_NE(page.find(R"(const IDS = ["s1","\u003c/script>"]; const MOST = 12000; const NAME = "figure";)"),
              std::string::npos);
    // Without this permission the frame gets an origin of its own, so scripts in the figure cannot
    // touch the page around it. Together with allow-scripts it would undo the sandbox.
    EXPECT_EQ(page.find("allow-same-origin"), std::string::npos);
}

// The alignment needs !important because the diagram and formula rules come later with equal
// weight and would centre the raw source.
const std::string sourceStyle =
    ".source { font: 12px/1.5 var(--mono); color: var(--muted); white-space: pre-wrap; overflow: hidden; "
    "align-items: flex-start !important; justify-content: flex-start !important; }";

TEST(FigurePageTest, EmbedFragments) {
    // The last argument asks for the version that fills its space, which adds the full width and
    // height rule at the end of the style.
    const std::string diagram = EmbedPage::source(Block::Embed::mermaid, "graph TD; A-->B & C", true);
    const std::string diagramHead =
        "<style>" + sourceStyle +
        " .mermaid { margin: 0; height: 100%; display: flex; align-items: center; justify-content: center; } "
        ".mermaid svg { max-width: 100%; max-height: 100%; height: auto; fill: none; } "
        ".mermaid svg { width: 100%; height: 100%; max-width: 100% !important; }</style>\n"
        "<pre class=\"mermaid source\">graph TD; A--&gt;B &amp; C</pre>\n"
        "<script src=\"nivlet-figure://assets/mermaid/mermaid.min.js\"></script>\n<script>(async () => {";
    // Only the start is compared in full; the loader script that follows is checked by single
    // pieces.
    EXPECT_EQ(diagram.substr(0, diagramHead.size()), diagramHead);
    EXPECT_NE(diagram.find(".edgeLabel, .edgeLabel p, .labelBkg { background: var(--page, transparent) !important; }"),
              std::string::npos);
    EXPECT_EQ(EmbedPage::source(Block::Embed::mermaid, "a", false).find("width: 100%; height: 100%; max-width"),
              std::string::npos);

    // Quotes stay as they are because the formula is written as element text, not into an
    // attribute.
    const std::string formula = EmbedPage::source(Block::Embed::math, "a < b & \"c\"", false);
    const std::string formulaHead =
        "<link rel=\"stylesheet\" href=\"nivlet-figure://assets/katex/katex.min.css\">\n<style>" + sourceStyle +
        " .math { height: 100%; display: flex; align-items: center; justify-content: center; color: var(--ink); "
        "font-size: 1.15em; } .math .katex-display { margin: 0; }</style>\n"
        "<div class=\"math source\">a &lt; b &amp; \"c\"</div>\n"
        "<script src=\"nivlet-figure://assets/katex/katex.min.js\"></script>\n<script>";
    EXPECT_EQ(formula.substr(0, formulaHead.size()), formulaHead);
    EXPECT_NE(EmbedPage::source(Block::Embed::math, "x", true).find("font-size: 2.2em;"), std::string::npos);

    // An html embed is already markup, so it is passed on unescaped, with at most a sizing style
    // in front.
    EXPECT_EQ(EmbedPage::source(Block::Embed::html, "<svg></svg>", false), "<svg></svg>");
    EXPECT_EQ(EmbedPage::source(Block::Embed::html, "<svg></svg>", true),
              "<style>html, body { height: 100%; } body > svg { width: 100%; height: 100%; max-height: 100vh; }</style><svg></svg>");

    // In a page without scripts the raw source stays in view and the loaders are gone.
    const std::string page = FigurePage::document(formula, {}, "", false, false, false, false);
    // The source survives a full round trip: its entities are decoded by the parser and escaped
    // again on writing, and end up the same.
    EXPECT_NE(page.find("<div class=\"math source\">a &lt; b &amp; \"c\"</div>"), std::string::npos);
    EXPECT_EQ(page.find("katex.min.js"), std::string::npos);
}

}  // namespace
}  // namespace nivlet::figure_page_test
