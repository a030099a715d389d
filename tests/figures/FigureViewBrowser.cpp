// nivlet-figure's ways to look at a figure page, as the README tells a person: --show opens it in
// the figure view (Debian's chromium started by the program with the view's settings), --serve
// serves it for a browser of the reader's own. Listeners on another address stand in for other
// hosts, counting UDP datagrams and TCP connections.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "HeadlessChromium.h"
#include "HostListener.h"
#include "support/CommandLineRun.h"
#include "support/TempFolder.h"

namespace nivlet {
namespace {

namespace fs = std::filesystem;

// A figure that reaches for another host in the ways no page policy governs: a preconnect to one
// listener, and a WebRTC connection whose STUN (UDP) and TURN (TCP) go to another. Once its
// gathering has ended, and two seconds more for what it sent to be counted, it cites its
// sentence, which the view passes on.
std::string reachingFigure(const test::HostListener& webrtc, const test::HostListener& preconnected) {
    const std::string w = std::to_string(webrtc.port()), p = std::to_string(preconnected.port());
    const std::string source =
        "<link rel=\"preconnect\" href=\"https://127.0.0.2:" + p + "\"><p>Figure</p><script>"
        "const pc = new RTCPeerConnection({iceServers: [{urls: 'stun:127.0.0.2:" + w + "'},"
        " {urls: 'turn:127.0.0.2:" + w + "?transport=tcp', username: 'u', credential: 'data'}]});"
        "pc.onicegatheringstatechange = () => { if (pc.iceGatheringState === 'complete')"
        " setTimeout(() => parent.postMessage({kind: 'cite', ids: ['s1']}, '*'), 2000); };"
        "pc.createDataChannel('data'); pc.createOffer().then((offer) => pc.setLocalDescription(offer));</script>";
    return json{{"title", "Reach"}, {"source", source}, {"sentences", {"s1"}}}.dump();
}

TEST(FigureView, APageShownTheWayTheReadmeSaysReachesNoOtherHost) {
    ASSERT_EQ(test::HeadlessChromium::missing(), "");
    test::TempFolder folder;
    const test::HostListener webrtc("127.0.0.2"), preconnected("127.0.0.2");
    const fs::path figure = folder.path() / "figure.json";
    std::ofstream(figure, std::ios::binary) << reachingFigure(webrtc, preconnected);
    const auto reached = [&] {
        return std::array<int, 3>{webrtc.datagrams(), webrtc.connections(), preconnected.connections()};
    };
    const fs::path program = test::builtProgram("nivlet-figure");
    test::CommandLineOptions options;
    options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    options.timeout = 120;

    // Served for a browser of one's own, the figure reaches the listeners every way, else no
    // count below would mean anything; the command says that such a browser is not safe.
    {
        const fs::path profile = folder.path() / "plain-profile";
        std::unique_ptr<test::HeadlessChromium> plain;
        test::CommandLineOptions serving = options;
        serving.interruptWhen = [&](const std::string& out) {
            const std::size_t open = out.find("open ");
            if (open == std::string::npos || out.find('\n', open) == std::string::npos) return false;
            if (!plain) {
                plain = std::make_unique<test::HeadlessChromium>(profile);
                plain->load(out.substr(open + 5, out.find('\n', open) - open - 5));
            }
            const std::array<int, 3> counts = reached();
            return std::all_of(counts.begin(), counts.end(), [](int count) { return count > 0; });
        };
        const auto served = test::runCommandLine(program, {"--out", (folder.path() / "served").string(), "stored",
                                                           figure.string(), "--serve"},
                                                 serving);
        EXPECT_EQ(served.status, 130);
        EXPECT_EQ(served.err, "nivlet-figure: a browser of your own is not the figure view: a figure's script can reach "
                              "other hosts from it; --show opens the pages in the view\n");
        const std::array<int, 3> counts = reached();
        ASSERT_TRUE(std::all_of(counts.begin(), counts.end(), [](int count) { return count > 0; }))
            << "a browser of one's own reached the listeners by UDP, TCP and the preconnect only " << json(counts)
            << " times";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // what the plain browser sent is counted
    const std::array<int, 3> before = reached();

    // Shown in the figure view, the page loads and runs (its height and its citation reach the
    // view's handler) and reaches no listener.
    test::CommandLineOptions showing = options;
    showing.interruptWhen = [](const std::string& out) {
        return out.find("figure: {\"kind\":\"cite\",\"ids\":[\"s1\"]}\n") != std::string::npos;
    };
    const auto shown = test::runCommandLine(program, {"--out", (folder.path() / "shown").string(), "stored",
                                                      figure.string(), "--show"},
                                            showing);
    EXPECT_EQ(shown.status, 130) << shown.err;
    EXPECT_NE(shown.out.find("figure: {\"kind\":\"height\",\"h\":"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("figure: {\"kind\":\"cite\",\"ids\":[\"s1\"]}"), std::string::npos) << shown.out;
    EXPECT_EQ(reached(), before) << "UDP, TCP and the preconnect";
}

}  // namespace
}  // namespace nivlet
