// nivlet-app: the headless app. It owns the library in the support folder and answers the
// agent tools that nivlet-mcp forwards over the agent socket. The bridge starts it detached
// when no app is serving; it serves until SIGTERM or SIGINT, then removes the socket and
// closes the library; meanwhile it indexes for search what is not indexed yet (a library brought
// up from an older version). A second copy finds the first one serving and exits 0 at once.
// A failure to start (a support folder it cannot make or write, a library it cannot open) is
// written to the system log and to stderr, since most containers have no system log; once it
// serves nothing more is written. It takes no arguments, or those the bridge's launcher passes
// ("-g" and the app bundle's path, or "-g", "-b" and the bundle identifier), which change
// nothing here. --help (or -h) alone prints the usage on stdout; anything else is answered
// with the arguments refused and the usage on stderr and exit status 2, without serving.
//
// `nivlet-app voices [LANGUAGE]` instead prints the voices offered for reading LANGUAGE (default
// "en") aloud, best first, and the one picked, to check against `espeak-ng --voices=LANGUAGE`.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "agent/AgentSocket.h"
#include "agent/AgentWire.h"
#include "toolservers/AgentDesk.h"
#include "library/LibraryFiles.h"
#include "library/LibraryStore.h"
#include "library/PassageIndex.h"
#include "platform/SystemLog.h"
#include "platform/Text.h"
#include "reading/InstalledVoices.h"
#include "system/AppIdentity.h"
#include "system/AppSupport.h"
#include "system/CanonicalPath.h"
#include "system/InstanceLock.h"

namespace {

using namespace nivlet;

void logFailure(const std::string& message) { SystemLog::error({AppIdentity::releaseBundleID(), "app", message}); }

// A failure to start: in the system log, and on stderr for a person who started the app by hand
// where no system log listens.
void sayFailure(const std::string& message) {
    logFailure(message);
    std::cerr << "nivlet-app: " << Text::withBytesEscaped(message) << "\n";
}

sigset_t stoppingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

int showVoices(std::string_view language) {
    const std::vector<InstalledVoice> voices = InstalledVoices::list();
    const char* locale = std::getenv("LANG");
    const std::optional<std::string> systemDefault = InstalledVoices::systemDefault(voices, locale ? locale : "en");
    for (const InstalledVoice& voice : VoicePick::choices(voices, language))
        std::cout << voice.id << "\t" << voice.name << "\t" << voice.language << "\t"
                  << InstalledVoice::label(voice.quality) << "\n";
    const std::optional<InstalledVoice> best = VoicePick::best(voices, language, std::nullopt, systemDefault);
    std::cout << "best: " << (best ? best->id : "none") << "\n";
    return best ? 0 : 1;
}

constexpr std::string_view usage =
    "usage: nivlet-app\n"
    "       nivlet-app voices [LANGUAGE]\n"
    "\n"
    "Serves the agent tools nivlet-mcp forwards, from the library in the support folder, until SIGTERM\n"
    "or SIGINT; nivlet-mcp starts it when none serves, with the arguments a launcher passes (-g and a\n"
    "bundle path, or -g -b and a bundle id), which it accepts and which change nothing. A failure to\n"
    "start is said on standard error and in the system log. voices prints the voices offered for\n"
    "reading LANGUAGE (en unless given) aloud, best first, and the one picked.\n";

// The launcher's forms: none, "-g" with the bundle's path, or "-g -b" with its identifier.
bool isLaunch(const std::vector<std::string_view>& arguments) {
    if (arguments.empty()) return true;
    if (arguments[0] != "-g") return false;
    if (arguments.size() == 2) return !arguments[1].empty() && arguments[1].front() != '-';
    return arguments.size() == 3 && arguments[1] == "-b" && !arguments[2].empty();
}

int serve() {
    const std::filesystem::path support = AppSupport::directory();
    // Made private when missing; a folder that exists keeps the access the reader gave it.
    LibraryFiles::createPrivateFolders(support);
    const std::optional<InstanceLock> lock = InstanceLock::claim(support / "nivlet-app.lock");
    if (!lock) return 0;  // another copy serves this library

    LibraryStore store(LibraryStore::Directory{support});
    AgentDesk desk(store, {homeFolder(), systemNow});
    AgentSocket server(AgentWire::socketPath(support), [&desk](const AgentCall& call) { return desk.reply(call); });
    server.start();

    // What is not indexed for search yet (a library brought up from an older version) is
    // indexed meanwhile, a few items to a turn of the store's queue, so agents are answered
    // between the turns.
    std::atomic<bool> serving = true;
    std::thread indexing([&] {
        try {
            PassageIndex::backfillAll(store, 16, [&](const PassageIndexProgress&) { return serving.load(); });
        } catch (const std::exception& error) {
            logFailure(error.what());
        }
    });

    const sigset_t stopping = stoppingSignals();
    int received = 0;
    sigwait(&stopping, &received);
    serving = false;
    server.stop();
    indexing.join();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    if (!arguments.empty() && arguments[0] == "voices" && arguments.size() <= 2)
        return showVoices(arguments.size() == 2 ? arguments[1] : "en");
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::cout << usage;
        return 0;
    }
    if (!isLaunch(arguments)) {
        std::cerr << "nivlet-app: unknown arguments:";
        for (const std::string_view word : arguments) std::cerr << " \"" << Text::withBytesEscaped(word) << "\"";
        std::cerr << "\n" << usage;
        return 2;
    }
    // Blocked before any thread starts, so every thread leaves them to sigwait.
    const sigset_t stopping = stoppingSignals();
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return serve();
    } catch (const std::filesystem::filesystem_error& error) {
        sayFailure("could not start: " + error.path1().string() + ": " + error.code().message());
    } catch (const std::exception& error) {
        sayFailure(std::string("could not start: ") + error.what());
    }
    return 1;
}
