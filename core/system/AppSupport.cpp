#include "system/AppSupport.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "platform/Error.h"

namespace nivlet::AppSupport {

Environment processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

std::filesystem::path standardDirectory(AppIdentity identity, const std::filesystem::path& base) {
    return base / std::string(identity.supportFolder());
}

static std::filesystem::path homeDirectory(const Environment& environment) {
    if (auto home = environment("HOME"); home && !home->empty()) return *home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

std::filesystem::path userDataDirectory(const Environment& environment) {
    // XDG base directories ignore a relative value.
    if (auto data = environment("XDG_DATA_HOME"); data && !data->empty() && data->front() == '/') return *data;
    return homeDirectory(environment) / ".local" / "share";
}

Location locationIn(const Environment& environment, AppIdentity identity, bool honourOverride) {
    const std::filesystem::path standard = standardDirectory(identity, userDataDirectory(environment));
    const std::optional<std::string> requested = environment(overrideVariable);
    if (!requested) return Standard{standard};
    if (!honourOverride) return Refused{"only debug builds honour it"};
    if (requested->empty()) return Refused{"it names no folder"};
    std::filesystem::path folder = std::filesystem::absolute(*requested);
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    return Overridden{folder};
}

const Location& location() {
    static const Location computed = locationIn(processEnvironment(), AppIdentity::current(), honoursOverride);
    return computed;
}

std::filesystem::path directory(const Location& location) {
    if (const auto* standard = std::get_if<Standard>(&location)) return standard->folder;
    if (const auto* overridden = std::get_if<Overridden>(&location)) return overridden->folder;
    throw ConfigurationError(std::string(overrideVariable) + ": " + std::get<Refused>(location).reason);
}

std::filesystem::path directory() { return directory(location()); }

bool isOverridden() { return std::holds_alternative<Overridden>(location()); }

}  // namespace nivlet::AppSupport
