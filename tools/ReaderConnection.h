#pragma once

// What the small commands that call a model share: the reader's connection from the options
// a person gives.

#include <filesystem>
#include <optional>
#include <string>

#include "ai/ModelConnection.h"

namespace nivlet::tools {

// "api" (the key from ANTHROPIC_API_KEY, never from the command line; `apiBase` points the API
// engine elsewhere: https, or http on the loopback interface for a local stand-in), "claude" or
// "codex" (the tool at `cli`, else the first one found). Throws `ConfigurationError` when no
// tool is found.
ModelConnection readerConnection(const std::string& engine, const std::optional<std::filesystem::path>& cli,
                                 const std::string& apiBase);

// The model a connection of that engine uses when none is given.
std::string defaultModel(const std::string& engine);

}  // namespace nivlet::tools
