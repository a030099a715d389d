#include "citations/IgnoreRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "support/CorpusFiles.h"
#include "support/TempFolder.h"
#include "system/Subprocess.h"

namespace nivlet::ignore_rules_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> list;
    for (const auto& part : fs::path(path)) list.push_back(Text::lowercased(part.string()));
    return list;
}

std::optional<bool> decide(const std::string& rules, const std::string& path, bool isFolder) {
    return IgnoreRules(rules).decide(parts(path), 0, isFolder);
}

TEST(IgnoreRulesTest, LinesBecomeRules) {
    const IgnoreRules rules("# comment\n   \n!\n/\nbuild/\n!/src/keep.txt\r\ndocs/**\\ \n*.log   \n\\#literal\n");
    ASSERT_EQ(rules.rules.size(), 5u);
    EXPECT_EQ(rules.rules[0], (IgnoreRules::Rule{false, true, false, {"build"}}));
    EXPECT_EQ(rules.rules[1], (IgnoreRules::Rule{true, false, true, {"src", "keep.txt"}}));
    // A blank after a backslash stays, with the backslash.
    EXPECT_EQ(rules.rules[2], (IgnoreRules::Rule{false, false, true, {"docs", "**\\ "}}));
    EXPECT_EQ(rules.rules[3], (IgnoreRules::Rule{false, false, false, {"*.log"}}));
    EXPECT_EQ(rules.rules[4], (IgnoreRules::Rule{false, false, false, {"\\#literal"}}));
}

TEST(IgnoreRulesTest, DecisionsByRuleOrderAnchoringAndKind) {
    struct Case {
        std::string rules, path;
        bool isFolder;
        std::optional<bool> ignored;
    };
    const std::vector<Case> table = {
        {"*.log\n!keep.log", "a.log", false, true},
        {"*.log\n!keep.log", "keep.log", false, false},
        {"!keep.log\n*.log", "keep.log", false, true},
        {"build/", "build", true, true},
        {"build/", "build", false, std::nullopt},
        {"/build", "build", true, true},
        {"/build", "src/build", true, std::nullopt},
        {"build", "src/deep/build", false, true},
        {"docs/**", "docs/a/b.md", false, true},
        {"docs/**", "docs", true, std::nullopt},
        {"**/temp", "temp", true, true},
        {"**/temp", "x/y/temp", true, true},
        {"a/**/b", "a/b", false, true},
        {"a/**/b", "a/x/y/b", false, true},
        {"a/**/b", "a/x/y/c", false, std::nullopt},
        {"BUILD", "build", true, true},
        {"build", "Build", true, true},
        {"[!a-c]*.txt", "d.txt", false, true},
        {"[!a-c]*.txt", "b.txt", false, std::nullopt},
        {"[abc", "[abc", false, true},
        {"[abc", "a", false, std::nullopt},
        {"\\#x", "#x", false, true},
        {"x\\ ", "x ", false, true},
        {"x\\", "x", false, std::nullopt},
    };
    for (const Case& c : table) EXPECT_EQ(decide(c.rules, c.path, c.isFolder), c.ignored) << c.rules << " | " << c.path;
}

TEST(IgnoreRulesTest, PatternMatching) {
    struct Case {
        std::string pattern, name;
        bool matches;
    };
    const std::vector<Case> table = {
        {"*", "", true},          {"*", "anything", true},      {"?", "", false},
        {"?", "é", true},         {"a?c", "abc", true},         {"a?c", "ac", false},
        {"*.c", ".c", true},      {"*.c", "x.cc", false},       {"a*b*c", "abbbc", true},
        {"a*b*c", "acb", false},  {"[]]", "]", true},           {"[!]]", "a", true},
        {"[!]]", "]", false},     {"[a-]", "-", true},          {"[^a]", "b", true},
        {"[a-c]x", "bx", true},   {"[é-ë]", "ê", true},         {"\\*", "*", true},
        {"\\*", "a", false},      {"[*]", "*", true},           {"*\\", "a", false},
        {"e\u0301?", "e\u0301x", true},
    };
    for (const Case& c : table) EXPECT_EQ(IgnoreRules::matches(c.pattern, c.name), c.matches) << c.pattern << " | " << c.name;

    // Many stars against a long name that almost matches stay cheap.
    const std::string stars = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_FALSE(IgnoreRules::matches(stars, std::string(5000, 'a')));
}

