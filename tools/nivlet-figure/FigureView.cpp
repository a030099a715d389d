#include "nivlet-figure/FigureView.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "model/FigurePage.h"
#include "platform/Error.h"
#include "system/Subprocess.h"
#include "system/WorkingFolder.h"
#include "Shown.h"

namespace nivlet::tools {

namespace {

// The view stays open as long as the reader keeps it.
constexpr double noTimeLimit = 1e9;

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

// A fresh profile: a private folder of its own, holding the view's settings before chromium
// reads them.
std::filesystem::path freshProfile(const std::string& origin) {
    std::string pattern = (temporaryWorkingFolder("FigureView") / "profile-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw Error("the figure view's profile cannot be made in " + pattern);
    const std::filesystem::path profile = pattern;
    std::filesystem::create_directories(profile / "Default");
    std::ofstream(profile / "Default" / "Preferences", std::ios::binary) << FigurePage::viewPreferences(origin);
    return profile;
}

// Chromium's last line on standard error, as the reason it stopped.
std::string lastLine(const Bytes& said) {
    std::string text(said.begin(), said.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

}  // namespace

FigureView::FigureView(const std::vector<std::string>& pages, const std::string& origin) {
    if (::access(browserProgram, X_OK) != 0)
        throw Error("the figure view needs Debian's chromium, which is not installed: apt-get install chromium");
    profile_ = freshProfile(origin);
    // The browser's own traffic (updates, sync, extensions) is none of the figure's, and is
    // left out too.
    std::vector<std::string> arguments = {
        "--user-data-dir=" + profile_.string(), "--no-first-run", "--no-default-browser-check", "--disable-extensions",
        "--disable-background-networking", "--disable-sync", "--disable-default-apps", "--disable-component-update",
        // Shared memory in a container is often too small for chromium; its files go to /tmp.
        "--disable-dev-shm-usage"};
    if (!hasDisplay()) {
        std::cerr << "nivlet-figure: no display, so the figure view runs headless; what its pages tell the view is "
                     "printed below\n";
        arguments.emplace_back("--headless=new");
    }
    if (::geteuid() == 0) {
        std::cerr << "nivlet-figure: running as root, so chromium runs without its sandbox\n";
        arguments.emplace_back("--no-sandbox");
    }
    arguments.insert(arguments.end(), pages.begin(), pages.end());
    browser_ = std::jthread([this, arguments](std::stop_token stop) { run(arguments, stop); });
}

FigureView::~FigureView() {
    browser_.request_stop();
    if (browser_.joinable()) browser_.join();
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
}

void FigureView::run(std::vector<std::string> arguments, std::stop_token stop) {
    try {
        const Subprocess::Output output =
            Subprocess::run(browserProgram, arguments, std::nullopt, std::nullopt, {}, noTimeLimit, stop);
        if (output.status != 0)
            failure_ = "chromium stopped (status " + std::to_string(output.status) + "): " + shown(lastLine(output.stderr));
    } catch (const Cancelled&) {
        // closed by this program
    } catch (const std::exception& error) {
        failure_ = error.what();
    }
    closed_ = true;
}

}  // namespace nivlet::tools
