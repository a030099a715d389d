#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nivlet {

// Which build the running code belongs to, and the values that differ between the
// release build and the dev build. On Linux the build settings carry what a bundle
// would: the identity and the release bundle identifier are compiled in.
class AppIdentity {
public:
    enum Value { release, dev };

    constexpr AppIdentity(Value value) : value_(value) {}
    // Dev when `bundleID` is exactly the dev bundle identifier; release otherwise.
    explicit AppIdentity(const std::optional<std::string>& bundleID);

    static std::optional<AppIdentity> fromRawValue(std::string_view raw);
    static const std::array<AppIdentity, 2>& allCases();

    // The identity of this process, worked out once.
    static AppIdentity current();

    // The application bundle three levels above the executable (the bundle of
    // `X.app/Contents/MacOS/exe`), symbolic links resolved first; nothing otherwise.
    static std::optional<std::filesystem::path> enclosingApp(const std::optional<std::filesystem::path>& executable);

    // The running program's own file (/proc/self/exe), or nothing when it cannot be read.
    static std::optional<std::filesystem::path> executable();

    static std::string releaseBundleID();
    static std::string devBundleID();
    static constexpr std::string_view shortcutsKey = "DevShortcuts";

    Value value() const { return value_; }
    std::string_view rawValue() const;
    std::string bundleID() const;
    std::string_view serverName() const;
    std::string_view supportFolder() const;
    std::string_view name() const { return supportFolder(); }
    bool checksForUpdates() const { return value_ == release; }
    bool registersShortcuts(bool optedIn) const { return optedIn || value_ == release; }
    // "1.2 (34)" for release, "1.2 Dev" for dev with an empty build.
    std::string version(std::string_view version, std::string_view build) const;

    friend bool operator==(AppIdentity a, AppIdentity b) { return a.value_ == b.value_; }

private:
    Value value_;
};

}  // namespace nivlet
