#include "toolservers/AgentLibrary.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AgentFakeRoads.h"

namespace nivlet::agent_library_test {
namespace {

const std::string plan = numberedID(1).string();
const std::string essay = numberedID(2).string();

// Café Notes (Architecture / Storage, with "Plan" at its top), Reading (empty) and "!!!";
// "Essay" is in the library but its body cannot be had.
FakeRoads library() {
    FakeRoads roads;
    roads.summaries = {summaryOf(1, "Plan"), summaryOf(2, "Essay")};
    Project& notes = roads.addProject("Café Notes");
    roads.addFolder(notes, "Storage", roads.addFolder(notes, "Architecture"));
    roads.file(notes, roads.summaries[0]);
    roads.addProject("Reading");
    roads.addProject("!!!");
    roads.bodies[numberedID(1)] =
        Document(numberedID(1), "Plan", Source(Source::Kind::web), 0, {Block("b1", Block::Kind::paragraph(), {Run("Hello")})});
    return roads;
}

struct Row {
    std::string tool;
    json arguments;
    // The reply ("*": any JSON), "refused: " + the refusal's sentence, "failed: " + a roads error; or nothing.
    std::optional<std::string> outcome;
    std::vector<std::string> calls;
    std::optional<std::string> client = std::nullopt;
    bool failingMove = false;
};

std::optional<std::string> outcome(const Row& row, FakeRoads& roads) {
    try {
        return AgentLibrary::answer(row.tool, row.arguments, row.client, roads);
    } catch (const AgentLibrary::Refusal& refusal) {
        return "refused: " + refusal.message();
    } catch (const FakeRoads::Failure& failure) {
        return "failed: " + std::string(failure.what());
    }
}

TEST(AgentLibraryTest, EachToolReadsItsArgumentsRefusesOrAnswersThroughTheRoads) {
    const std::string cafeListing =
        R"({"projects":[{"documents":[{"id":")" + plan +
        R"(","title":"Plan","type":"article"}],"folders":[{"documents":[],"folders":[{"documents":[],"folders":[],)"
        R"("name":"Storage"}],"name":"Architecture"}],"linked_folders":[],"name":"Café Notes"}]})";
    const std::string noProject = "refused: No project named ";
    const std::string namesHint = ". Call list_projects for the names.";
    const std::vector<std::string> noCalls;
    const std::vector<std::string> reading = {"documents", "document Plan", "highlights Plan", "threads Plan"};
    const std::vector<Row> table = {
        {"publish_page", {{"markdown", "# Page"}}, std::nullopt, noCalls},
        {"List_Projects", json::object(), std::nullopt, noCalls},
        {"tools/call", json::object(), std::nullopt, noCalls},
        {"list_projects", {{"project", " cafe-notes "}}, cafeListing, {"projects", "documents"}},
        {"list_projects", {{"project", "!!!"}}, noProject + "!!!" + namesHint, {"projects"}},
        {"list_projects", {{"project", "Nothing"}}, noProject + "Nothing" + namesHint, {"projects"}},
        {"create_project", {{"name", "  "}}, "refused: Give a name.", noCalls},
        {"create_project", {{"name", " CAFE notes "}}, "Project Café Notes is already there.", {"projects"}},
        {"create_project", {{"name", " New one "}}, "Made project New one.", {"projects", "makeProject New one"}},
        {"create_project", {{"name", "!!!"}}, "Made project !!!.", {"projects", "makeProject !!!"}},
        {"create_folder", {{"name", "Storage"}, {"parent", "architecture"}, {"project", "Café notes"}},
         "Folder Café Notes / Architecture / Storage.", {"projects", "projects", "projects"}},
        {"create_folder", {{"name", "X"}, {"project", 7}}, noProject + namesHint, noCalls},
        {"create_folder", {{"name", "C/D"}, {"parent", "A / B"}, {"project", "Reading"}},
         "refused: Folders nest at most 3 levels.", {"projects"}},
        {"create_folder", {{"name", "/ /"}, {"project", "Reading"}}, "Folder Reading.", {"projects", "projects"}},
        {"create_folder", {{"name", "New/Sub"}, {"project", "reading"}}, "Folder Reading / New / Sub.",
         {"projects", "projects", "makeFolder New", "makeFolder Sub", "projects"}},
        {"move_document", {{"document", "b12"}, {"project", "Nope"}},
         "refused: No document with id b12. Call list_projects for the ids.", noCalls},
        {"move_document", {{"document", numberedID(9).string()}, {"project", "Nope"}},
         "refused: No document with id " + numberedID(9).string() + ". Call list_projects for the ids.",
         {"documents"}},
        {"move_document", {{"document", "Nivlet document " + plan}, {"project", "Reading"}}, "Moved to Reading.",
         {"documents", "projects", "moveDocument", "projects"}},
        {"move_document", {{"document", Text::lowercased(plan)}, {"project", "Reading"}, {"folder", "New"}},
         "Moved to Reading / New.", {"documents", "projects", "projects", "makeFolder New", "moveDocument", "projects"}},
        {"move_document", {{"document", plan}, {"project", "Reading"}, {"folder", "New"}}, "failed: locked",
         {"documents", "projects", "projects", "makeFolder New", "moveDocument"}, std::nullopt, true},
        {"rename_folder", {{"name", "Disks"}, {"project", "Café Notes"}},
         "refused: No folder  in that project. Call list_projects for the folders.", {"projects"}},
        {"rename_folder", {{"name", "Disks"}, {"project", "Café Notes"}, {"folder", "Architecture / Missing"}},
         "refused: No folder Architecture / Missing in that project. Call list_projects for the folders.",
         {"projects"}},
        {"rename_folder", {{"name", "Disks/Drives"}, {"project", "Café Notes"}, {"folder", {"architecture", " STORAGE "}}},
         "Folder Café Notes / Architecture / Disks/Drives.", {"projects", "renameFolder Disks/Drives", "projects"}},
        {"rename_folder", {{"project", "Café Notes"}, {"folder", "Architecture"}}, "refused: Give a name.", noCalls},
        {"get_notes", {{"document", "Please look at " + plan + " now"}},
         R"({"document":{"id":")" + plan + R"(","title":"Plan"},"notes":[]})", {"documents", "threads Plan"}},
        {"get_document", {{"document", plan}, {"from", "1"}},
         R"({"blocks":{"count":1,"from":1},"document":{"id":")" + plan +
             R"(","title":"Plan","type":"article"},"highlights":[],"markdown":"","notes":[]})",
         reading},
        {"get_document", {{"document", plan}}, "*", reading},
        {"get_document", {{"document", essay}},
         "refused: No document with id " + essay + ". Call list_projects for the ids.", {"documents", "document Essay"}},
        {"edit_document", {{"document", Text::lowercased(essay)}, {"edits", json::array()}},
         "refused: No document with id " + essay + ". Call list_projects for the ids.", {"documents", "document Essay"}},
        {"edit_document",
         {{"document", plan}, {"note", " Shorter "}, {"edits", {{{"block", "b1"}, {"action", "replace"}, {"markdown", "Hi"}}}}},
         "Proposed 1 change beside its block in \"Plan\". The reader accepts or rejects each.",
         {"documents", "document Plan", "propose Plan"}, "claude-code"},
    };
    for (const Row& row : table) {
        FakeRoads roads = library();
        roads.failingMove = row.failingMove;
        const std::optional<std::string> got = outcome(row, roads);
        const std::string label = row.tool + " " + row.arguments.dump();
        if (row.outcome == "*") {
            EXPECT_TRUE(got && got->starts_with("{")) << label;
        } else {
            EXPECT_EQ(got, row.outcome) << label;
        }
        EXPECT_EQ(roads.calls, row.calls) << label;
    }
}

