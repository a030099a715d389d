#include "support/CorpusFiles.h"
#include "system/CLIInstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "system/EnvironmentGuard.h"
#include "system/ScriptFolder.h"
#include "system/WorkingFolder.h"

namespace nivlet {

// Beside the type, where the failure messages find it.
void PrintTo(const CLIInstall& install, std::ostream* out) { *out << install.path << " " << install.version; }

}  // namespace nivlet

namespace nivlet::cli_install_test {
namespace {

namespace fs = std::filesystem;

using test::readFile;

TEST(CLIInstallTest, ShellPathsPassTheNameApartFromTheCommandText) {
    ScriptFolder temp;
    EnvironmentGuard environment;
    auto record = temp.path() / "argv";
    auto shell = temp.script("fake-shell", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.string() +
                                               "'\nprintf '  /opt/a/claude\\t\\n\\nclaude: aliased\\n/usr/x/claude\\n/opt/dir/\\n'");
    environment.set("SHELL", shell.string());
    auto paths = CLIInstall::shellPaths("claude; touch pwned");
    EXPECT_EQ(paths, (std::vector<fs::path>{"/opt/a/claude", "/usr/x/claude", "/opt/dir/"}));
    EXPECT_EQ(readFile(record), "-lc\nwhich -a -- \"$1\"\nsh\nclaude; touch pwned\n");

    // The same through a real login shell: the name is never run as a command.
    environment.set("SHELL", "/bin/sh");
    environment.set("HOME", temp.path().string());
    auto marker = temp.path() / "pwned";
    EXPECT_TRUE(CLIInstall::shellPaths("nosuch; touch '" + marker.string() + "'").empty());
    EXPECT_TRUE(CLIInstall::shellPaths("$(touch '" + marker.string() + "')").empty());
    EXPECT_FALSE(fs::exists(marker));
}

TEST(CLIInstallTest, AMissingOrEmptyShellFallsBackToBinSh) {
    ScriptFolder temp;
    EnvironmentGuard environment;
    environment.set("HOME", temp.path().string());
    for (std::optional<std::string> shell : {std::optional<std::string>(), std::optional<std::string>(""),
                                             std::optional<std::string>("/bin/nivlet-no-such-shell")}) {
        SCOPED_TRACE(shell.value_or("(unset)"));
        environment.set("SHELL", shell);
        auto paths = CLIInstall::shellPaths("sh");
        ASSERT_FALSE(paths.empty());
        EXPECT_EQ(paths.front().filename(), "sh");
    }
}

TEST(CLIInstallTest, FindsVersionsOrdersThemAndSkipsUnusableCandidates) {
    ScriptFolder temp;
    EnvironmentGuard environment;
    // The shell finds one tool and complains about nothing else; its status is not looked at.
    auto first = temp.script("shell/claude", "echo '2.0.9 (Claude Code)'");
    environment.set("SHELL", temp.script("fake-shell", "echo " + first.string() + "; echo 'x not found'; exit 1").string());

    auto newest = temp.script("a/claude", "echo '2.0.14 (Claude Code)'");
    auto sameAsFirst = temp.script("b/claude", "echo '2.0.9'");
    auto longer = temp.script("c/claude", "printf 'codex-cli\\n\\t1.2.0\\n'");
    auto shorter = temp.script("d/claude", "echo 1.2");
    auto arabicDigits = temp.script("e/claude", "echo '\xd9\xa3.1 build'");
    fs::create_directories(temp.path() / "link");
    fs::create_symlink(newest, temp.path() / "link/claude");
    std::vector<fs::path> known = {
        newest,
        temp.path() / "link/claude",                                        // the same file again
        temp.script("f/claude", "echo v1.2.3"),                             // starts with a letter
        temp.script("g/claude", "echo 'version 12'"),                       // no "."
        temp.script("h/claude", "echo 3.0.0 >&2"),                          // only on standard error
        temp.script("i/claude", "echo 3.0.0; exit 1"),                      // fails
        temp.write("j/claude", "#!/bin/sh\necho 3.0.0\n", 0644),            // not executable
        temp.path() / "missing/claude",
        sameAsFirst,
        longer,
        shorter,
        arabicDigits,
    };
    auto installs = CLIInstall::find("claude", known);
    // "\xd9\xa3" is a digit but not a decimal number for ordering, so that version orders as 1.
    std::vector<CLIInstall> expected = {
        {newest, "2.0.14"},
        {first, "2.0.9"},
        {sameAsFirst, "2.0.9"},
        {longer, "1.2.0"},
        {shorter, "1.2"},
        {arabicDigits, "\xd9\xa3.1"},
    };
    EXPECT_EQ(installs, expected);

    // A link first wins over its target found later.
    auto linked = CLIInstall::installs({temp.path() / "link/claude", newest});
    EXPECT_EQ(linked, (std::vector<CLIInstall>{{temp.path() / "link/claude", "2.0.14"}}));
}

// A login shell sets PATH afresh from the system's profile, which can drop the folder the
// person's own shell found the tool in: the folders this process was given come first.
TEST(CLIInstallTest, FindsToolsOnThisProcessesPathBeforeTheShellsAnswers) {
    ScriptFolder temp;
    EnvironmentGuard environment;
    environment.set("HOME", temp.path().string());
    environment.set("NPM_CONFIG_PREFIX", std::nullopt);
    const auto onPath = temp.script("own/bin/claude", "echo '2.1.0 (Claude Code)'");
    const auto fromShell = temp.script("shell/claude", "echo '2.1.0 (Claude Code)'");
    const auto elsewhere = temp.script("other/claude", "echo '2.1.0 (Claude Code)'");
    environment.set("PATH", "relative/bin:" + onPath.parent_path().string() + "::" + (temp.path() / "none").string());
    EXPECT_EQ(CLIInstall::searchPaths("claude"), (std::vector<fs::path>{onPath, temp.path() / "none/claude"}));

    environment.set("SHELL", temp.script("fake-shell", "echo " + fromShell.string()).string());
    EXPECT_EQ(CLIInstall::find("claude", {elsewhere}),
              (std::vector<CLIInstall>{{onPath, "2.1.0"}, {fromShell, "2.1.0"}, {elsewhere, "2.1.0"}}));

    // Through a real login shell, whose profile sets PATH without that folder. (A claude the
    // machine has in the profile's folders may come too; it is older than these.)
    const auto newest = temp.script("newest/claude", "echo '99.1.0 (Claude Code)'");
    environment.set("PATH", newest.parent_path().string() + ":/usr/bin:/bin");
    environment.set("SHELL", "/bin/sh");
    const auto found = CLIInstall::find("claude", {});
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), CLIInstall(newest, "99.1.0"));

