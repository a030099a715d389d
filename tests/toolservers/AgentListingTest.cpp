#include "toolservers/AgentListing.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolservers/AgentFit.h"
#include "toolservers/AgentFolders.h"
#include "toolservers/AgentRefusal.h"
#include "toolservers/AgentText.h"
#include "AgentFakeRoads.h"

namespace nivlet::agent_listing_test {
namespace {

std::string idOf(int n) { return numberedID(n).string(); }

std::string entry(int n, const std::string& title, const std::string& type = "article") {
    return R"({"id":")" + idOf(n) + R"(","title":")" + title + R"(","type":")" + type + R"("})";
}

ProjectPage page(int row, int document, std::optional<UUID> folder = std::nullopt,
                 std::optional<UUID> parent = std::nullopt) {
    return {numberedID(row), numberedID(document), parent, 0, folder};
}

TEST(AgentListingTest, ListsFoldersPagesAndDocumentsWhereTheyAreFiled) {
    FakeRoads roads;
    Project& work = roads.addProject("Work");
    const UUID a = roads.addFolder(work, "A");
    const UUID b = roads.addFolder(work, "B", a);
    work.pages = {
        page(500, 11),                   // "Item 10" at the top
        page(501, 12, a, numberedID(500)),  // under a top page: listed at the top whatever its own folder
        page(502, 13, a, numberedID(777)),  // under a page the project lacks: the top
        page(503, 14, a),                // in A
        page(504, 15, std::nullopt, numberedID(503)),  // under the page in A: in A
        page(505, 18, std::nullopt, numberedID(504)),  // under a child page: one level only, so its parent's folder (none)
    };
    roads.file(work, summaryOf(16, "item 1"), b);
    roads.file(work, summaryOf(17, "Gone"));  // the library no longer holds it
    work.sources.push_back({UUID::random(), FolderSource{"/home/reader/src/repo/", 3}, "repo", 0, std::nullopt});
    roads.addProject("Empty");
    roads.summaries = {summaryOf(11, "Item 10"), summaryOf(12, "Item 2"), summaryOf(13, "Child of missing"),
                       summaryOf(14, "Page in A", Source::Kind::research), summaryOf(15, "Under page in A"),
                       summaryOf(16, "item 1", Source::Kind::paste), summaryOf(18, "Grandchild"),
                       summaryOf(11, "Second summary of one id"), summaryOf(99, "Elsewhere")};

    const std::string expected =
        R"({"projects":[{"documents":[)" + entry(13, "Child of missing") + "," + entry(18, "Grandchild") + "," +
        entry(12, "Item 2") + "," + entry(11, "Item 10") + R"(],"folders":[{"documents":[)" +
        entry(14, "Page in A", "page") + "," + entry(15, "Under page in A") +
        R"(],"folders":[{"documents":[)" + entry(16, "item 1", "note") +
        R"(],"folders":[],"name":"B"}],"name":"A"}],"linked_folders":["repo"],"name":"Work"},)" +
        R"({"documents":[],"folders":[],"linked_folders":[],"name":"Empty"}]})";
    EXPECT_EQ(AgentLibrary::listing(roads.library, roads.summaries), expected);
    EXPECT_EQ(AgentLibrary::listing({}, roads.summaries), R"({"projects":[]})");
}

TEST(AgentListingTest, TitlesSortByNumberValueAndEqualTitlesKeepTheirOrder) {
    FakeRoads roads;
    Project& project = roads.addProject("P");
    roads.summaries = {summaryOf(1, "Item 10"), summaryOf(2, "item 2"), summaryOf(3, "Item 2"),
                       summaryOf(4, "Item 1"), summaryOf(5, "Item 2")};
    for (const LibrarySummary& summary : roads.summaries) roads.file(project, summary);
    const json listed = AgentLibrary::documentEntries(project, std::nullopt, AgentLibrary::indexed(roads.summaries));
    std::vector<std::string> ids;
    for (const json& document : listed) ids.push_back(document["title"].get<std::string>() + " " +
                                                      document["id"].get<std::string>().substr(34));
    EXPECT_EQ(ids, (std::vector<std::string>{"Item 1 04", "item 2 02", "Item 2 03", "Item 2 05", "Item 10 01"}));
}

// Thousands of folders, each with a folder and a page inside: listed whole, each document at
// its place. Working the project's filing out again for every folder made this take minutes.
TEST(AgentListingTest, AProjectOfManyFoldersIsListedWhole) {
    constexpr int count = 3000;
    FakeRoads roads;
    Project& project = roads.addProject("Many");
    for (int n = 0; n < count; ++n) {
        const UUID top = roads.addFolder(project, "Folder " + std::to_string(n));
        roads.addFolder(project, "Inner", top);
        roads.summaries.push_back(summaryOf(n, "Page " + std::to_string(n)));
        project.pages.push_back({numberedID(100'000 + n), numberedID(n), std::nullopt, 0, top});
    }
    const json listed = json::parse(AgentLibrary::listing(roads.library, roads.summaries))["projects"][0];
    ASSERT_EQ(listed["folders"].size(), std::size_t{count});
    EXPECT_TRUE(listed["documents"].empty());
    for (const json& folder : listed["folders"]) {
        const std::string number = folder["name"].get<std::string>().substr(7);
        EXPECT_EQ(folder["documents"], json::array({json::parse(entry(std::stoi(number), "Page " + number))}));
        EXPECT_EQ(folder["folders"], json::parse(R"([{"documents":[],"folders":[],"name":"Inner"}])"));
    }
}

// A listing fits the agent socket's line however much the library holds. Long names and titles
// are cut first, each saying so; when even their shortest forms do not fit, the last entries
// are left out and counted, the first kept whole.
TEST(AgentListingTest, AListingBeyondTheLineIsCutAndTheRestCounted) {
    FakeRoads roads;
    for (int n = 0; n < 140'000; ++n) roads.addProject("P" + std::to_string(n));
    Project& last = roads.library.back();
    roads.addFolder(last, "Inside");
    roads.summaries = {summaryOf(1, "Filed")};
    roads.file(last, roads.summaries[0]);
    roads.library.front().name = std::string(3'000'000, 'n');
    const std::string text = AgentLibrary::listing(roads.library, roads.summaries);
    EXPECT_LE(AgentLibrary::carriedWritten(text), AgentLibrary::replyRoom);
    const json listed = json::parse(text);
    const json& projects = listed.at("projects");
    ASSERT_GT(projects.size(), 10'000u);
    ASSERT_LT(projects.size(), roads.library.size());
    EXPECT_EQ(listed.at("left_out"),
              json({{"projects", roads.library.size() - projects.size()}, {"folders", 1}, {"documents", 1}}));
    EXPECT_EQ(projects[1].at("name"), "P1");
    EXPECT_EQ(projects.back().at("name"), "P" + std::to_string(projects.size() - 1)) << "the first are kept";
    const std::string name = projects[0].at("name").get<std::string>();
    const std::size_t shown = name.find_first_not_of('n');
    EXPECT_EQ(name.substr(shown), "\n\n[cut to fit: shows " + std::to_string(shown) + " of its 3000000 characters]");
}

TEST(AgentListingTest, NamesAndTitlesThatHoldACredentialAreWithheld) {
    const std::string key = "sk-ant-api03-" + std::string(40, 'a');
    FakeRoads roads;
    Project& project = roads.addProject("Keys " + key);
    roads.addFolder(project, key);
    project.sources.push_back({UUID::random(), FolderSource{"/srv/" + key, 0}, "", 0, std::nullopt});
    roads.summaries = {summaryOf(1, "Notes with " + key)};
    roads.file(project, roads.summaries[0]);
    const std::string listed = AgentLibrary::listing(roads.library, roads.summaries);
    EXPECT_EQ(listed.find("sk-ant"), std::string::npos) << listed;
    const std::string withheld(AgentLibrary::withheld);
    EXPECT_EQ(json::parse(listed)["projects"][0],
              json::parse(R"({"documents":[{"id":")" + idOf(1) + R"(","title":")" + withheld +
                          R"(","type":"article"}],"folders":[{"documents":[],"folders":[],"name":")" + withheld +
                          R"("}],"linked_folders":[")" + withheld + R"("],"name":")" + withheld + R"("})"));
}

TEST(AgentListingTest, FolderPathsAreWalkedIgnoringCaseAndDiacriticsOverWholeNames) {
    FakeRoads roads;
    Project& project = roads.addProject("P");
    const UUID architecture = roads.addFolder(project, "Architecture");
    const UUID storage = roads.addFolder(project, "Storage", architecture);
    using Plan = AgentLibrary::FolderPlan;
    const std::vector<std::pair<std::vector<std::string>, Plan>> table = {
        {{"architecture", "STÓRAGE"}, Plan{storage, {}}},
        {{"Architecture", "Storage 2"}, Plan{architecture, {"Storage 2"}}},
        {{"Architecture", "Storage."}, Plan{architecture, {"Storage."}}},
        {{"Storage"}, Plan{std::nullopt, {"Storage"}}},
        {{}, Plan{}},
    };
    for (const auto& [path, plan] : table) EXPECT_EQ(AgentLibrary::folders(path, &project), plan) << path.size();
    EXPECT_EQ(AgentLibrary::folders({"Architecture"}, nullptr), (Plan{std::nullopt, {"Architecture"}}));
}

TEST(AgentListingTest, EnsureMakesOnlyWhatIsMissingAndKeepsWhatItMadeBeforeAFailure) {
    struct Row {
        std::vector<std::string> path;
        std::optional<int> failingFolder;
        std::vector<std::string> calls;
        std::string outcome;  // the location of the folder, or what was thrown
        std::vector<std::string> foldersAfter;
    };
    const std::vector<Row> table = {
        {{}, {}, {}, "Work", {"Docs"}},
        {{"DOCS"}, {}, {"projects"}, "Work / Docs", {"Docs"}},
        {{"docs", "New", "Deeper"}, {}, {"projects", "makeFolder New", "makeFolder Deeper"}, "Work / Docs / New / Deeper",
         {"Docs", "New", "Deeper"}},
        {{"a", "b", "c", "d"}, {}, {}, "Folders nest at most 3 levels.", {"Docs"}},
        {{"One", "Two", "Three"}, 2, {"projects", "makeFolder One", "makeFolder Two"}, "disk full", {"Docs", "One"}},
    };
    for (const Row& row : table) {
        FakeRoads roads;
        Project& work = roads.addProject("Work");
        roads.addFolder(work, "Docs");
        roads.failingFolder = row.failingFolder;
        std::string outcome;
        try {
            const std::optional<UUID> made = AgentLibrary::ensure(row.path, work.id, roads);
            EXPECT_EQ(roads.calls, row.calls) << row.path.size();
            outcome = AgentLibrary::location(made, roads.library[0].id, roads);
        } catch (const std::exception& error) {
            EXPECT_EQ(roads.calls, row.calls) << row.path.size();
            outcome = error.what();
        }
        EXPECT_EQ(outcome, row.outcome);
        std::vector<std::string> names;
        for (const ProjectFolder& folder : roads.library[0].folders) names.push_back(folder.name);
        EXPECT_EQ(names, row.foldersAfter) << row.outcome;
    }
}

TEST(AgentListingTest, LocationOfAProjectThatIsGoneIsEmpty) {
    FakeRoads roads;
    EXPECT_EQ(AgentLibrary::location(std::nullopt, numberedID(5), roads), "");
    Project& project = roads.addProject("Work");
    EXPECT_EQ(AgentLibrary::location(numberedID(5), project.id, roads), "Work");  // a folder it lacks
}

}  // namespace
}  // namespace nivlet::agent_listing_test
