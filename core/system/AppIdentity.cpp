#include "platform/StringCopyWarnings.h"
#include "system/AppIdentity.h"

#include <system_error>

namespace nivlet {

AppIdentity::AppIdentity(const std::optional<std::string>& bundleID)
    : value_(bundleID && *bundleID == devBundleID() ? dev : release) {}

std::optional<AppIdentity> AppIdentity::fromRawValue(std::string_view raw) {
    if (raw == "release") return AppIdentity(release);
    if (raw == "dev") return AppIdentity(dev);
    return std::nullopt;
}

const std::array<AppIdentity, 2>& AppIdentity::allCases() {
    static const std::array<AppIdentity, 2> cases{AppIdentity(release), AppIdentity(dev)};
    return cases;
}

std::string AppIdentity::releaseBundleID() { return NIVLET_RELEASE_BUNDLE_ID; }
NIVLET_IGNORE_STRING_COPY_WARNINGS
std::string AppIdentity::devBundleID() { return releaseBundleID() + ".dev"; }
NIVLET_RESTORE_WARNINGS

AppIdentity AppIdentity::current() {
    // The build settings stand in for the main bundle's identifier.
#ifdef NIVLET_DEV_IDENTITY
    static const AppIdentity identity{std::optional<std::string>{devBundleID()}};
#else
    static const AppIdentity identity{std::optional<std::string>{releaseBundleID()}};
#endif
    return identity;
}

std::optional<std::filesystem::path> AppIdentity::enclosingApp(const std::optional<std::filesystem::path>& executable) {
    if (!executable) return std::nullopt;
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(*executable, error);
    if (error) resolved = executable->lexically_normal();
    if (!resolved.has_filename()) resolved = resolved.parent_path();  // a trailing slash
    std::filesystem::path bundle = resolved.parent_path().parent_path().parent_path();
    if (bundle.extension() == ".app") return bundle;
    return std::nullopt;
}

std::optional<std::filesystem::path> AppIdentity::executable() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

std::string_view AppIdentity::rawValue() const { return value_ == release ? "release" : "dev"; }
std::string AppIdentity::bundleID() const { return value_ == release ? releaseBundleID() : devBundleID(); }
std::string_view AppIdentity::serverName() const { return value_ == release ? "nivlet" : "nivlet-dev"; }
std::string_view AppIdentity::supportFolder() const { return value_ == release ? "Nivlet" : "Nivlet Dev"; }

std::string AppIdentity::version(std::string_view version, std::string_view build) const {
    std::string text(version);
    if (!build.empty()) text += " (" + std::string(build) + ")";
    if (value_ == dev) text += " Dev";
    return text;
}

}  // namespace nivlet
