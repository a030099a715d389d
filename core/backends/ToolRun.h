#pragma once

#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bytes.h"
#include "system/Subprocess.h"

namespace nivlet {
struct ModelRequest;
}

namespace nivlet::ToolRun {

// The private folder of one run of a command-line tool: a fresh 0700 folder made with mkdtemp
// inside the tool's private working folder, holding an empty folder the tool runs in and the
// run's files (configuration with the tool session's address, system prompt, schema).
// Removed with its contents when the object goes. Making it fails the call: a run never
// falls back to a shared or fixed place.
class RunFolder {
public:
    // `folderName` is the working folder's name ("ClaudeCode", "Codex"); `toolName` begins the
    // failure message ("Claude Code", "Codex").
    RunFolder(const std::string& folderName, const std::string& toolName);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The empty folder the tool runs in.
    std::filesystem::path work() const { return path_ / "work"; }
    // Makes a private folder (0700) in the run folder.
    std::filesystem::path folder(const std::string& name) const;
    // Writes a new file (0600) in the run folder: made exclusively, never through a link.
    std::filesystem::path write(const std::string& name, std::string_view text) const;

private:
    std::filesystem::path path_;
    std::string toolName_;
};

// The environment a tool starts with: HOME, PATH (as `childEnvironment` sets it), the locale,
// the terminal, the user's names, the temporary folder, proxies and certificate settings, and
// the tool's own sign-in variables; nothing else of this process (no other credentials), and
// never the Anthropic API key or token.
Subprocess::Environment environment(const std::filesystem::path& tool,
                                    const std::vector<std::string>& signInVariables);

// Inside a catch block around a run: a time limit that passed becomes `URLError` timedOut, a
// cancellation stays one, output past its limit becomes `ModelError` cli saying so, a failing
// start or anything else becomes `ModelError` cli with "<toolName>: " and its description.
[[noreturn]] void rethrowRunFailure(const std::string& toolName);

// Output bytes as text, and the request's prompt as the bytes written to the tool's input.
std::string text(const Bytes& bytes);
Bytes input(const ModelRequest& request);

// The first 300 bytes of a tool's output, trimmed; "Exited with status N" when nothing is left.
std::string outputStart(const Bytes& bytes, std::int32_t status);

// What a streamed run's result line reported, shared by the reading thread and the caller.
class StreamOutcome {
public:
    void finish(std::exception_ptr error) {
        std::lock_guard guard(lock_);
        error_ = std::move(error);
        done_ = true;
    }
    std::exception_ptr error() const {
        std::lock_guard guard(lock_);
        return error_;
    }
    bool done() const {
        std::lock_guard guard(lock_);
        return done_;
    }

private:
    mutable std::mutex lock_;
    std::exception_ptr error_;
    bool done_ = false;
};

// `text` as a TOML basic string: quoted, with the escapes TOML requires.
std::string tomlQuoted(std::string_view text);

}  // namespace nivlet::ToolRun
