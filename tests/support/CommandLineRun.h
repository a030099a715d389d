#pragma once

// A program of this build run as a person runs it from a shell: its standard output and error
// kept apart, its standard error on a pipe or on a pseudo-terminal (as a terminal shows it), an
// interrupt sent as Ctrl-C would send it, and the status a shell would show.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace nivlet::test {

// The program `name` of this build: the tools' folder, or the bridge's for nivlet-mcp and
// nivlet-app, which is built beside it.
inline std::filesystem::path builtProgram(const std::string& name) {
    const bool bridged = name == "nivlet-mcp" || name == "nivlet-app";
    return std::filesystem::path(NIVLET_BINARY_DIR) / (bridged ? "bridge" : "tools") / name;
}

struct CommandLineRun {
    int status = 0;    // the exit code, or 128 + the signal that ended it, as a shell shows it
    std::string out;   // standard output
    std::string err;   // standard error (what the terminal got, when it was one)
};

struct CommandLineOptions {
    // Changes to this process's environment: a value, or nothing to remove the variable.
    std::map<std::string, std::optional<std::string>> environment;
    std::string input;              // standard input, then closed
    bool errorOnTerminal = false;   // standard error on a pseudo-terminal of 100 columns
    // Asked with the standard output so far as it grows; true sends the program `interrupt`,
    // once.
    std::function<bool(const std::string&)> interruptWhen;
    // The same, asked with the standard error so far.
    std::function<bool(const std::string&)> interruptWhenError;
    // SIGINT as Ctrl-C sends it; SIGTERM as kill or timeout, SIGHUP as a closed terminal.
    int interrupt = SIGINT;
    double timeout = 300;           // seconds; the program is killed and the run fails after it
};

inline CommandLineRun runCommandLine(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                     const CommandLineOptions& options = {}) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : options.environment) {
        if (value) environment[name] = *value;
        else environment.erase(name);
    }
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> settings;
    for (const auto& [name, value] : environment) settings.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (std::string& word : words) argv.push_back(word.data());
    for (std::string& setting : settings) envp.push_back(setting.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int input[2], output[2], error[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (options.errorOnTerminal) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        if (::openpty(&error[0], &error[1], nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        ::fcntl(error[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(error[1], F_SETFD, FD_CLOEXEC);
    } else if (::pipe2(error, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(error[1], STDERR_FILENO);
        // As a shell starts a program: default dispositions, nothing blocked.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    for (std::size_t written = 0; written < options.input.size();) {
        const ssize_t n = ::write(input[1], options.input.data() + written, options.input.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(input[1]);

    CommandLineRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeout);
    bool interrupted = false;
    pollfd streams[2] = {{output[0], POLLIN, 0}, {error[0], POLLIN, 0}};
    std::string* kept[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            throw std::runtime_error(program.filename().string() + " ran past its time");
        }
        if (::poll(streams, 2, 100) < 0 && errno != EINTR) throw std::runtime_error("poll");
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            // A pseudo-terminal whose other side every process closed reads EIO, not 0.
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open;
                continue;
            }
            if (n > 0) kept[i]->append(buffer, static_cast<std::size_t>(n));
        }
        if (!interrupted && ((options.interruptWhen && options.interruptWhen(run.out)) ||
                             (options.interruptWhenError && options.interruptWhenError(run.err)))) {
            interrupted = true;
            ::kill(child, options.interrupt);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace nivlet::test
