#include <gtest/gtest.h>

#include <filesystem>

#include "toolservers/PublishedPage.h"
#include "support/TempFolder.h"

namespace nivlet::published_page_place_test {
namespace {

namespace fs = std::filesystem;
using PublishedPage::Place;
using PublishedPage::Target;

Project project(std::string name, std::vector<std::string> linked = {}) {
    Project made;
    made.id = UUID::random();
    made.name = std::move(name);
    for (auto& path : linked)
        made.sources.push_back(ProjectSource{UUID::random(), FolderSource{std::move(path), 0}, "", 0, std::nullopt});
    return made;
}

// A home folder with code in it: "src/outer" holds "src/outer/inner", and "src/nivlet" has
// worktrees in its own dot folder; the home folder keeps worktrees of its own.
class PublishedPagePlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::canonical(temp_.path()).string() + "/home";
        for (const char* folder : {"src/outer/inner/core", "src/nivlet/.claude/worktrees/a1b2c3d4",
                                   "src/nivlet/t3-add-search", "elsewhere/nivlet", "elsewhere/other", "elsewhere/___",
                                   ".codex/worktrees/3f2a9c1e/nivlet/core", "src/punct/---"})
            fs::create_directories(home + "/" + folder);
        fs::create_directory_symlink(home + "/src/outer", home + "/outer-link");
    }

    std::string home;

private:
    test::TempFolder temp_;
};

TEST_F(PublishedPagePlaceTest, InfersTheProjectOfTheWorkingFolder) {
    const std::vector<Project> projects = {
        project("Outer", {home + "/outer-link"}),  // linked through a link: compared canonically
        project("Inner", {home + "/src/outer/inner/"}),
        project("Inner again", {home + "/src/outer/inner"}),
        project("Café Notes", {home + "/elsewhere/other"}),
        project("Linked by name", {home + "/elsewhere/nivlet"}),
        project("Underscores", {home + "/elsewhere/___"}),
    };
    const Project* const none = nullptr;
    const struct {
        std::optional<std::string> cwd;
        const Project* expected;
    } cases[] = {
        {home + "/src/outer", &projects[0]},
        {home + "/src/outer/README", &projects[0]},  // not there yet: kept as written
        {home + "/src/outer/inner/core", &projects[1]},  // the inner folder, first of equals
        {home + "/outer-link/inner", &projects[1]},
        {home + "/src/outerwear", none},  // not inside "outer"
        // A worktree of nivlet, which no project links: found by the linked folder's name.
        {home + "/src/nivlet/.claude/worktrees/a1b2c3d4", &projects[4]},
        {home + "/src/nivlet/t3-add-search", &projects[4]},
        {home + "/.codex/worktrees/3f2a9c1e/nivlet/core", &projects[4]},
        {home + "/src/punct/---", none},  // no letters or digits: matches no name
        {home, none},
        {home + "/", none},
        {"/", none},
        {std::nullopt, none},
        {"", none},
    };
    for (const auto& c : cases) {
        const Project* found = PublishedPage::inferredProject(c.cwd, projects, home);
        EXPECT_EQ(found, c.expected) << c.cwd.value_or("(none)") << " gave " << (found ? found->name : "nothing");
    }
}

TEST_F(PublishedPagePlaceTest, PrefersAProjectNamedLikeTheRepository) {
    const std::vector<Project> projects = {
        project("Linked by name", {home + "/elsewhere/nivlet"}),
        project("NIVLET"),
    };
    for (const char* cwd : {"/src/nivlet/.claude/worktrees/a1b2c3d4", "/.codex/worktrees/3f2a9c1e/nivlet/core"})
        EXPECT_EQ(PublishedPage::inferredProject(home + cwd, projects, home), &projects[1]) << cwd;
}

TEST_F(PublishedPagePlaceTest, PlacesThePage) {
    const std::vector<Project> projects = {
        project("!!!"),
        project("Café Notes", {home + "/src/outer"}),
        project("cafe notes"),
    };
    const auto request = [](std::optional<std::string> named, std::vector<std::string> folder) {
        PublishedPage::Request made;
        made.markdown = "# Page";
        made.project = std::move(named);
        made.folder = std::move(folder);
        return made;
    };
    const std::string inside = home + "/src/outer/inner";
    const struct {
        PublishedPage::Request request;
        std::optional<std::string> cwd;
        Place place;
    } cases[] = {
        {request("CAFE-notes", {"A", "B"}), std::nullopt, {Target::project(projects[1].id), {"A", "B"}}},
        {request("Cafe Notes", {}), inside, {Target::project(projects[1].id), {}}},
        {request("New One", {}), inside, {Target::newProject("New One"), {}}},
        {request("!!!", {"A"}), inside, {Target::newProject("!!!"), {"A"}}},
        {request(std::nullopt, {}), inside, {Target::project(projects[1].id), {"Untitled"}}},
        {request(std::nullopt, {"Drafts"}), inside, {Target::project(projects[1].id), {"Drafts"}}},
        {request(std::nullopt, {}), home, {Target::landing(), {"Untitled"}}},
        {request(std::nullopt, {}), std::nullopt, {Target::landing(), {"Untitled"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PublishedPage::place(c.request, c.cwd, projects, home), c.place)
            << c.request.project.value_or("(no project)") << " from " << c.cwd.value_or("(no cwd)");
}

}  // namespace
}  // namespace nivlet::published_page_place_test
