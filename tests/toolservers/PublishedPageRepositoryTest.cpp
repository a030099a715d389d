#include <gtest/gtest.h>

#include "toolservers/PublishedPage.h"

namespace nivlet::published_page_repository_test {
namespace {

using PublishedPage::Repository;

TEST(PublishedPageRepositoryTest, TellsGeneratedFolderNames) {
    const struct {
        const char* name;
        bool machineMade;
    } cases[] = {
        {"a1b2c3d4", true},              // a commit prefix
        {"A1B2", true},                  // compared lower-cased; four characters are enough
        {"t3-add-search", true},         // a tool's worktree prefix
        {"T3-Add-Search", true},
        {"fix-login-9f86d081884c", true},  // a branch name with a hash part
        {"build_2b7e15.tmp", true},      // a hash part of six characters
        {"backup-12-2024", true},        // a dated name: three parts ending in four digits
        {"run.2024.1216", true},
        {"deadbeef", false},             // hexadecimal letters only
        {"12345678", false},             // digits only
        {"abc", false},                  // too short for a whole-name hash
        {"fix-abc12", false},            // a hash part of five characters
        {"nightly-2024-12-16", false},   // ends in two digits
        {"release-2024", false},         // two parts only
        {"v1.2.3", false},
        {"nivlet", false},
        {"worktrees", false},
        {"café-1234", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PublishedPage::isMachineMade(c.name), c.machineMade) << c.name;
}

TEST(PublishedPageRepositoryTest, TellsHashLikeText) {
    const struct {
        const char* text;
        bool hash;
    } cases[] = {
        {"a1", true},   {"A1", true},    {"\xef\xbc\x91\x61", true},  // a fullwidth digit
        {"", false},    {"abc", false},  {"123", false},
        {"g1", false},  {"a1 ", false},  {"a-1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PublishedPage::looksLikeHash(c.text), c.hash) << c.text;
}

TEST(PublishedPageRepositoryTest, FindsTheRepositoryOfAWorkingFolder) {
    const std::string home = "/home/ann";
    const struct {
        const char* path;
        std::optional<Repository> repository;
    } cases[] = {
        {"/home/ann/src/nivlet", Repository{"nivlet", "/home/ann/src/nivlet"}},
        {"/home/ann/src/nivlet/core/ai", Repository{"ai", "/home/ann/src/nivlet/core/ai"}},
        // A generated last folder is skipped: the repository is the folder above it.
        {"/home/ann/src/nivlet/t3-add-search", Repository{"nivlet", "/home/ann/src/nivlet"}},
        {"/home/ann/src/nivlet/a1b2c3d4/backup-12-2024", Repository{"nivlet", "/home/ann/src/nivlet"}},
        // A worktree kept in the repository's own dot folder.
        {"/home/ann/src/nivlet/.claude/worktrees/a1b2c3d4", Repository{"nivlet", "/home/ann/src/nivlet"}},
        {"/home/ann/src/nivlet/.claude/worktrees/add-search/core", Repository{"nivlet", "/home/ann/src/nivlet"}},
        // Worktrees kept in a dot folder of the home folder, or of "/": the name below the
        // generated ones, with no folder.
        {"/home/ann/.codex/worktrees/3f2a9c1e/nivlet", Repository{"nivlet", std::nullopt}},
        {"/home/ann/.codex/worktrees/3f2a9c1e/nivlet/core", Repository{"nivlet", std::nullopt}},
        {"/.trees/worktrees/3f2a9c1e/nivlet", Repository{"nivlet", std::nullopt}},
        {"/home/ann/.codex/worktrees/3f2a9c1e", std::nullopt},
        {"/home/ann/.codex/worktrees/3f2a9c1e/.hidden", std::nullopt},
        // Only the last "worktrees" counts, and only after a dot folder.
        {"/home/ann/src/worktrees/feature", Repository{"feature", "/home/ann/src/worktrees/feature"}},
        {"/home/ann/src/app/.git/worktrees/x/worktrees/feat",
         Repository{"feat", "/home/ann/src/app/.git/worktrees/x/worktrees/feat"}},
        {"/home/ann/src/.dotfiles", std::nullopt},  // a hidden repository
        {"/home/ann", std::nullopt},
        {"/home/ann/a1b2c3d4", std::nullopt},        // the home folder once the hash is skipped
        {"/srv", Repository{"srv", "/srv"}},
        {"/a1b2c3d4", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PublishedPage::repository(c.path, home), c.repository) << c.path;
}

TEST(PublishedPageRepositoryTest, KeepsOnlyNamesOfRealFolders) {
    const std::string home = "/home/ann";
    EXPECT_EQ(PublishedPage::named("app", "/srv/app", home), (Repository{"app", "/srv/app"}));
    EXPECT_EQ(PublishedPage::named("app", std::nullopt, home), (Repository{"app", std::nullopt}));
    EXPECT_EQ(PublishedPage::named("", std::nullopt, home), std::nullopt);
    EXPECT_EQ(PublishedPage::named(".app", "/srv/.app", home), std::nullopt);
    EXPECT_EQ(PublishedPage::named("ann", home, home), std::nullopt);
    EXPECT_EQ(PublishedPage::named("x", "/", home), std::nullopt);
}

}  // namespace
}  // namespace nivlet::published_page_repository_test
