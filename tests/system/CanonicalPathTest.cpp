#include "system/CanonicalPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "system/ScriptFolder.h"

namespace nivlet::canonical_path_test {
namespace {

namespace fs = std::filesystem;

TEST(CanonicalPathTest, ResolvesLinksWhereThePathExistsAndKeepsTheRest) {
    ScriptFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    fs::create_directories(root + "/dir");
    fs::create_directories(root + "/other/deep");
    temp.write("dir/file", "x");
    fs::create_directory_symlink(root + "/dir", root + "/link");
    fs::create_directory_symlink(root + "/other/deep", root + "/deeplink");
    fs::create_directory_symlink("dir", root + "/relativelink");

    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/", "/"},
        {"//", "/"},
        {root + "/dir/file", root + "/dir/file"},
        {root + "/link/file", root + "/dir/file"},
        {root + "/relativelink/file", root + "/dir/file"},
        {root + "/link", root + "/dir"},
        {root + "/link/new.txt", root + "/dir/new.txt"},
        {root + "/link/a/b/c", root + "/dir/a/b/c"},
        {root + "//dir/./file/", root + "/dir/file"},
        {root + "/dir/../dir/file", root + "/dir/file"},
        {root + "/link/", root + "/dir"},
        // ".." after a link is the parent of the link's target, as the system opens it,
        // not the folder that holds the link.
        {root + "/deeplink/../x", root + "/other/x"},
        {root + "/deeplink/..", root + "/other"},
        {root + "/missing/../dir/file", root + "/dir/file"},
        {root + "/missing/more/../../link/x", root + "/dir/x"},
        {"/nivlet-no-such-root/a/./b//", "/nivlet-no-such-root/a/b"},
        {"/nivlet-no-such-root/a/../b", "/nivlet-no-such-root/b"},
        {"/..", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(canonicalPath(c.path), c.expected) << c.path;
}

TEST(CanonicalPathTest, ExpandsTheHomeFolder) {
    ScriptFolder temp;
    const std::string root = fs::canonical(temp.path()).string();
    fs::create_directories(root + "/home");
    fs::create_directory_symlink(root + "/home", root + "/homelink");
    const char* saved = std::getenv("HOME");
    std::string savedHome = saved ? saved : "";
    setenv("HOME", (root + "/homelink").c_str(), 1);
    EXPECT_EQ(homeFolder(), root + "/homelink");
    EXPECT_EQ(canonicalPath("~"), root + "/home");
    EXPECT_EQ(canonicalPath("~/"), root + "/home");
    EXPECT_EQ(canonicalPath("~/notes/new.md"), root + "/home/notes/new.md");
    EXPECT_EQ(canonicalPath("~nivlet-no-such-user/x"), fs::current_path().string() + "/~nivlet-no-such-user/x");
    if (saved) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

TEST(CanonicalPathTest, FollowsTheSystemsOwnLinks) {
    // On a merged /usr system /bin is a link to usr/bin; elsewhere it is itself.
    const std::string bin = fs::canonical("/bin").string();
    EXPECT_EQ(canonicalPath("/bin/nivlet-no-such-tool"), bin + "/nivlet-no-such-tool");
}

}  // namespace
}  // namespace nivlet::canonical_path_test
