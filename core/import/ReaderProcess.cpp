#include "import/ReaderProcess.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <new>
#include <optional>

#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "import/ImportError.h"
#include "import/Importer.h"
#include "platform/FileDescriptor.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "system/AppIdentity.h"
#include "system/Subprocess.h"

namespace nivlet::ReaderProcess {

namespace {

// The reader's outcome on its standard output, one JSON object:
//   {"document": <the document's stored JSON>}
//   {"refusal": {"case": "<ImportError case>", "payload": "<extension or file name>"}}
//   {"failure": "<the sentence of another error>"}
constexpr std::array<std::string_view, 5> failureCaseNames{"unsupported", "unreadable", "empty", "protected", "tooLarge"};

ImportError refusalOf(std::string_view name, std::string payload) {
    if (name == "unsupported") return ImportError::unsupported(std::move(payload));
    if (name == "unreadable") return ImportError::unreadable(std::move(payload));
    if (name == "empty") return ImportError::empty();
    if (name == "protected") return ImportError::protected_();
    if (name == "tooLarge") return ImportError::tooLarge();
    throw DecodingError("unknown refusal");
}

std::string refusalLine(const ImportError& error) {
    ordered_json refusal = ordered_json::object();
    refusal["case"] = failureCaseNames[static_cast<std::size_t>(error.errorCase())];
    refusal["payload"] = error.payload();
    return Json::write(ordered_json{{"refusal", refusal}});
}

constexpr std::string_view documentHead = "{\"document\":";
constexpr std::string_view documentTail = "}\n";

// The outcome the reader wrote: a document, or an error thrown; nothing when the output is
// not an outcome (the process died before writing one).
std::optional<Document> outcome(const Bytes& output) {
    const std::string_view text(reinterpret_cast<const char*>(output.data()), output.size());
    // A document is decoded block by block from its encoding, as written between the two ends,
    // without a tree of the whole document (several times the size of the text).
    if (text.starts_with(documentHead) && text.ends_with(documentTail)) {
        try {
            return Document::decoded(text.substr(documentHead.size(), text.size() - documentHead.size() - documentTail.size()));
        } catch (const DecodingError&) {
            return std::nullopt;
        }
    }
    const auto value = Json::parseOrdered(text);
    if (!value || !value->is_object()) return std::nullopt;
    try {
        if (const auto* document = Json::optional(*value, "document")) return Document::fromJson(*document);
        if (const auto* refusal = Json::optional(*value, "refusal")) {
            throw refusalOf(Json::requiredString(*refusal, "case"), Json::requiredString(*refusal, "payload"));
        }
        if (const auto* failure = Json::optional(*value, "failure")) throw Error(Json::asString(*failure, "a failure"));
    } catch (const DecodingError&) {
    }
    return std::nullopt;
}

std::mutex programLock;
std::optional<std::filesystem::path> chosenProgram;

std::optional<double> parsedNumber(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value > 0)) return std::nullopt;
    return value;
}

void applyLimits(double cpuSeconds, [[maybe_unused]] double memoryBytes) {
    const auto cpu = static_cast<rlim_t>(cpuSeconds) + 1;
    // SIGXCPU at the soft limit, SIGKILL a few seconds later should the reader ignore it.
    const rlimit cpuLimit{cpu, cpu + 5};
    setrlimit(RLIMIT_CPU, &cpuLimit);
#if !defined(__SANITIZE_ADDRESS__)
    const auto bytes = static_cast<rlim_t>(memoryBytes);
    const rlimit memory{bytes, bytes};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Some readers' libraries end the process with abort() when an allocation fails, rather than
// throw (cmark-gfm's allocator and poppler's do). Under the address-space limit, an abort while
// at least three quarters of the limit are in use is the reader running out of memory: the
// handler writes the refusal "Too large to open" as the outcome and ends the process. It makes
// only async-signal-safe calls; what it needs is made before the read. (Sanitizer builds apply
// no limit.)
#if !defined(__SANITIZE_ADDRESS__)
struct AbortAsTooLarge {
    int out = -1;
    std::uint64_t nearLimit = 0;  // bytes of address space
    std::uint64_t pageSize = 0;
    std::string line;
};
AbortAsTooLarge abortAsTooLarge;

// The process's address space in bytes (the first field of /proc/self/statm, in pages); 0 when
// it cannot be read.
std::uint64_t addressSpace() {
    const FileDescriptor statm(::open("/proc/self/statm", O_RDONLY | O_CLOEXEC));
    if (!statm.open()) return 0;
    char text[32];
    const ssize_t n = ::read(statm.get(), text, sizeof text);
    std::uint64_t pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i) pages = pages * 10 + std::uint64_t(text[i] - '0');
    return pages * abortAsTooLarge.pageSize;
}

void abortedAsTooLarge(int signal) {
    if (addressSpace() >= abortAsTooLarge.nearLimit) {
        writeAll(abortAsTooLarge.out, abortAsTooLarge.line);
        ::_exit(0);
    }
    ::raise(signal);  // the handler was reset when it was called
}
#endif

// Takes an abort near the address-space limit of `memoryBytes` for running out of memory, the
// outcome going to `out`; `false` stops taking it so.
void readAbortsAsTooLarge(bool on, [[maybe_unused]] int out, [[maybe_unused]] double memoryBytes) {
#if !defined(__SANITIZE_ADDRESS__)
    struct sigaction action {};
    if (on) {
        abortAsTooLarge.out = out;
        abortAsTooLarge.nearLimit = static_cast<std::uint64_t>(memoryBytes / 4 * 3);
        abortAsTooLarge.pageSize = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        abortAsTooLarge.line = refusalLine(ImportError::tooLarge()) + "\n";
        action.sa_handler = abortedAsTooLarge;
        action.sa_flags = SA_RESETHAND;
    } else {
        action.sa_handler = SIG_DFL;
    }
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
#else
    (void)on;
#endif
}

}  // namespace

