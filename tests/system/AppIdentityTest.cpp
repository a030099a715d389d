#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempFolder.h"
#include "system/AppIdentity.h"

namespace nivlet::app_identity_test {
namespace {

namespace fs = std::filesystem;

TEST(AppIdentityTest, BundleIdentifierDecidesTheBuild) {
    const struct {
        std::optional<std::string> bundleID;
        AppIdentity expected;
    } cases[] = {
        {AppIdentity::devBundleID(), AppIdentity::dev},
        {AppIdentity::releaseBundleID(), AppIdentity::release},
        {AppIdentity::devBundleID() + ".x", AppIdentity::release},
        {std::string("com.example.Other"), AppIdentity::release},
        {std::string(), AppIdentity::release},
        {std::nullopt, AppIdentity::release},
    };
    for (const auto& c : cases) EXPECT_EQ(AppIdentity(c.bundleID), c.expected) << c.bundleID.value_or("(none)");
    EXPECT_EQ(AppIdentity::devBundleID(), std::string(NIVLET_RELEASE_BUNDLE_ID) + ".dev");
}

TEST(AppIdentityTest, ValuesOfBothBuilds) {
    const AppIdentity release = AppIdentity::release, dev = AppIdentity::dev;
    EXPECT_EQ(release.rawValue(), "release");
    EXPECT_EQ(dev.rawValue(), "dev");
    EXPECT_EQ(AppIdentity::allCases()[0], release);
    EXPECT_EQ(AppIdentity::allCases()[1], dev);
    EXPECT_EQ(AppIdentity::fromRawValue("dev"), dev);
    EXPECT_EQ(AppIdentity::fromRawValue("Dev"), std::nullopt);
    EXPECT_EQ(release.bundleID(), NIVLET_RELEASE_BUNDLE_ID);
    EXPECT_EQ(dev.bundleID(), std::string(NIVLET_RELEASE_BUNDLE_ID) + ".dev");
    EXPECT_EQ(release.serverName(), "nivlet");
    EXPECT_EQ(dev.serverName(), "nivlet-dev");
    EXPECT_EQ(release.supportFolder(), "Nivlet");
    EXPECT_EQ(dev.supportFolder(), "Nivlet Dev");
    EXPECT_EQ(dev.name(), "Nivlet Dev");
    EXPECT_TRUE(release.checksForUpdates());
    EXPECT_FALSE(dev.checksForUpdates());
    EXPECT_EQ(AppIdentity::shortcutsKey, "DevShortcuts");
#ifdef NIVLET_DEV_IDENTITY
    EXPECT_EQ(AppIdentity::current(), dev);
#else
    EXPECT_EQ(AppIdentity::current(), release);
#endif
}

TEST(AppIdentityTest, VersionTextAndShortcuts) {
    const AppIdentity release = AppIdentity::release, dev = AppIdentity::dev;
    EXPECT_EQ(release.version("1.2", "34"), "1.2 (34)");
    EXPECT_EQ(release.version("1.2", ""), "1.2");
    EXPECT_EQ(dev.version("1.2", ""), "1.2 Dev");
    EXPECT_EQ(dev.version("1.2", "34"), "1.2 (34) Dev");
    for (bool optedIn : {false, true}) {
        EXPECT_TRUE(release.registersShortcuts(optedIn));
        EXPECT_EQ(dev.registersShortcuts(optedIn), optedIn);
    }
}

TEST(AppIdentityTest, EnclosingAppIsThreeLevelsUpWithAppExtension) {
    test::TempFolder temp;
    const fs::path root = fs::canonical(temp.path());
    for (const char* dir : {"Reader.app/Contents/MacOS", "Reader.app/Contents/MacOS/deeper", "plain/bin/x", "app/a/b"}) {
        fs::create_directories(root / dir);
    }
    for (const char* file : {"Reader.app/Contents/MacOS/Reader", "Reader.app/Contents/MacOS/deeper/Reader",
                             "plain/bin/x/tool", "app/a/b/tool"}) {
        std::ofstream(root / file) << "x";
    }
    fs::create_directories(root / "links");
    fs::create_symlink(root / "Reader.app/Contents/MacOS/Reader", root / "links/reader");

    const struct {
        std::optional<fs::path> executable;
        std::optional<fs::path> expected;
    } cases[] = {
        {root / "Reader.app/Contents/MacOS/Reader", root / "Reader.app"},
        {root / "links/reader", root / "Reader.app"},
        {root / "Reader.app/Contents/MacOS/deeper/Reader", std::nullopt},
        {root / "plain/bin/x/tool", std::nullopt},
        {root / "app/a/b/tool", std::nullopt},
        {fs::path("/nowhere/Gone.app/Contents/MacOS/Gone"), fs::path("/nowhere/Gone.app")},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppIdentity::enclosingApp(c.executable), c.expected)
            << (c.executable ? c.executable->string() : "(none)");
    }
}

TEST(AppIdentityTest, ExecutableIsThisProgram) {
    const auto executable = AppIdentity::executable();
    ASSERT_TRUE(executable.has_value());
    EXPECT_EQ(executable->filename(), "nivlet-tests");
}

}  // namespace
}  // namespace nivlet::app_identity_test
