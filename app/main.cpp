// nivlet-app: the headless app. It owns the library in the support folder and answers the
// agent tools that nivlet-mcp forwards over the agent socket. The bridge starts it detached
// when no app is serving; it serves until SIGTERM or SIGINT, then removes the socket and
// closes the library. A second copy finds the first one serving and exits 0 at once.
// Nothing is written to stdout or stderr: failures go to the system log.
//
// `nivlet-app voices [LANGUAGE]` instead prints the voices offered for reading LANGUAGE (default
// "en") aloud, best first, and the one picked, to check against `espeak-ng --voices=LANGUAGE`.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "agent/AgentSocket.h"
#include "agent/AgentWire.h"
#include "ai/AgentDesk.h"
#include "library/LibraryStore.h"
#include "platform/SystemLog.h"
#include "reader/InstalledVoices.h"
#include "system/AppIdentity.h"
#include "system/AppSupport.h"
#include "system/CanonicalPath.h"
#include "system/InstanceLock.h"

namespace {

using namespace nivlet;

void logFailure(const std::string& message) { SystemLog::error({AppIdentity::releaseBundleID(), "app", message}); }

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

int serve() {
    const std::filesystem::path support = AppSupport::directory();
    std::filesystem::create_directories(support);
    ::chmod(support.c_str(), 0700);
    const std::optional<InstanceLock> lock = InstanceLock::claim(support / "nivlet-app.lock");
    if (!lock) return 0;  // another copy serves this library

    LibraryStore store(LibraryStore::Directory{support});
    AgentDesk desk(store, {homeFolder(), systemNow});
    AgentSocket server(AgentWire::socketPath(support), [&desk](const AgentCall& call) { return desk.reply(call); });
    server.start();

    const sigset_t stopping = stoppingSignals();
    int received = 0;
    sigwait(&stopping, &received);
    server.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "voices") return showVoices(argc >= 3 ? argv[2] : "en");
    // Blocked before any thread starts, so every thread leaves them to sigwait.
    const sigset_t stopping = stoppingSignals();
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return serve();
    } catch (const std::exception& error) {
        logFailure(error.what());
        return 1;
    }
}
