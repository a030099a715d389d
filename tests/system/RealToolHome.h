#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "system/EnvironmentGuard.h"
#include "system/ScriptFolder.h"

namespace nivlet {

// A home of the test's own for the real claude and codex tools installed under
// tests/agent-tools: HOME and TMPDIR in a fresh folder, CODEX_HOME in the build tree (codex
// refuses one under the system's temporary folder), and none of the reader's own settings.
// Further settings go through `environment`; everything is put back afterwards.
class RealToolHome {
public:
    RealToolHome() {
        std::string pattern = std::string(NIVLET_BINARY_DIR) + "/real-tool-home-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        codexHome_ = pattern;
        environment.set("HOME", home_.path().string());
        environment.set("CODEX_HOME", codexHome_.string());
        environment.set("XDG_RUNTIME_DIR", std::nullopt);
        environment.set("XDG_CONFIG_HOME", std::nullopt);
        environment.set("TMPDIR", home_.path().string());
        environment.set("CLAUDE_CONFIG_DIR", std::nullopt);
    }
    RealToolHome(const RealToolHome&) = delete;
    RealToolHome& operator=(const RealToolHome&) = delete;
    ~RealToolHome() {
        std::error_code ignored;
        std::filesystem::remove_all(codexHome_, ignored);
    }

    const std::filesystem::path& home() const { return home_.path(); }
    const std::filesystem::path& codexHome() const { return codexHome_; }

    EnvironmentGuard environment;

private:
    ScriptFolder home_;
    std::filesystem::path codexHome_;
};

}  // namespace nivlet
