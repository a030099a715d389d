#pragma once

// How the command-line tools show a failed model call: the reader's line once, then what the
// detail says in plain words, then, where the line sends the reader to a settings screen, how
// to do the same from the command line.

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "ModelWork.h"
#include "Shown.h"
#include "backends/ModelFailure.h"

namespace nivlet::tools {

// For a line that points at the app's settings, what to do instead with `engine` ("api",
// "claude" or "codex"); nothing for any other line.
inline std::optional<std::string> commandLineHint(std::string_view message, std::string_view engine) {
    if (message == "Connect a model in Settings")
        return "Put an Anthropic API key in ANTHROPIC_API_KEY, or use --engine claude or --engine codex";
    if (message == "The connection was refused. Check it in Settings") {
        if (engine == "claude") return "Check that claude is signed in: run claude in a terminal";
        if (engine == "codex") return "Check that codex is signed in: codex login status";
        return "Check the API key in ANTHROPIC_API_KEY";
    }
    return std::nullopt;
}

// "PROGRAM: message", then the plain detail and the hint, each on a line of its own; nothing
// for the failure of a call that a signal stopped.
inline void showFailure(std::ostream& out, std::string_view program, const std::string& message,
                        const std::optional<std::string>& plainDetail, std::string_view engine) {
    if (stoppingSignal()) return;
    out << program << ": " << shown(message) << "\n";
    if (plainDetail) out << shownOnOneLine(*plainDetail) << "\n";
    if (const auto hint = commandLineHint(message, engine)) out << *hint << "\n";
}

inline void showFailure(std::ostream& out, std::string_view program, const std::exception& error,
                        std::string_view engine) {
    showFailure(out, program, ModelFailure::message(error), ModelFailure::plainDetail(error), engine);
}

}  // namespace nivlet::tools
