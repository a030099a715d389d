#include <gtest/gtest.h>

#include <map>

#include "platform/Error.h"
#include "system/AppSupport.h"

namespace nivlet::app_support_test {
namespace {

namespace fs = std::filesystem;

AppSupport::Environment environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

TEST(AppSupportTest, LocationFromEnvironmentAndBuild) {
    using namespace AppSupport;
    const AppIdentity release = AppIdentity::release, dev = AppIdentity::dev;
    const struct {
        std::map<std::string, std::string> env;
        AppIdentity identity;
        bool honour;
        Location expected;
    } cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, release, false, Standard{"/data/Nivlet"}},
        {{{"XDG_DATA_HOME", "/data"}}, dev, false, Standard{"/data/Nivlet Dev"}},
        {{{"HOME", "/home/u"}}, release, false, Standard{"/home/u/.local/share/Nivlet"}},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, release, false, Standard{"/home/u/.local/share/Nivlet"}},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}}, release, false, Standard{"/home/u/.local/share/Nivlet"}},
        {{{"HOME", "/h"}, {"NIVLET_SUPPORT_DIR", "/elsewhere"}}, release, false, Refused{"only debug builds honour it"}},
        {{{"HOME", "/h"}, {"NIVLET_SUPPORT_DIR", ""}}, release, false, Refused{"only debug builds honour it"}},
        {{{"HOME", "/h"}, {"NIVLET_SUPPORT_DIR", "/elsewhere/"}}, release, true, Overridden{"/elsewhere"}},
        {{{"HOME", "/h"}, {"NIVLET_SUPPORT_DIR", ""}}, dev, true, Refused{"it names no folder"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(locationIn(environment(c.env), c.identity, c.honour), c.expected);
    }
}

TEST(AppSupportTest, DirectoryOrTheConfigurationError) {
    using namespace AppSupport;
    EXPECT_EQ(directory(Standard{"/a/Nivlet"}), fs::path("/a/Nivlet"));
    EXPECT_EQ(directory(Overridden{"/b"}), fs::path("/b"));
    try {
        directory(Refused{"only debug builds honour it"});
        FAIL() << "a refused location has no folder";
    } catch (const ConfigurationError& error) {
        EXPECT_STREQ(error.what(), "NIVLET_SUPPORT_DIR: only debug builds honour it");
    }
    EXPECT_EQ(standardDirectory(AppIdentity::dev, "/base"), fs::path("/base/Nivlet Dev"));
}

TEST(AppSupportTest, LocationsAreEqualOnlyInTheSameCaseWithEqualValues) {
    using namespace AppSupport;
    EXPECT_EQ(Location(Standard{"/a"}), Location(Standard{"/a"}));
    EXPECT_NE(Location(Standard{"/a"}), Location(Overridden{"/a"}));
    EXPECT_NE(Location(Standard{"/a"}), Location(Standard{"/b"}));
    EXPECT_EQ(Location(Refused{"x"}), Location(Refused{"x"}));
    EXPECT_NE(Location(Refused{"x"}), Location(Refused{"y"}));
}

TEST(AppSupportTest, ProcessLocationIsComputedOnceAndAgreesWithIsOverridden) {
    const AppSupport::Location& first = AppSupport::location();
    EXPECT_EQ(&first, &AppSupport::location());
    EXPECT_EQ(AppSupport::isOverridden(), std::holds_alternative<AppSupport::Overridden>(first));
}

}  // namespace
}  // namespace nivlet::app_support_test
