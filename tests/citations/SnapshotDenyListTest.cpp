#include "citations/SnapshotDenyList.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nivlet::snapshot_deny_list_test {
namespace {

TEST(SnapshotDenyListTest, DeniesKeyFilesAndFilesInDeniedFolders) {
    const std::vector<std::pair<std::string, bool>> table = {
        {"app/.ENV", true},
        {"notes/.env.example", true},
        {"keys/id_rsa.pub", true},
        {"service-account.json", true},
        {"service-account-prod.JSON", true},
        {"prod.tfstate.backup", true},
        {"home/.ssh/config", true},
        {"Secrets/plan.txt", true},
        {"/home/reader//.aws/credentials", true},
        {"a/b/.Docker/config.json", true},
        {"deploy/server.key", true},
        {"certs/cert.pem", true},
        {".mcp.json", true},
        {".git-credentials", true},
        // The further entries: tools' sign-in folders, clouds, password stores, histories.
        {"home/.codex/config.toml", true},
        {"home/.config/gh/hosts.yml", true},
        {"home/.config/gcloud/application_default_credentials.json", true},
        {"home/.azure/msal_token_cache.bin", true},
        {".vault-token", true},
        {".terraformrc", true},
        {"terraform.d/credentials.tfrc.json", true},
        {"vault/personal.kdbx", true},
        {"AuthKey_ABC123.p8", true},
        {"client.ovpn", true},
        {"site/.htpasswd", true},
        {".s3cfg", true},
        {".boto", true},
        {".bash_history", true},
        {".zsh_history", true},
        {".python_history", true},
        {"fish/fish_history", true},
        {"codex/auth.json", true},
        {"google/token.json", true},
        // Not denied.
        {".ssh", false},
        {"", false},
        {"/", false},
        {"environment.txt", false},
        {"my-secrets.txt", false},
        {"home/.config/nvim/init.lua", false},
        {"gh/hosts.yml", false},
        {"src/keyboard.c", false},
        {"docs/history.md", false},
        {"a*b.txt", false},
    };
    for (const auto& [path, denied] : table) EXPECT_EQ(SnapshotDenyList::denies(path), denied) << path;
}

TEST(SnapshotDenyListTest, StarIsTheOnlySpecialCharacter) {
    struct Row {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const std::vector<Row> table = {
        {"a.pem", "*.pem", true},      {".pem", "*.pem", true},         {"pem", "*.pem", false},
        {"id_rsa", "id_rsa*", true},   {"x.env.y", ".env.*", false},    {".env.", ".env.*", true},
        {"a?b", "a?b", true},          {"axb", "a?b", false},           {"[a]", "[a]", true},
        {"ab", "a*b*b", false},        {"abb", "a*b*b", true},          {"aXbYb", "a*b*b", true},
        {"service-account.json", "service-account*.json", true},       {"x", "*", true},
    };
    for (const Row& row : table)
        EXPECT_EQ(SnapshotDenyList::matches(row.name, row.pattern), row.matches) << row.name << " " << row.pattern;
}

TEST(SnapshotDenyListTest, IgnoreLinesLeaveOutGitEntriesAndEndWithFolders) {
    const std::vector<std::string> lines = SnapshotDenyList::lines();
    EXPECT_EQ(SnapshotDenyList::folders().size(), 12u);
    EXPECT_EQ(SnapshotDenyList::files().size(), 43u);
    EXPECT_EQ(lines.size(), 42u + 12u);
    EXPECT_EQ(lines.front(), ".env");
    EXPECT_EQ(lines.back(), "**/.config/gcloud/");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ".git-credentials"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "secrets/"), 1);
    for (const std::string& entry : SnapshotDenyList::folders()) EXPECT_TRUE(SnapshotDenyList::denies(entry + "/f"));
}

}  // namespace
}  // namespace nivlet::snapshot_deny_list_test
