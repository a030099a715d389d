#include "system/Launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "system/AppIdentity.h"

extern char** environ;

namespace nivlet::Launcher {

std::string Exit::text() const { return (bySignal ? "signal " : "exit status ") + std::to_string(number); }

std::optional<Exit> Started::waitForExit(std::chrono::milliseconds time) {
    std::unique_lock guard(mutex_);
    changed_.wait_for(guard, time, [&] { return exit_.has_value(); });
    return exit_;
}

void Started::ended(Exit exit) {
    {
        std::lock_guard guard(mutex_);
        exit_ = exit;
    }
    changed_.notify_all();
}

std::optional<std::filesystem::path> appExecutable() {
    const std::optional<std::filesystem::path> self = AppIdentity::executable();
    if (!self) return std::nullopt;
    return self->parent_path() / "nivlet-app";
}

std::shared_ptr<Started> start(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{executable.filename().string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return nullptr;
    auto started = std::make_shared<Started>();
    try {
        std::thread([pid, started] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0) {
                if (errno != EINTR) return;
            }
            started->ended(WIFSIGNALED(status) ? Exit{true, WTERMSIG(status)} : Exit{false, WEXITSTATUS(status)});
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the exited app stays a zombie until the bridge ends, and its end is
        // not seen: the bridge waits out its deadline as it would for an app that never serves.
    }
    return started;
}

std::shared_ptr<Started> open(const std::vector<std::string>& arguments) {
    const std::optional<std::filesystem::path> executable = appExecutable();
    return executable ? start(*executable, arguments) : nullptr;
}

}  // namespace nivlet::Launcher
