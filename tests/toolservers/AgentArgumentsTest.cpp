#include "toolservers/AgentArguments.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace nivlet::agent_arguments_test {
namespace {

TEST(AgentArgumentsTest, StringArgumentsAreTrimmedAndOnlyStringsCount) {
    const json arguments = {{"name", "  Notes\n"}, {"blank", " \t\n "}, {"number", 7}, {"null", nullptr},
                            {"list", json::array({"a"})}, {"wide", "\u3000Wide\u2028"}};
    EXPECT_EQ(AgentLibrary::argument("name", arguments), "Notes");
    EXPECT_EQ(AgentLibrary::argument("wide", arguments), "Wide");
    for (const char* key : {"blank", "number", "null", "list", "absent"})
        EXPECT_EQ(AgentLibrary::argument(key, arguments), std::nullopt) << key;
    EXPECT_EQ(AgentLibrary::argument("name", json::array({"name"})), std::nullopt);
}

TEST(AgentArgumentsTest, FolderPathsInEveryFormGiveTheSameNames) {
    const std::vector<std::string> twoLevels = {"Architecture", "Storage"};
    const std::vector<std::pair<json, std::vector<std::string>>> table = {
        {"Architecture / Storage", twoLevels},
        {"Architecture/Storage", twoLevels},
        {"/Architecture//Storage/", twoLevels},
        {json::array({" Architecture ", 3, nullptr, "\nStorage"}), twoLevels},
        {json::array({"A/B"}), {"A/B"}},  // an array's names are not split
        {" / \n/ ", {}},
        {"", {}},
        {json::array(), {}},
        {42, {}},
        {json::object({{"a", "b"}}), {}},
        {nullptr, {}},
    };
    for (const auto& [value, names] : table) EXPECT_EQ(AgentLibrary::path(&value), names) << value.dump();
    EXPECT_TRUE(AgentLibrary::path(nullptr).empty());
}

TEST(AgentArgumentsTest, MatchKeysFoldCaseAndDiacriticsAndKeepOnlyLettersMarksAndDigits) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"Café Notes", "cafenotes"},
        {"cafe-notes", "cafenotes"},
        {"CAFE NOTES", "cafenotes"},
        {"Cafe\u0301 Notes", "cafenotes"},  // a combining accent folds like a precomposed one
        {"Straße 2", "strasse2"},
        {"Ελληνικά!", "ελληνικα"},
        {"日本語 ノート", "日本語ノート"},
        {"v1.2 — draft", "v12draft"},
        {"!!! ???", ""},
        {"", ""},
    };
    for (const auto& [name, key] : table) EXPECT_EQ(AgentLibrary::matchKey(name), key) << name;
}

TEST(AgentArgumentsTest, DocumentIdsAreFoundAnywhereInEitherCase) {
    const UUID id = *UUID::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    const std::vector<std::pair<std::string, std::optional<UUID>>> table = {
        {AgentLibrary::reference(id), id},
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", id},
        {"Please read 0a1b2c3d-4E5F-4a6b-8c7d-9e0f1a2b3c4d and tell me.", id},
        {"f0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", id},  // the match starts after the extra digit
        {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D then 11111111-2222-3333-4444-555555555555", id},
        {"b12", std::nullopt},
        {"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4", std::nullopt},
        {"0A1B2C3D_4E5F-4A6B-8C7D-9E0F1A2B3C4D", std::nullopt},
        {"0G1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, found] : table) EXPECT_EQ(AgentLibrary::documentID(text), found) << text;
    EXPECT_EQ(AgentLibrary::reference(id), "Nivlet document 0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
}

}  // namespace
}  // namespace nivlet::agent_arguments_test
