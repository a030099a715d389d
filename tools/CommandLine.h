#pragma once

// What every command-line tool shares about the words it is given: --help and -h print the
// usage on standard output (status 0); an unknown option, a missing value or a word out of
// place is said on standard error with a one-line hint (status 2); Ctrl-C ends it as
// interrupted (status 130), SIGTERM and SIGHUP as ended by them.

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Shown.h"
#include "platform/StringCopyWarnings.h"

namespace nivlet::tools {

// A fault in the words a person typed, said in `message`. Not a std::exception on purpose: a
// tool's handlers for failures of its work let it pass on to `Tool::run`.
struct UsageFault {
    std::string message;
};

// --help or -h was given.
struct HelpAsked {};

// The status of a run that a signal stopped: Ctrl-C's SIGINT, SIGTERM (kill, timeout) or SIGHUP
// (the terminal closed). `Tool::run` then ends the process by that signal, once the work has put
// everything away, so that a shell sees it (and shows 128 + the signal).
inline constexpr int stoppedStatus(int signal) { return 128 + signal; }
inline constexpr int interruptedStatus = stoppedStatus(SIGINT);

// Ends the process by `signal`, as it would have ended had nothing taken it, once what it
// wrote is out.
inline void endBySignal(int signal) {
    std::cout.flush();
    std::cerr.flush();
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
}

// The words after the program's name, read from the front. A word that begins with "-" (a
// lone "-" aside) is an option until "--", after which every word is taken as it stands.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {}
    // The words of `main`'s arguments after the program's name.
    Arguments(int argc, char** argv) : words_(argv + std::min(argc, 1), argv + argc) {}

    bool done() {
        settle();
        return next_ >= words_.size();
    }

    // Takes the option `name` when it is the next word.
    bool flag(std::string_view name) {
        if (!optionNext() || words_[next_] != name) return false;
        ++next_;
        return true;
    }

    // Takes the option `name` and the word after it (whatever it looks like) when `name` is the
    // next word.
    std::optional<std::string> value(std::string_view name) {
        if (!flag(name)) return std::nullopt;
        if (next_ >= words_.size()) throw UsageFault{std::string(name) + " needs a value"};
        return words_[next_++];
    }

    // Takes the next word, which must not be an option: --help and -h ask for the usage, any
    // other option is unknown. Call only when not `done()`.
    std::string word() {
        if (optionNext()) {
            const std::string& option = words_[next_];
            if (option == "--help" || option == "-h") throw HelpAsked{};
            throw UsageFault{"unknown option " + quoted(option)};
        }
        return words_[next_++];
    }

    // Every word left, each taken by `word()`.
    std::vector<std::string> rest() {
        std::vector<std::string> words;
        while (!done()) words.push_back(word());
        return words;
    }

    // A word as a fault names it: in double quotes, escaped as a terminal may show it.
    NIVLET_IGNORE_STRING_COPY_WARNINGS
    static std::string quoted(std::string_view word) { return "\"" + shown(word) + "\""; }
    NIVLET_RESTORE_WARNINGS

private:
    // Steps over the "--" that ends the options.
    void settle() {
        if (!ended_ && next_ < words_.size() && words_[next_] == "--") {
            ended_ = true;
            ++next_;
        }
    }

    bool optionNext() {
        settle();
        if (ended_ || next_ >= words_.size()) return false;
        const std::string& word = words_[next_];
        return word.size() > 1 && word[0] == '-';
    }

    std::vector<std::string> words_;
    std::size_t next_ = 0;
    bool ended_ = false;
};

// `text` as a whole number from `least` to `most` (any when not given); a fault naming `what`
// otherwise.
inline std::int64_t wholeNumber(std::string_view what, std::string_view text,
                                std::int64_t least = std::numeric_limits<std::int64_t>::min(),
                                std::int64_t most = std::numeric_limits<std::int64_t>::max()) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
        const bool bounded = least != std::numeric_limits<std::int64_t>::min() || most != std::numeric_limits<std::int64_t>::max();
        throw UsageFault{std::string(what) + " needs a whole number" +
                         (bounded ? " from " + std::to_string(least) + " to " + std::to_string(most) : std::string()) +
                         ", not " + Arguments::quoted(text)};
    }
    return value;
}

// `text` as a number greater than 0 and at most `most`; a fault naming `what` otherwise.
inline double positiveNumber(std::string_view what, const std::string& text, double most) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !(value > 0 && value <= most)) {
        char limit[32];
        const auto written = std::to_chars(limit, limit + sizeof limit, most);
        throw UsageFault{std::string(what) + " needs a number above 0 and at most " + std::string(limit, written.ptr) +
                         ", not " + Arguments::quoted(text)};
    }
    return value;
}

// One command-line tool: its name and usage, and how a run of it ends.
class Tool {
public:
    Tool(std::string program, std::string usage) : program_(std::move(program)), usage_(std::move(usage)) {}

    // From here on --help prints `usage` and the hint names `command`: the run has reached one
    // command of the tool.
    void narrow(std::string command, std::string usage) {
        command_ = std::move(command);
        usage_ = std::move(usage);
    }

    // `body`'s exit status; 0 after printing the usage it asked for; 2 after saying what was
    // wrong with the words, and how to see the usage.
    int run(const std::function<int()>& body) const {
        int status = 0;
        try {
            status = body();
        } catch (const HelpAsked&) {
            std::cout << usage_;
            return 0;
        } catch (const UsageFault& fault) {
            std::cerr << program_ << ": " << fault.message << "\n"
                      << "Try \"" << program_ << (command_.empty() ? "" : " " + command_) << " --help\" for the usage.\n";
            return 2;
        }
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            if (status == stoppedStatus(signal)) endBySignal(signal);
        return status;
    }

private:
    std::string program_;
    std::string usage_;
    std::string command_;
};

}  // namespace nivlet::tools