TEST(AgentLibraryTest, ChangesStayWhenALaterStepFails) {
    FakeRoads roads = library();
    roads.failingMove = true;
    const json arguments = {{"document", plan}, {"project", "Reading"}, {"folder", "Kept"}};
    EXPECT_THROW(AgentLibrary::answer("move_document", arguments, std::nullopt, roads), FakeRoads::Failure);
    ASSERT_EQ(roads.library[1].folders.size(), 1u);
    EXPECT_EQ(roads.library[1].folders[0].name, "Kept");
}

TEST(AgentLibraryTest, EditsCarryTheAgentsNameAndNote) {
    const json edit = {{{"block", "b1"}, {"action", "delete"}}};
    const std::vector<std::tuple<std::optional<std::string>, json, std::string>> table = {
        {"claude-code", {{"document", plan}, {"note", "Cut it"}, {"edits", edit}}, "Claude Code: Cut it"},
        {"claude-code", {{"document", plan}, {"edits", edit}}, "From Claude Code."},
        {std::nullopt, {{"document", plan}, {"edits", edit}, {"note", "  "}}, "From An agent."},
    };
    for (const auto& [client, arguments, asked] : table) {
        FakeRoads roads = library();
        AgentLibrary::answer("edit_document", arguments, client, roads);
        EXPECT_EQ(roads.asked, asked);
        ASSERT_EQ(roads.proposed.size(), 1u);
        EXPECT_EQ(roads.proposed[0].asked, asked);
        EXPECT_EQ(roads.proposed[0].why, asked);
    }
}

TEST(AgentLibraryTest, ProjectLookupMatchesByKeyInTheGivenOrder) {
    FakeRoads roads = library();
    roads.addProject("cafe notes");  // a later project with the same key
    EXPECT_EQ(AgentLibrary::project({{"project", "\tCAFÉ-NOTES\n"}}, roads).name, "Café Notes");
    EXPECT_THROW(AgentLibrary::project({{"project", "!!!"}}, roads), AgentLibrary::Refusal);
    EXPECT_EQ(AgentLibrary::document({{"document", AgentLibrary::reference(numberedID(2))}}, roads).title, "Essay");
}

}  // namespace
}  // namespace nivlet::agent_library_test
