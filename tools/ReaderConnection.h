#pragma once

// What the small commands that call a model share: the reader's connection from the options
// a person gives.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "backends/ModelConnection.h"

namespace nivlet::tools {

// "api" (the key from ANTHROPIC_API_KEY, never from the command line; `apiBase` points the API
// engine elsewhere: https, or http on the loopback interface for a local stand-in), "claude" or
// "codex" (the tool at `cli`, else the first one found). Throws `ConfigurationError` when no
// tool is found.
ModelConnection readerConnection(const std::string& engine, const std::optional<std::filesystem::path>& cli,
                                 const std::string& apiBase);

// The model a connection of that engine uses when none is given.
std::string defaultModel(const std::string& engine);

// The options of the commands that call a model: --engine, --cli, --model, --api-base and
// --send-secrets (send text that looks like it holds credentials).
struct ConnectionOptions {
    std::string engine = "api";
    std::optional<std::filesystem::path> cli;
    std::string model;
    std::string apiBase;
    bool confirmed = false;

    // Takes the next word, and its value, when it is one of these options.
    bool take(Arguments& arguments);
    // A usage fault unless the engine is one of `engines` ("api claude codex" by default).
    void checkEngine(std::string_view engines = "api claude codex") const;
    // The model given, else the engine's default.
    std::string chosenModel() const { return model.empty() ? defaultModel(engine) : model; }
    ModelConnection connection() const { return readerConnection(engine, cli, apiBase); }
};

}  // namespace nivlet::tools
