// Figure pages in a real browser: Debian's headless chromium, one for the whole suite, loading the
// pages and the pinned KaTeX and Mermaid files from a server on 127.0.0.1 that stands in for the
// app's asset origin. Screenshots are written to figure-screens/ in the build folder for a person.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "HeadlessChromium.h"
#include "HostListener.h"
#include "LoggingProxy.h"
#include "PageServer.h"
#include "writers/EmbedPage.h"
#include "model/FigurePage.h"

namespace nivlet {
namespace {

const std::map<std::string, std::string> lightTheme = {
    {"ink", "#1d1d1f"}, {"muted", "#6e6e73"}, {"rule", "#d2d2d7"}, {"sans", "sans-serif"}, {"serif", "serif"},
    {"mono", "monospace"}, {"gold", "#b8860b"}, {"gold-soft", "#f3e3b5"}, {"teal", "#2a8c82"},
    {"teal-soft", "#c8e6e2"}, {"plum", "#8e4585"}, {"plum-soft", "#ead0e6"}, {"moss", "#5b7f3a"},
    {"moss-soft", "#dbe8cc"}, {"rose", "#c0506a"}, {"rose-soft", "#f4d3db"}, {"page", "#ffffff"}};

std::map<std::string, std::string> darkTheme() {
    auto theme = lightTheme;
    theme["ink"] = "#e6e6e6";
    theme["page"] = "#1c1c1e";
    return theme;
}

// What the app's "figure" handler would receive: every message, kept in the host page.
constexpr std::string_view handlerShim =
    "<script>window.got = []; window.webkit = {messageHandlers: {figure: {postMessage: (m) => window.got.push(m)}}};</script>";

class FigureBrowser : public ::testing::Test {
protected:
    // Without the browser every test would be skipped, and a skip hides the fault: the program
    // says why it cannot run and fails at once.
    static void SetUpTestSuite() {
        std::string missing = test::HeadlessChromium::missing();
        if (missing.empty() && !std::filesystem::exists(std::filesystem::path(NIVLET_MERMAID_DIR) / "mermaid.min.js"))
            missing = "the pinned Mermaid is not installed: run scripts/install-deps --tests";
        if (missing.empty() && !std::filesystem::exists(std::filesystem::path(NIVLET_KATEX_DIR) / "katex.min.js"))
            missing = "Debian's libjs-katex is not installed: run scripts/install-deps";
        if (!missing.empty()) stop(missing);
        server = new test::PageServer;
        elsewhere = new test::PageServer;
        proxy = new test::LoggingProxy;
        server->folder("/katex/", NIVLET_KATEX_DIR);
        server->folder("/mermaid/", NIVLET_MERMAID_DIR);
        profile = std::filesystem::path(NIVLET_BINARY_DIR) / "figure-browser-profile";
        std::filesystem::remove_all(profile);
        std::filesystem::create_directories(screens());
        try {
            browser = new test::HeadlessChromium(profile, "", viewPreferences());
        } catch (const std::exception& e) {
            stop(std::string("chromium did not start: ") + e.what());
        }
    }
    static void TearDownTestSuite() {
        delete browser;
        delete proxy;
        delete elsewhere;
        delete server;
        std::filesystem::remove_all(profile);
    }
    // The browser holds exactly what the app's figure view must hold, save what stands in for the
    // app: the view's refusing proxy is the logging proxy, which refuses every request too and
    // keeps the host it was for, and the page server (the app's own pages and asset origin) is
    // reached directly.
    static json viewPreferences() {
        json preferences = json::parse(FigurePage::viewPreferences(server->base()));
        json& proxied = preferences.at("proxy");
        EXPECT_EQ(proxied.at("server"), FigurePage::refusingProxy);
        proxied["server"] = proxy->address();
        return preferences;
    }
    [[noreturn]] static void stop(const std::string& reason) {
        std::fprintf(stderr, "FigureBrowser: %s\n", reason.c_str());
        std::_Exit(1);
    }

    static std::filesystem::path screens() { return std::filesystem::path(NIVLET_BINARY_DIR) / "figure-screens"; }

