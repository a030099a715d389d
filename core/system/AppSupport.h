#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "system/AppIdentity.h"

namespace nivlet::AppSupport {

// The environment variable that asks for another support folder.
inline constexpr std::string_view overrideVariable = "NIVLET_SUPPORT_DIR";

// Debug builds (and so the tests) honour the override; release builds refuse it.
#ifdef NIVLET_HONOUR_SUPPORT_OVERRIDE
inline constexpr bool honoursOverride = true;
#else
inline constexpr bool honoursOverride = false;
#endif

// Where the support folder is.
struct Standard {
    std::filesystem::path folder;
    friend bool operator==(const Standard&, const Standard&) = default;
};
struct Overridden {
    std::filesystem::path folder;
    friend bool operator==(const Overridden&, const Overridden&) = default;
};
struct Refused {
    std::string reason;
    friend bool operator==(const Refused&, const Refused&) = default;
};
using Location = std::variant<Standard, Overridden, Refused>;

// Reads one environment variable; nothing when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
Environment processEnvironment();

// `base` with the identity's support folder name appended as a directory.
std::filesystem::path standardDirectory(AppIdentity identity, const std::filesystem::path& base);

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::filesystem::path userDataDirectory(const Environment& environment);

// The location a process with this environment and build gets; `location()` is this,
// worked out once for the running process.
Location locationIn(const Environment& environment, AppIdentity identity, bool honourOverride);

const Location& location();

// The folder of a location, or the ConfigurationError "NIVLET_SUPPORT_DIR: <reason>".
std::filesystem::path directory(const Location& location);
std::filesystem::path directory();

bool isOverridden();

}  // namespace nivlet::AppSupport