// The decisions of every ignore file above a path, the deepest with a say deciding.
std::optional<bool> decisionInTree(const fs::path& root, const std::string& relative, bool isFolder) {
    std::vector<std::pair<std::size_t, IgnoreRules>> stack;
    fs::path folder = root;
    std::size_t depth = 0;
    for (const auto& name : fs::path(relative)) {  // each folder above the path, the root first
        if (fs::exists(folder / ".gitignore")) stack.emplace_back(depth, IgnoreRules(test::readFile(folder / ".gitignore")));
        folder /= name;
        ++depth;
    }
    const std::vector<std::string> components = parts(relative);
    for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry)
        if (auto decision = entry->second.decide(components, entry->first, isFolder)) return decision;
    return std::nullopt;
}

// git is the reference of gitignore syntax. On a copy of this project's own sources with
// ignore files at five depths, every path git's walk would reach gets the same decision from
// both, with case folded on both sides (core.ignorecase). What git reads and these rules never
// do (.git/info/exclude, the global excludes file) is turned off. The known differences are
// just those two: git is case-sensitive by default, and it reads those further files.
TEST(IgnoreRulesTest, AgreesWithGitOnEveryPathOfARealSourceTree) {
    test::TempFolder folder;
    const fs::path tree = folder.path() / "tree";
    fs::create_directories(tree);
    for (const char* part : {"core", "docs", "tools", "scripts"})
        fs::copy(fs::path(NIVLET_SOURCE_DIR) / part, tree / part, fs::copy_options::recursive);
    auto write = [&](const fs::path& relative, const std::string& text) { std::ofstream(tree / relative) << text; };
    write(".gitignore",
          "# build output\n*.o\n/docs/*.md\n!/docs/architecture.md\ntools/*/\n!tools/nivlet-ask/\n"
          "core/**/Pdf*.cpp\n**/platform/LZFSE*\n[A-C]*.h\n!Block*.h\nscripts/*\n!scripts/test\n"
          "*Test.cpp\nREADME\n*.[ch]pp\n!core/model/*.cpp\ncore/system/**\n!core/system/App*\n*.md  \n"
          "core/**/*Wire*\n/core/platform/?ext*\n[^x-z]*.txt\nscripts/**/t?st\n");
    write("core/.gitignore", "ai/\n/agent/Agent*\n!AgentCall.*\n**/reader/*Plan*\nTEXT.*\n");
    write("core/model/.gitignore", "*\n!*.h\n!Block.cpp\n");
    write("core/platform/.gitignore", "**/Bytes.h\nJson*\n!JsonX\n");
    write("core/import/.gitignore", "Docx?*.cpp\n!DocxBody.cpp\n/PDF*\n[!a-m]*.h\n");
    write("tools/nivlet-ask/.gitignore", "main.cpp\n");

    std::vector<std::pair<std::string, bool>> paths;
    for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it)
        paths.emplace_back(fs::relative(it->path(), tree).string(), it->is_directory());
    ASSERT_GT(paths.size(), 300u);

    const fs::path git = "/usr/bin/git";
    const Subprocess::Environment environment = {{"PATH", "/usr/bin:/bin"}, {"HOME", folder.path().string()},
                                                 {"GIT_CONFIG_NOSYSTEM", "1"}};
    auto run = [&](const std::vector<std::string>& arguments, const std::string& input = "") {
        return Subprocess::run(git, arguments, environment, tree, Bytes(input.begin(), input.end()), 60);
    };
    ASSERT_EQ(run({"init", "-q"}).status, 0);
    std::string input;
    for (const auto& [path, isFolder] : paths) input += path + "\n";
    const auto output = run({"-c", "core.ignorecase=true", "-c", "core.excludesFile=/dev/null", "check-ignore",
                             "--no-index", "--stdin"},
                            input);
    ASSERT_TRUE(output.status == 0 || output.status == 1);
    std::set<std::string> ignoredByGit;
    std::string line;
    for (char c : output.stdout) {
        if (c != '\n') {
            line += c;
            continue;
        }
        ignoredByGit.insert(line);
        line.clear();
    }
    ASSERT_FALSE(ignoredByGit.empty());

    // Paths below a folder either side ignores are never reached by a walk.
    std::set<std::string> unreached;
    std::size_t compared = 0, ignored = 0;
    for (const auto& [path, isFolder] : paths) {
        const fs::path parent = fs::path(path).parent_path();
        if (!parent.empty() && unreached.contains(parent.string())) {
            if (isFolder) unreached.insert(path);
            continue;
        }
        const bool ours = decisionInTree(tree, path, isFolder).value_or(false);
        const bool theirs = ignoredByGit.contains(path);
        EXPECT_EQ(ours, theirs) << path << (isFolder ? " (folder)" : "");
        ++compared;
        if (ours) ++ignored;
        if (isFolder && (ours || theirs)) unreached.insert(path);
    }
    EXPECT_GT(compared, 100u);
    EXPECT_GT(ignored, 50u);
}

}  // namespace
}  // namespace nivlet::ignore_rules_test