std::filesystem::path executable() {
    std::lock_guard lock(programLock);
    if (chosenProgram) return *chosenProgram;
    const auto self = AppIdentity::executable();
    return self ? self->parent_path() / programName : std::filesystem::path(programName);
}

void setExecutable(std::filesystem::path program) {
    std::lock_guard lock(programLock);
    chosenProgram = std::move(program);
}

Document read(const std::filesystem::path& path, bool recognizeText, std::stop_token stop, Importer::Links links) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::vector<std::string> arguments{"--cpu-seconds=" + std::to_string(timeLimit * cpuShare),
                                       "--memory-bytes=" + std::to_string(memoryLimit),
                                       "--parent=" + std::to_string(::getpid())};
    if (recognizeText) arguments.emplace_back("--recognize-text");
    if (links == Importer::Links::refused) arguments.emplace_back("--no-links");
    arguments.emplace_back("--");
    arguments.push_back((error ? path : absolute).string());

    // Text recognition's OpenMP loops name their own thread counts, which only this cap, read
    // when the runtime starts, bounds: unbounded, their spinning threads spend the child's CPU
    // limit about three times as fast as one thread does the same work.
    Subprocess::Environment environment = Subprocess::inherited();
    environment["OMP_THREAD_LIMIT"] = "1";
    const Subprocess::Output output =
        Subprocess::run(executable(), arguments, environment, std::nullopt, {}, timeLimit, stop);
    if (output.status == 0) {
        if (auto document = outcome(output.stdout)) return std::move(*document);
    }
    if (output.status == SIGXCPU) throw TimedOut();
    throw ImportError::unreadable(path.filename().string());
}

int serve(const std::vector<std::string>& arguments) {
    bool recognizeText = false;
    Importer::Links links = Importer::Links::followed;
    double cpuSeconds = timeLimit * cpuShare;
    double memoryBytes = static_cast<double>(memoryLimit);
    std::optional<double> parent;
    std::optional<std::filesystem::path> file;
    constexpr std::string_view usage =
        " [--recognize-text] [--no-links] [--cpu-seconds=N] [--memory-bytes=N] [--parent=PID] -- FILE\n"
        "Reads one PDF, DOCX, Markdown or text file and writes its document as JSON.\n"
        "With --no-links, a symbolic link anywhere in FILE's path is refused.\n";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--" && i + 2 == arguments.size()) {
            file = arguments[i + 1];
            break;
        }
        if (argument == "--help" || argument == "-h") {
            std::cout << "usage: " << programName << usage;
            return 0;
        }
        std::optional<double> value;
        if (argument == "--recognize-text") {
            recognizeText = true;
            continue;
        }
        if (argument == "--no-links") {
            links = Importer::Links::refused;
            continue;
        }
        if (argument.starts_with("--cpu-seconds=") && (value = parsedNumber(argument.substr(14)))) {
            cpuSeconds = *value;
            continue;
        }
        if (argument.starts_with("--memory-bytes=") && (value = parsedNumber(argument.substr(15)))) {
            memoryBytes = *value;
            continue;
        }
        if (argument.starts_with("--parent=") && (value = parsedNumber(argument.substr(9)))) {
            parent = value;
            continue;
        }
        const std::string_view name = argument.substr(0, argument.find('='));
        const bool valued = name == "--cpu-seconds" || name == "--memory-bytes" || name == "--parent";
        std::cerr << programName << ": "
                  << (valued            ? std::string(name) + " needs a number"
                      : argument == "--" ? std::string("give one FILE after \"--\"")
                                         : "unknown option \"" + Text::withBytesEscaped(argument) + "\"")
                  << "\nTry \"" << programName << " --help\" for the usage.\n";
        return 2;
    }
    if (!file) {
        std::cerr << "usage: " << programName << usage;
        return 2;
    }

    // The reader ends with the process that started it (also when that one ended already).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent && static_cast<double>(getppid()) != *parent) return 1;
    applyLimits(cpuSeconds, memoryBytes);
    // The outcome alone goes to standard output; whatever the readers' libraries print there
    // goes to standard error instead.
    const FileDescriptor result(dup(STDOUT_FILENO));
    if (!result.open() || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;

    // A document's encoding is written between its two ends rather than copied into them.
    std::string_view head, tail = "\n";
    std::string line;
    readAbortsAsTooLarge(true, result.get(), memoryBytes);
    try {
        const Document document = Importer::onLargeStack([&] { return readHere(*file, recognizeText, links); });
        // The pages' records and the PDF engine's objects were made and freed on the reading
        // threads, whose malloc arenas keep the freed pages; the encoding below runs on this
        // thread's arena and would add its peak on top of theirs.
        malloc_trim(0);
        line = document.encoded();
        head = documentHead;
        tail = documentTail;
    } catch (const ImportError& error) {
        line = refusalLine(error);
    } catch (const std::bad_alloc&) {
        line = refusalLine(ImportError::tooLarge());
    } catch (const std::exception& error) {
        line = Json::write(ordered_json{{"failure", std::string(error.what())}});
    }
    readAbortsAsTooLarge(false, -1, 0);
    const int out = result.get();
    return writeAll(out, head) && writeAll(out, line) && writeAll(out, tail) ? 0 : 1;
}

}  // namespace nivlet::ReaderProcess
