#pragma once

#include <exception>
#include <optional>
#include <string>

namespace nivlet::ModelFailure {

// The one line a reader is shown for a failed model call. Writes the log line first (never
// for a cancellation): "model call failed: " with `kind` and "<private>" in place of the
// error itself, which may quote the reader's text or a tool's output.
std::string message(const std::exception& error);

// One technical line for a details view: at most 300 characters, trimmed.
std::string detail(const std::exception& error);

// The detail in plain words, for a place without a details view (the command line): a tool's
// own message, an HTTP status and body, an unexpected reply, a connection failure's own
// description. Nothing when the detail would only print the error's case (`missingAPIKey`,
// `notSignedIn(name: …)`) or repeat the message.
std::optional<std::string> plainDetail(const std::exception& error);

// A short label that names the failure without quoting anything: "http 529", "cli", ...
std::string kind(const std::exception& error);

// Whether trying again cannot help.
bool isFinal(const std::exception& error);

// The error's plain printed form: its type or case with the payload.
std::string printed(const std::exception& error);

}  // namespace nivlet::ModelFailure