    // npm's folder for a user's global packages is a known place.
    const auto npm = temp.script(".npm-global/bin/claude", "echo '99.2.0 (Claude Code)'");
    environment.set("PATH", "/usr/bin:/bin");
    const auto known = CLIInstall::find("claude", ClaudeCode::knownPaths());
    ASSERT_FALSE(known.empty());
    EXPECT_EQ(known.front(), CLIInstall(npm, "99.2.0"));
}

TEST(CLIInstallTest, VersionNumbersForOrdering) {
    const struct {
        std::string version;
        std::vector<long long> numbers;
    } cases[] = {
        {"2.0.14", {2, 0, 14}},
        {"1.2.3-beta", {1, 2}},
        {"1..2.", {1, 2}},
        {"+1.-2.x", {1, -2}},
        {"99999999999999999999.1", {1}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(CLIInstall::versionNumbers(c.version), c.numbers) << c.version;
}

TEST(CLIInstallTest, DisplayPathShortensTheHomeFolder) {
    EnvironmentGuard environment;
    environment.set("HOME", "/Users/ann");
    const struct {
        std::string path, shown;
    } cases[] = {
        {"/Users/ann/.local/bin/claude", "~/.local/bin/claude"},
        {"/Users/annex/bin/claude", "/Users/annex/bin/claude"},
        {"/Users/ann", "/Users/ann"},
        {"/usr/local/bin/claude", "/usr/local/bin/claude"},
    };
    for (const auto& c : cases) EXPECT_EQ(CLIInstall(c.path, "1.0").displayPath(), c.shown);
    environment.set("NPM_CONFIG_PREFIX", std::nullopt);
    EXPECT_EQ(ClaudeCode::knownPaths(),
              (std::vector<fs::path>{"/Users/ann/.local/bin/claude", "/Users/ann/.claude/local/claude",
                                     "/opt/homebrew/bin/claude", "/usr/local/bin/claude",
                                     "/Users/ann/.npm-global/bin/claude"}));
    // A relative prefix would name whatever folder the process works in; it is left out.
    for (const char* prefix : {"relative/npm", ""}) {
        environment.set("NPM_CONFIG_PREFIX", prefix);
        EXPECT_EQ(npmPaths("codex"), (std::vector<fs::path>{"/Users/ann/.npm-global/bin/codex"})) << prefix;
    }
    environment.set("NPM_CONFIG_PREFIX", "/opt/npm");
    EXPECT_EQ(npmPaths("codex"), (std::vector<fs::path>{"/Users/ann/.npm-global/bin/codex", "/opt/npm/bin/codex"}));
}

TEST(CLIInstallTest, ChildEnvironmentDropsCredentialsAndPutsToolFoldersFirst) {
    EnvironmentGuard environment;
    environment.set("HOME", "/home/ann");
    environment.set("ANTHROPIC_API_KEY", "sk-secret");
    environment.set("ANTHROPIC_AUTH_TOKEN", "token");
    environment.set("NIVLET_KEPT", "a=b c");
    environment.set("PATH", std::nullopt);
    auto child = childEnvironment("/opt/homebrew/bin/claude");
    EXPECT_FALSE(child.count("ANTHROPIC_API_KEY"));
    EXPECT_FALSE(child.count("ANTHROPIC_AUTH_TOKEN"));
    EXPECT_EQ(child["NIVLET_KEPT"], "a=b c");
    EXPECT_EQ(child["HOME"], "/home/ann");
    EXPECT_EQ(child["PATH"],
              "/opt/homebrew/bin:/home/ann/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");

    environment.set("PATH", "/x/bin");
    EXPECT_EQ(childEnvironment("/t/claude")["PATH"], "/t:/home/ann/.local/bin:/opt/homebrew/bin:/usr/local/bin:/x/bin");
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(CLIInstallTest, WorkingFoldersArePrivateToTheUser) {
    ScriptFolder temp;
    EnvironmentGuard environment;
    auto runtime = temp.path() / "runtime";
    fs::create_directory(runtime);
    ::chmod(runtime.c_str(), 0700);
    environment.set("XDG_RUNTIME_DIR", runtime.string());
    environment.set("TMPDIR", temp.path().string());

    auto agents = temporaryWorkingFolder("Agents");
    EXPECT_EQ(agents, runtime / "Nivlet-Agents");
    EXPECT_EQ(modeOf(agents), 0700u);
    EXPECT_EQ(temporaryWorkingFolder("Agents"), agents);

    // A folder of that name that is a link, or that others may enter, is not used.
    fs::create_directory_symlink(temp.path(), runtime / "Nivlet-Codex");
    fs::create_directory(runtime / "Nivlet-ClaudeCode");
    ::chmod((runtime / "Nivlet-ClaudeCode").c_str(), 0755);
    for (const char* name : {"Codex", "ClaudeCode"}) {
        auto folder = temporaryWorkingFolder(name);
        EXPECT_NE(folder.parent_path(), runtime) << name;
        EXPECT_EQ(folder.filename(), std::string("Nivlet-") + name);
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(folder.parent_path()), 0700u);
        EXPECT_EQ(folder.parent_path().parent_path(), temp.path());
    }

    // A runtime folder that others may enter is not used at all. Without one, every process
    // of this user shares one folder in the temporary folder, so none leaves one behind.
    ::chmod(runtime.c_str(), 0755);
    const auto shared = temp.path() / ("nivlet-" + std::to_string(::geteuid()));
    auto fallback = temporaryWorkingFolder("Agents");
    EXPECT_EQ(fallback, shared / "Nivlet-Agents");
    EXPECT_EQ(modeOf(fallback), 0700u);
    EXPECT_EQ(modeOf(shared), 0700u);
    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(temporaryWorkingFolder("Agents"), fallback);

    // Someone else's folder under that name is not used: the process makes one of its own.
    ::chmod(shared.c_str(), 0755);
    auto own = temporaryWorkingFolder("Agents");
    EXPECT_NE(own.parent_path(), shared);
    EXPECT_EQ(own.parent_path().parent_path(), temp.path());
    EXPECT_EQ(modeOf(own.parent_path()), 0700u);
}

}  // namespace
}  // namespace nivlet::cli_install_test
