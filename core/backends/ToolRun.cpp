#include "backends/ToolRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "backends/ModelError.h"
#include "backends/ModelRequest.h"
#include "platform/FileDescriptor.h"
#include "platform/HTTPSession.h"
#include "platform/Text.h"
#include "system/CLIInstall.h"
#include "system/WorkingFolder.h"

namespace nivlet::ToolRun {

namespace {

[[noreturn]] void toolFailed(const std::string& toolName) {
    throw ModelError::cli(toolName + ": Could not make a private folder for the run");
}

}  // namespace

RunFolder::RunFolder(const std::string& folderName, const std::string& toolName) : toolName_(toolName) {
    const std::filesystem::path base = temporaryWorkingFolder(folderName);
    if (base.empty()) toolFailed(toolName);
    std::string pattern = (base / "run-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) toolFailed(toolName);
    path_ = pattern;
    if (::mkdir(work().c_str(), 0700) != 0) toolFailed(toolName);
}

RunFolder::~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path RunFolder::folder(const std::string& name) const {
    const auto made = path_ / name;
    if (::mkdir(made.c_str(), 0700) != 0) toolFailed(toolName_);
    return made;
}

std::filesystem::path RunFolder::write(const std::string& name, std::string_view text) const {
    const auto file = path_ / name;
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.open()) toolFailed(toolName_);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) toolFailed(toolName_);
        written += static_cast<std::size_t>(n);
    }
    if (!fd.close()) toolFailed(toolName_);
    return file;
}

Subprocess::Environment environment(const std::filesystem::path& tool,
                                    const std::vector<std::string>& signInVariables) {
    static const std::vector<std::string> kept = {
        "HOME", "PATH", "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "TERM", "USER", "LOGNAME",
        "TMPDIR", "TZ", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY",
        "http_proxy", "NO_PROXY", "no_proxy", "ALL_PROXY", "all_proxy", "SSL_CERT_FILE", "SSL_CERT_DIR",
        "NODE_EXTRA_CA_CERTS",
    };
    const Subprocess::Environment inherited = childEnvironment(tool);
    Subprocess::Environment environment;
    const auto keep = [&](const std::string& name) {
        if (name == "ANTHROPIC_API_KEY" || name == "ANTHROPIC_AUTH_TOKEN") return;
        if (auto found = inherited.find(name); found != inherited.end()) environment.insert(*found);
    };
    for (const std::string& name : kept) keep(name);
    for (const std::string& name : signInVariables) keep(name);
    return environment;
}

void rethrowRunFailure(const std::string& toolName) {
    try {
        throw;
    } catch (const TimedOut&) {
        throw URLError(URLError::Code::timedOut, "The request timed out.");
    } catch (const Cancelled&) {
        throw;
    } catch (const OutputTooLarge& tooLarge) {
        throw ModelError::cli(toolName + ": Its output passed " + std::to_string(tooLarge.limit() >> 20) +
                              " MB, so the run was stopped");
    } catch (const URLError&) {
        throw;
    } catch (const ModelError&) {
        throw;
    } catch (const std::exception& error) {
        throw ModelError::cli(toolName + ": " + error.what());
    }
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes input(const ModelRequest& request) { return Bytes(request.prompt.begin(), request.prompt.end()); }

std::string outputStart(const Bytes& bytes, std::int32_t status) {
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string start(Text::trimmed(firstBytes(text, 300), Text::isWhitespaceOrNewline));
    return start.empty() ? "Exited with status " + std::to_string(status) : start;
}

std::string tomlQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : Text::validUTF8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\t': quoted += "\\t"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            default:
                if (byte < 0x20 || byte == 0x7f) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", byte);
                    quoted += escape;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

}  // namespace nivlet::ToolRun
