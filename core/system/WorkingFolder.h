#pragma once

#include <filesystem>
#include <string>

namespace nivlet {

// The folder "Nivlet-<name>" in which a command-line tool runs ("Agents", "ClaudeCode",
// "Codex"). It is private to this user: it lives in $XDG_RUNTIME_DIR when that is a 0700
// folder of this user, else in "nivlet-<uid>" in the temporary folder, one for all of this
// user's processes; should another user hold that name, in a folder this process made with
// mkdtemp and removes when it ends. It is made (mode 0700) when
// missing, and an existing one is used only when it is a real folder owned by this user
// with no access for others. When none can be had, the path returned does not exist and
// a run started in it fails at launch.
std::filesystem::path temporaryWorkingFolder(const std::string& name);

}  // namespace nivlet
