#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// The figure view of the app, on Linux: Debian's chromium started by this program with a fresh
// profile of its own that holds the view's settings (FigurePage::viewPreferences): no network
// prediction, no WebRTC over UDP, and every connection through a proxy that refuses it, save
// https to the figure hosts and the origin the pages come from. A figure's script can name any
// host in ways no page policy governs (a WebRTC peer connection, a preconnect), so a page is
// safe to show only here, never in a browser of the reader's own.
namespace nivlet::tools {

class FigureView {
public:
    static constexpr const char* browserProgram = "/usr/lib/chromium/chromium";

    // Opens `pages` (URLs on `origin`) in a new view. Headless where there is no display, and
    // without chromium's sandbox when run as root (chromium will not start otherwise); each is
    // said on standard error. Throws Error when chromium is not installed.
    FigureView(const std::vector<std::string>& pages, const std::string& origin);
    // Closes the view, if it is open, and removes its profile.
    ~FigureView();
    FigureView(const FigureView&) = delete;
    FigureView& operator=(const FigureView&) = delete;

    // Whether the view has closed by itself: the reader closed its window, or it failed.
    bool closed() const { return closed_; }
    // Why it failed, once it has closed: chromium's last words; nothing when it ended well.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    void run(std::vector<std::string> arguments, std::stop_token stop);

    std::filesystem::path profile_;
    std::optional<std::string> failure_;
    std::atomic<bool> closed_{false};
    std::jthread browser_;
};

}  // namespace nivlet::tools
