#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nivlet::Launcher {

// Stands in for the platform's application launcher: starts `nivlet-app` from the folder
// of the running program with the launcher's arguments ("-g" and a bundle path, or "-g",
// "-b" and a bundle identifier). The app runs detached in a session of its own with
// stdin, stdout and stderr on /dev/null, so nothing it prints can reach the agent's
// protocol stream on the bridge's stdout. It is not waited for; its exit is reaped in
// the background. Returns false when it could not be started.
bool open(const std::vector<std::string>& arguments);

// The program `open` starts, or nothing when the running program's folder is unknown.
std::optional<std::filesystem::path> appExecutable();

// Starts `executable` as `open` does.
bool start(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace nivlet::Launcher