    // Serves `document` framed as the app shows it, with the handler shim, and loads it. The asset
    // origin is the test server's.
    static void show(const std::string& name, const std::string& document, const std::vector<std::string>& sentences = {},
                     const std::string& behind = "#ffffff") {
        std::string page = FigurePage::framed(document, sentences);
        for (std::size_t at = page.find(FigurePage::assetOrigin); at != std::string::npos;
             at = page.find(FigurePage::assetOrigin, at))
            page.replace(at, FigurePage::assetOrigin.size(), server->base());
        page.replace(page.find("<head>"), 6,
                     "<head>" + std::string(handlerShim) + "<style>html { background: " + behind + "; }</style>");
        server->page("/" + name + ".html", page);
        browser->load(server->base() + "/" + name + ".html");
    }
    static void keepScreenshot(const std::string& name) {
        std::ofstream(screens() / (name + ".png"), std::ios::binary) << browser->screenshot();
    }
    static json got() { return browser->run("return window.got;"); }
    static bool heightArrived() {
        return browser->waitFor("return window.got.some((m) => m.kind === 'height' && m.h > 0);");
    }

    static test::PageServer* server;
    static test::PageServer* elsewhere;
    static test::LoggingProxy* proxy;
    static test::HeadlessChromium* browser;
    static std::filesystem::path profile;
};

test::PageServer* FigureBrowser::server = nullptr;
test::PageServer* FigureBrowser::elsewhere = nullptr;
test::LoggingProxy* FigureBrowser::proxy = nullptr;
test::HeadlessChromium* FigureBrowser::browser = nullptr;
std::filesystem::path FigureBrowser::profile;

std::vector<json> cites(const json& messages) {
    std::vector<json> out;
    for (const json& message : messages)
        if (message.at("kind") == "cite") out.push_back(message.at("ids"));
    return out;
}

// A fragment whose scripts would each post a cite message of their own id.
const std::string scripted =
    "<p>Figure</p><script>parent.postMessage({kind: 'cite', ids: ['s1']}, '*')</script>"
    "<img src=\"data:,\" onerror=\"parent.postMessage({kind: 'cite', ids: ['s2']}, '*')\">"
    "<a id=\"go\" href=\"javascript:parent.postMessage({kind: 'cite', ids: ['s3']}, '*')\">go</a>"
    "<script src=\"data:text/javascript,parent.postMessage({kind:'cite',ids:['s4']},'*')\" ";

TEST_F(FigureBrowser, FragmentScriptsRunOnlyWhenAllowed) {
    const std::vector<std::string> ids{"s1", "s2", "s3", "s4"};
    show("no-scripts", FigurePage::document(scripted, lightTheme, "", false, false, false, false), ids);
    ASSERT_TRUE(heightArrived()) << "the page's own script runs: " << got();
    browser->run("document.getElementById('go').click();", true);
    browser->run("return new Promise((done) => setTimeout(done, 300));");
    EXPECT_EQ(cites(got()), std::vector<json>{}) << "no fragment script ran, none took the nonce";
    keepScreenshot("no-scripts");

    show("scripts", FigurePage::document(scripted, lightTheme, "", true, false, false, false), ids);
    ASSERT_TRUE(browser->waitFor("return window.got.filter((m) => m.kind === 'cite').length >= 2;"));
    std::vector<json> ran = cites(got());
    EXPECT_EQ(ran[0], json({"s1"}));
    EXPECT_EQ(ran[1], json({"s2"}));
}

TEST_F(FigureBrowser, OnlyCheckedMessagesReachTheHandler) {
    const std::string fragment =
        "<svg viewBox=\"0 0 100 40\"><rect data-cite=\"s1  s2\" width=\"100\" height=\"40\" fill=\"var(--gold)\"/></svg>"
        "<script>window.addEventListener('load', () => {"
        "for (const m of [{kind: 'height', h: 12.5}, {kind: 'height', h: -1}, {kind: 'height', h: 1e9},"
        " {kind: 'height', h: '300'}, {kind: 'height', h: Infinity}, {kind: 'cite', ids: ['s1', 'elsewhere']},"
        " {kind: 'cite', ids: 's1'}, {kind: 'cite', ids: [1]}, {kind: 'other'}, 'height', null,"
        " {kind: 'cite', ids: ['s2']}]) parent.postMessage(m, '*');"
        "const part = document.querySelector('[data-cite]');"
        "part.dispatchEvent(new MouseEvent('mouseenter')); part.dispatchEvent(new MouseEvent('mouseleave'));"
        "});</script>";
    show("messages", FigurePage::document(fragment, lightTheme, "", true, false, false, false), {"s1", "s2"});
    ASSERT_TRUE(browser->waitFor("return window.got.some((m) => m.kind === 'cite' && m.ids.length === 0);"));
    // The host's own window posting to itself is not the figure either.
    browser->run("window.postMessage({kind: 'cite', ids: ['s1']}, '*');");
    browser->run("return new Promise((done) => setTimeout(done, 200));");
    const json messages = got();
    EXPECT_EQ(cites(messages), (std::vector<json>{json({"s2"}), json({"s1", "s2"}), json::array()}));
    int tallest = 0;
    for (const json& message : messages) {
        if (message.at("kind") != "height") continue;
        ASSERT_TRUE(message.at("h").is_number_integer()) << message;
        EXPECT_GE(message.at("h").get<int>(), 0);
        EXPECT_LE(message.at("h").get<int>(), FigurePage::mostHeight);
        tallest = std::max(tallest, message.at("h").get<int>());
    }
    EXPECT_GT(tallest, 0) << "the figure's own height came through";
}

TEST_F(FigureBrowser, KatexAndMermaidRenderFromTheLocalCopies) {
    show("math", FigurePage::document(EmbedPage::source(Block::Embed::math, R"(\int_0^1 x^2\,dx = \frac{1}{3} < 1)", true),
                                      lightTheme, "", true, false, true, false));
    EXPECT_TRUE(browser->waitFor(
        "const m = document.querySelector('.math'); return !!m && !m.classList.contains('source') && !!m.querySelector('.katex');",
        true));
    EXPECT_TRUE(browser->waitFor("return document.fonts.status === 'loaded';", true));
    keepScreenshot("katex");

    show("diagram", FigurePage::document(EmbedPage::source(Block::Embed::mermaid, "graph LR\n  Rain --> River --> Sea", true),
                                         lightTheme, "", true, false, true, false));
    EXPECT_TRUE(browser->waitFor(
        "const m = document.querySelector('.mermaid'); return !!m && !m.classList.contains('source') && !!m.querySelector('svg style');",
        true));
    keepScreenshot("mermaid");
    const std::vector<std::string> paths = server->paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/katex/katex.min.js"), paths.end());
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/mermaid/mermaid.min.js"), paths.end());
}

TEST_F(FigureBrowser, RequestsToAnyOtherHostAreBlocked) {
    const std::string other = elsewhere->base();
    const std::string fragment =
        "<link rel=\"stylesheet\" href=\"" + std::string(FigurePage::assetOrigin) + "/katex/katex.min.css\">"
        "<link rel=\"stylesheet\" href=\"" + other + "/style.css\">"
        "<script src=\"" + other + "/script.js\"></script>"
        "<img src=\"" + other + "/image.png\"><iframe src=\"" + other + "/frame.html\"></iframe>"
        "<form action=\"" + other + "/form\"></form>"
        "<script>fetch('" + other + "/fetch').catch(() => {}); new Image().src = '" + other + "/image2.png';"
        "try { new WebSocket('" + other + "/socket'.replace('http', 'ws')); } catch (e) {}"
        "document.forms[0].submit();</script><p>Blocked</p>";
    show("elsewhere", FigurePage::document(fragment, lightTheme, "", true, false, false, false));
    ASSERT_TRUE(heightArrived());
    ASSERT_TRUE(browser->waitFor("return !!document.querySelector('p');", true));
    browser->run("return new Promise((done) => setTimeout(done, 500));");
    EXPECT_EQ(elsewhere->paths(), std::vector<std::string>{});
    const std::vector<std::string> paths = server->paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/katex/katex.min.css"), paths.end()) << "the asset origin loads";
}

// Every way a figure could reach another host by itself, each naming a host of its own under
// elsewhere.example, seen at the proxy every request to another host goes to. A CONNECT names its
// host before any policy can refuse what would be sent through it, so the hosts are https ones: a
// preconnect to an http host through a proxy opens a bare connection that names none. The
// browser's own requests (its update checks) are not the figure's.
TEST_F(FigureBrowser, NoRequestOfAnyKindReachesAnotherHost) {
    const auto reachedSince = [](std::size_t before) {
        const std::vector<std::string> hosts = proxy->hosts();
        std::vector<std::string> reached;
        for (std::size_t i = before; i < hosts.size(); ++i)
            if (hosts[i].find("elsewhere.example") != std::string::npos) reached.push_back(hosts[i]);
        return reached;
    };
    const auto settle = [] { browser->run("return new Promise((done) => setTimeout(done, 1000));"); };

    // The proxy sees what a page that is no figure reaches; else no count below would mean anything.
    std::size_t before = proxy->hosts().size();
    server->page("/plain.html", "<!doctype html><img src=\"https://plain.elsewhere.example/a.png\">");
    browser->load(server->base() + "/plain.html");
    settle();
    ASSERT_EQ(reachedSince(before), std::vector<std::string>{"plain.elsewhere.example:443"});

    const std::string hints =
        "for (const rel of ['preconnect', 'dns-prefetch', 'prefetch', 'preload', 'modulepreload', 'prerender']) {"
        " const l = document.createElement('link'); l.rel = rel; l.as = 'script';"
        " l.href = 'https://' + rel + '.elsewhere.example/a.js'; document.head.appendChild(l); }"
        "const rules = document.createElement('script'); rules.type = 'speculationrules';"
        "rules.textContent = JSON.stringify({prefetch: [{source: 'list', urls: ['https://speculated.elsewhere.example/a']}],"
        " prerender: [{source: 'list', urls: ['https://prerendered.elsewhere.example/b']}]});"
        "document.head.appendChild(rules);"
        "const frame = document.createElement('iframe'); frame.src = 'https://made-frame.elsewhere.example/';"
        "document.body.appendChild(frame);"
        "const blank = document.createElement('iframe'); document.body.appendChild(blank);"
        "blank.contentWindow.location.href = 'https://blank-frame.elsewhere.example/';"
        "const inner = document.createElement('iframe');"
        "inner.srcdoc = '<a href=\"https://inner-link.elsewhere.example/\">a</a><script>document.querySelector(\"a\").click()</scr' + 'ipt>';"
        "document.body.appendChild(inner);"
        "window.open('https://opened.elsewhere.example/');"
        "for (const target of ['_blank', '_top']) { const a = document.createElement('a'); a.target = target;"
        " a.href = 'https://target' + target + '.elsewhere.example/'; document.body.appendChild(a); a.click(); }";
    // A script that moves the figure's own frame: one page each, as the first would end the page.
    const auto moves = [](const std::string& host, const std::string& how) {
        return "<p>Figure</p><script>const to = 'https://" + host + ".elsewhere.example/';" + how + "</script>";
    };
    struct Case {
        const char* name;
        std::string fragment;
        bool scripts;
        std::string clicked;  // the id of an element a reader clicks, if any
    };
    const std::vector<Case> cases = {
        {"refresh", "<meta http-equiv=\"refresh\" content=\"0;url=https://refresh.elsewhere.example/\"><p>Figure</p>", false, ""},
        {"frame", "<iframe src=\"https://frame.elsewhere.example/\"></iframe><p>Figure</p>", false, ""},
        {"preconnect hints",
         "<link rel=\"preconnect\" href=\"https://preconnect.elsewhere.example\">"
         "<link rel=\"dns-prefetch\" href=\"https://dns.elsewhere.example\">"
         "<link rel=\"prefetch\" href=\"https://prefetch.elsewhere.example/x\">"
         "<link rel=\"prerender\" href=\"https://prerender.elsewhere.example/x\"><p>Figure</p>",
         false, ""},
        {"followed link", "<p><a id=\"go\" href=\"https://link.elsewhere.example/\" ping=\"https://ping.elsewhere.example/\">Figure</a></p>",
         false, "go"},
        {"refresh in a page with scripts",
         "<meta http-equiv=\"refresh\" content=\"0;url=https://scripted-refresh.elsewhere.example/\"><p>Figure</p>", true, ""},
        {"frame and hints in a page with scripts",
         "<iframe src=\"https://scripted-frame.elsewhere.example/\"></iframe>"
         "<link rel=\"preconnect\" href=\"https://scripted-preconnect.elsewhere.example\"><p>Figure</p>",
         true, ""},
        {"hints, frames and windows made by a script", "<p>Figure</p><script>" + hints + "</script>", true, ""},
        {"location.href", moves("href", "location.href = to;"), true, ""},
        {"location.assign", moves("assign", "location.assign(to);"), true, ""},
        {"location.replace", moves("replace", "location.replace(to);"), true, ""},
        {"form submitted", moves("form", "const f = document.createElement('form'); f.method = 'post'; f.action = to;"
                                         "document.body.appendChild(f); f.submit();"),
         true, ""},
        {"refresh made by a script", moves("made-refresh", "const m = document.createElement('meta');"
                                                           "m.httpEquiv = 'refresh'; m.content = '0;url=' + to;"
                                                           "document.head.appendChild(m);"),
         true, ""},
        {"link clicked by a script", moves("clicked", "const a = document.createElement('a'); a.href = to;"
                                                      "document.body.appendChild(a); a.click();"),
         true, ""},
        {"link clicked by a reader", "<p><a id=\"go\" href=\"https://reader-link.elsewhere.example/\">Figure</a></p><script></script>",
         true, "go"},
    };
    for (const Case& c : cases) {
        before = proxy->hosts().size();
        show(std::string("reach-") + std::to_string(&c - cases.data()),
             FigurePage::document(c.fragment, lightTheme, "", c.scripts, false, false, false));
        if (!c.clicked.empty()) browser->clickInFrame("#" + c.clicked);
        settle();
        EXPECT_EQ(reachedSince(before), std::vector<std::string>{}) << c.name;
    }
}

// WebRTC reaches hosts no page policy governs: STUN over UDP and TURN over TCP to any address or
// host name, carrying what the page chooses (here "data", as a credential). Listeners stand in
// for other hosts, one reached by its address (127.0.0.2) and one by a name (localhost), each
// seeing UDP and TCP alike. A browser without the view's settings reaches all four ways, else no
// count below would mean anything; a figure in the view reaches none.
TEST_F(FigureBrowser, WebRtcReachesNoOtherHost) {
    const test::HostListener byAddress("127.0.0.2"), byName("127.0.0.1");
    const std::string a = std::to_string(byAddress.port()), n = std::to_string(byName.port());
    const std::string script =
        "window.pc = new RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.2:" + a + "'},"
        " {urls: 'turn:127.0.0.2:" + a + "?transport=tcp', username: 'u', credential: 'data'},"
        " {urls: 'stun:localhost:" + n + "'},"
        " {urls: 'turn:localhost:" + n + "?transport=tcp', username: 'u', credential: 'data'}]});"
        "pc.createDataChannel('data'); pc.createOffer().then((offer) => pc.setLocalDescription(offer));";
    const auto reached = [&] {
        return std::array<int, 4>{byAddress.datagrams(), byAddress.connections(), byName.datagrams(), byName.connections()};
    };
    const auto waitUntil = [](const auto& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    {
        const std::filesystem::path plainProfile = std::filesystem::path(NIVLET_BINARY_DIR) / "figure-browser-plain-profile";
        std::filesystem::remove_all(plainProfile);
        test::HeadlessChromium plain(plainProfile, proxy->address());
        server->page("/webrtc.html", "<!doctype html><p>Plain</p><script>" + script + "</script>");
        plain.load(server->base() + "/webrtc.html");
        const auto all = [&] {
            const std::array<int, 4> counts = reached();
            return std::all_of(counts.begin(), counts.end(), [](int count) { return count > 0; });
        };
        waitUntil(all, 20);
        // WebRTC gathers on the machine's network interfaces: on one with the loopback alone it sends nothing.
        ASSERT_TRUE(all()) << "a browser without the view's settings reached the listeners by UDP to the address, TCP "
                              "to it, UDP by name, TCP by name only "
                           << json(reached()) << " times";
        std::filesystem::remove_all(plainProfile);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // what the plain browser sent is counted
    const std::array<int, 4> before = reached();

    show("webrtc", FigurePage::document("<p>Figure</p><script>" + script + "</script>", lightTheme, "", true, false,
                                        false, false));
    ASSERT_TRUE(heightArrived());
    ASSERT_EQ(browser->run("return typeof pc;", true), "object") << "the figure made its connection";
    EXPECT_TRUE(browser->waitFor("return pc.iceGatheringState === 'complete';", true)) << "its gathering ended";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(reached(), before) << "UDP to the address, TCP to it, UDP by name, TCP by name";
}

TEST_F(FigureBrowser, AfterTheDrawingEveryShapeIsVisible) {
    const std::string fragment =
        "<svg viewBox=\"0 0 300 120\"><defs><marker id=\"tip\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" "
        "markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\"><path d=\"M0 0 10 5 0 10z\" fill=\"var(--ink)\"/></marker></defs>"
        "<rect x=\"10\" y=\"10\" width=\"80\" height=\"50\" fill=\"var(--gold-soft)\" stroke=\"var(--gold)\" stroke-width=\"2\"/>"
        "<path d=\"M90 35 L190 35\" stroke=\"var(--ink)\" stroke-width=\"2\" fill=\"none\" marker-end=\"url(#tip)\"/>"
        "<circle cx=\"240\" cy=\"35\" r=\"25\" fill=\"var(--teal-soft)\" stroke=\"var(--teal)\" stroke-dasharray=\"4 3\"/>"
        "<ellipse cx=\"150\" cy=\"95\" rx=\"40\" ry=\"12\" fill=\"var(--rose)\"/>"
        "<text x=\"20\" y=\"100\" fill=\"var(--ink)\">Rain</text></svg><p>Caption</p>";
    show("drawing", FigurePage::document(fragment, lightTheme, "", false, true, false, false));
    ASSERT_TRUE(browser->waitFor(
        "return document.readyState === 'complete' && !document.body.classList.contains('wait') && "
        "document.getAnimations().length === 0;",
        true));
    const json shapes = browser->run(
        "return [...document.querySelectorAll('svg > rect, svg > path, svg > circle, svg > ellipse, svg > text, p')].map((e) => {"
        " const s = getComputedStyle(e); return [e.localName, s.opacity, s.fillOpacity, s.strokeDasharray,"
        " e.getAttribute('marker-end'), s.visibility]; });",
        true);
    ASSERT_EQ(shapes.size(), 6u);
    for (const json& shape : shapes) {
        EXPECT_EQ(shape[1], "1") << shape;
        EXPECT_EQ(shape[2], "1") << shape;
        EXPECT_EQ(shape[5], "visible") << shape;
    }
    EXPECT_EQ(shapes[1][3], "none") << "the drawn line's dashes are cleared";
    EXPECT_EQ(shapes[1][4], "url(#tip)") << "and its arrow head is back";
    EXPECT_EQ(shapes[2][3], "4px, 3px") << "a dashed shape keeps its dashes";
    keepScreenshot("drawn");
}

TEST_F(FigureBrowser, LostGreysAreRescued) {
    const std::string fragment =
        "<svg viewBox=\"0 0 300 60\"><rect id=\"black\" width=\"90\" height=\"60\" fill=\"#111\" stroke=\"rgba(0,0,0,0.3)\"/>"
        "<rect id=\"red\" x=\"100\" width=\"90\" height=\"60\" fill=\"#a02020\"/>"
        "<rect id=\"white\" x=\"200\" width=\"90\" height=\"60\" fill=\"#fafafa\"/>"
        "<text id=\"label\" x=\"10\" y=\"40\" fill=\"#151515\">Label</text></svg>"
        "<p id=\"dim\" style=\"color: #222\">Dark words</p><p id=\"pale\" style=\"color: #f6f6f6\">Pale words</p>";
    const std::string read =
        "const f = (id, p) => getComputedStyle(document.getElementById(id)).getPropertyValue(p);"
        "return [f('black', 'fill'), f('black', 'stroke'), f('red', 'fill'), f('white', 'fill'), f('label', 'fill'),"
        " f('dim', 'color'), f('pale', 'color')];";
    const std::string settled = "return document.readyState === 'complete' && !!document.getElementById('pale');";

    show("dark", FigurePage::document(fragment, darkTheme(), "", false, false, false, true), {}, "#1c1c1e");
    ASSERT_TRUE(heightArrived());
    ASSERT_TRUE(browser->waitFor(settled, true));
    EXPECT_EQ(browser->run(read, true),
              json({"rgb(230, 230, 230)", "rgba(0, 0, 0, 0.3)", "rgb(160, 32, 32)", "rgb(250, 250, 250)",
                    "rgb(230, 230, 230)", "rgb(230, 230, 230)", "rgb(246, 246, 246)"}));
    keepScreenshot("dark");

    show("light", FigurePage::document(fragment, lightTheme, "", false, false, false, false));
    ASSERT_TRUE(heightArrived());
    ASSERT_TRUE(browser->waitFor(settled, true));
    EXPECT_EQ(browser->run(read, true),
              json({"rgb(17, 17, 17)", "rgba(0, 0, 0, 0.3)", "rgb(160, 32, 32)", "rgb(29, 29, 31)",
                    "rgb(21, 21, 21)", "rgb(34, 34, 34)", "rgb(246, 246, 246)"}));
}

}  // namespace
}  // namespace nivlet
