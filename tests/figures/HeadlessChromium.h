#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Base64.h"
#include "platform/HTTPSession.h"
#include "platform/Json.h"

extern char** environ;

namespace nivlet::test {

// One headless Debian chromium driven through chromedriver's WebDriver protocol: load a page,
// run a script in it or in its first frame, take a screenshot. Started once for a whole suite.
class HeadlessChromium {
public:
    static constexpr const char* driverProgram = "/usr/bin/chromedriver";
    static constexpr const char* browserProgram = "/usr/lib/chromium/chromium";

    // Why the browser cannot be run here, or the empty string.
    static std::string missing() {
        for (const char* program : {driverProgram, browserProgram})
            if (::access(program, X_OK) != 0)
                return std::string(program) + " is not installed: run scripts/install-deps (Debian's chromium and chromium-driver)";
        return {};
    }

    // Starts chromedriver and a browser session, with every request to another host going through
    // `proxy` when one is given, and the profile's preferences set to `preferences` (a dictionary
    // as chromium keeps it) before the browser reads them. Throws with chromedriver's reason when
    // the session cannot be made, and leaves no process behind.
    explicit HeadlessChromium(const std::filesystem::path& profile, const std::string& proxy = "",
                              const json& preferences = json::object()) {
        if (!preferences.empty()) {
            std::filesystem::create_directories(profile / "Default");
            std::ofstream(profile / "Default" / "Preferences", std::ios::binary) << preferences.dump();
        }
        const int port = freePort();
        driver_ = "http://127.0.0.1:" + std::to_string(port);
        const std::string portArgument = "--port=" + std::to_string(port);
        char* const arguments[] = {const_cast<char*>(driverProgram), const_cast<char*>(portArgument.c_str()),
                                   const_cast<char*>("--silent"), nullptr};
        if (::posix_spawn(&pid_, driverProgram, nullptr, nullptr, arguments, environ) != 0)
            throw std::runtime_error("chromedriver did not start");
        try {
            for (int tries = 0;; ++tries) {
                try {
                    if (http("GET", "/status", "").at("value").at("ready").get<bool>()) break;
                } catch (const std::exception&) {
                    if (tries > 200) throw;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            // The driver speaks to the browser over a pipe, not over a port it reaches by the name
            // "localhost", which a machine without /etc/hosts cannot resolve.
            json arguments = {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                              "--disable-extensions", "--disable-background-networking", "--no-first-run",
                              "--hide-scrollbars", "--window-size=900,700", "--remote-debugging-pipe",
                              "--user-data-dir=" + profile.string()};
            if (!proxy.empty()) arguments.push_back("--proxy-server=" + proxy);
            const json options = {{"binary", browserProgram}, {"args", arguments}};
            const json created = http(
                "POST", "/session", json{{"capabilities", {{"alwaysMatch", {{"goog:chromeOptions", options}}}}}}.dump());
            session_ = "/session/" + created.at("value").at("sessionId").get<std::string>();
        } catch (...) {
            stopDriver();
            throw;
        }
    }
    ~HeadlessChromium() {
        try {
            if (!session_.empty()) http("DELETE", session_, "");
        } catch (const std::exception&) {
        }
        stopDriver();
    }
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    void load(const std::string& url) { command("/url", {{"url", url}}); }
    // Runs `script` (a function body) in the page, or in its first frame, and returns its value.
    json run(const std::string& script, bool inFrame = false) {
        if (inFrame) command("/frame", {{"id", 0}});
        json value;
        try {
            value = command("/execute/sync", {{"script", script}, {"args", json::array()}});
        } catch (...) {
            if (inFrame) command("/frame", {{"id", nullptr}});
            throw;
        }
        if (inFrame) command("/frame", {{"id", nullptr}});
        return value;
    }
    // Clicks the element `selector` finds in the first frame as a reader would: the pointer moves
    // there, presses and lets go.
    void clickInFrame(const std::string& selector) {
        command("/frame", {{"id", 0}});
        try {
            const json found = command("/element", {{"using", "css selector"}, {"value", selector}});
            command("/element/" + found.begin().value().get<std::string>() + "/click", json::object());
        } catch (...) {
            command("/frame", {{"id", nullptr}});
            throw;
        }
        command("/frame", {{"id", nullptr}});
    }
    // Runs `script` until it returns true, for up to `seconds`; whether it did.
    bool waitFor(const std::string& script, bool inFrame = false, double seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (run(script, inFrame) == true) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The view as PNG bytes.
    std::string screenshot() {
        const json value = http("GET", session_ + "/screenshot", "").at("value");
        const Bytes bytes = Base64::decode(value.get<std::string>()).value();
        return std::string(bytes.begin(), bytes.end());
    }

private:
    void stopDriver() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

    static int freePort() {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(probe);
        return ntohs(address.sin_port);
    }

    json command(const std::string& path, const json& body) {
        return http("POST", session_ + path, body.dump()).at("value");
    }

    json http(const std::string& method, const std::string& path, const std::string& body) {
        OutgoingHTTPRequest request;
        request.url = driver_ + path;
        request.method = method;
        request.body = body;
        request.headers = {{"Content-Type", "application/json"}};
        request.timeout = 60;
        const HTTPResponse response = http_.send(request);
        json reply = json::parse(response.body);
        if (response.status != 200) {
            // WebDriver's error message, without the driver's stack trace that follows it.
            const json message = reply.is_object() ? reply.value("value", json::object()).value("message", json()) : json();
            throw std::runtime_error("WebDriver " + path + ": " + (message.is_string() ? message.get<std::string>() : response.body));
        }
        return reply;
    }

    HTTPSession http_;
    pid_t pid_ = -1;
    std::string driver_;
    std::string session_;
};

}  // namespace nivlet::test
