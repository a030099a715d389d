#include <gtest/gtest.h>

#include "library/ProjectLibrary.h"

namespace nivlet::project_folder_store_test {
namespace {

using Case = ProjectError::Case;
using test::expectRefused;

struct ProjectFolderStoreTest : test::ProjectLibrary {
    Project home = store.createProject("Home", 0, now - 10);
    Project away = store.createProject("Away", 0, now);

    ProjectFolder make(const std::string& name, const std::optional<UUID>& parent, const Project& in) {
        return store.createFolder(name, in.id, parent, now);
    }
};

TEST_F(ProjectFolderStoreTest, MakingFoldersWithinTheNestingLimit) {
    const ProjectFolder top = make(" \n", std::nullopt, home);
    EXPECT_EQ(top.name, "Untitled folder");
    const ProjectFolder middle = make(" Middle ", top.id, home);
    EXPECT_EQ(middle, (ProjectFolder{middle.id, "Middle", top.id, now}));
    const ProjectFolder deepest = make("Deepest", middle.id, home);
    EXPECT_EQ(listed(home.id).depth(deepest.id), 3);

    const std::string before = snapshot();
    expectRefused([&] { make("Too deep", deepest.id, home); }, Case::foldersTooDeep);
    expectRefused([&] { make("Elsewhere", top.id, away); }, Case::noFolder);
    expectRefused([&] { make("Nowhere", UUID::random(), home); }, Case::noFolder);
    expectRefused([&] { store.createFolder("Lost", UUID::random(), std::nullopt, now); }, Case::noProject);
    EXPECT_EQ(snapshot(), before);

    store.renameFolder(middle.id, "\t ");
    store.renameFolder(UUID::random(), "Nothing");
    EXPECT_EQ(listed(home.id).path(deepest.id), "Untitled folder / Middle / Deepest");
    store.renameFolder(middle.id, " Centre ");
    EXPECT_EQ(listed(home.id).path(deepest.id), "Untitled folder / Centre / Deepest");
}

TEST_F(ProjectFolderStoreTest, MovingFoldersWithinTheNestingLimit) {
    const ProjectFolder a = make("A", std::nullopt, home), aChild = make("A1", a.id, home);
    const ProjectFolder b = make("B", std::nullopt, home), bChild = make("B1", b.id, home);

    const std::string before = snapshot();
    expectRefused([&] { store.moveFolder(a.id, home.id, bChild.id); }, Case::foldersTooDeep);  // 2 + 2 levels
    expectRefused([&] { store.moveFolder(a.id, home.id, a.id); }, Case::foldersTooDeep);
    expectRefused([&] { store.moveFolder(a.id, home.id, aChild.id); }, Case::foldersTooDeep);
    expectRefused([&] { store.moveFolder(a.id, away.id, b.id); }, Case::noFolder);  // B is not in the target
    expectRefused([&] { store.moveFolder(UUID::random(), home.id, std::nullopt); }, Case::noFolder);
    expectRefused([&] { store.moveFolder(a.id, UUID::random(), std::nullopt); }, Case::noProject);
    EXPECT_EQ(snapshot(), before);

    store.moveFolder(a.id, home.id, b.id);  // 1 + 2 levels
    Project read = listed(home.id);
    EXPECT_EQ(read.path(aChild.id), "B / A / A1");
    EXPECT_EQ(read.height(b.id), 3);

    store.moveFolder(a.id, home.id, std::nullopt);
    read = listed(home.id);
    EXPECT_EQ(read.depth(aChild.id), 2);
    EXPECT_EQ(read.folders.size(), 4u);
    EXPECT_EQ(integer("SELECT count(DISTINCT project_key) FROM project_folders"), 1);
}

TEST_F(ProjectFolderStoreTest, AFolderMovesToAnotherProjectWithEverythingInIt) {
    const ProjectFolder a = make("A", std::nullopt, home), sub = make("Sub", a.id, home);
    const ProjectFolder other = make("Other", std::nullopt, home);
    const UUID inA = document("In A", home.id), inSub = document("In Sub", home.id), stays = document("Stays", home.id);
    store.moveDocument(inA, home.id, a.id);
    store.moveDocument(inSub, home.id, sub.id);
    // A page in A whose child page sits in another folder, and a page outside whose child
    // sits in Sub (older libraries filed child pages that way).
    const UUID parentIn = document("Parent in", home.id), childOut = document("Child out", home.id);
    const UUID parentOut = document("Parent out", home.id), childIn = document("Child in", home.id);
    const ProjectPage pIn = store.addPage(parentIn, home.id, std::nullopt, now);
    store.moveDocument(parentIn, home.id, a.id);
    const ProjectPage cOut = store.addPage(childOut, home.id, pIn.id, now);
    run("UPDATE project_documents SET folder_id = ? WHERE id = ?", {Value::text(other.id.string()), Value::text(cOut.id.string())});
    const ProjectPage pOut = store.addPage(parentOut, home.id, std::nullopt, now);
    const ProjectPage cIn = store.addPage(childIn, home.id, pOut.id, now);
    run("UPDATE project_documents SET folder_id = ? WHERE id = ?", {Value::text(sub.id.string()), Value::text(cIn.id.string())});
    const UUID markA = highlight(inA), markSub = highlight(inSub), markStays = highlight(stays),
               markChildOut = highlight(childOut), markChildIn = highlight(childIn);

    store.moveFolder(a.id, away.id, std::nullopt);
    const Project there = listed(away.id), here = listed(home.id);
    EXPECT_EQ(there.children(std::nullopt), std::vector<ProjectFolder>{a});
    EXPECT_EQ(there.path(sub.id), "A / Sub");
    EXPECT_EQ(there.folder(inA), a.id);  // documents keep their folders
    EXPECT_EQ(there.folder(inSub), sub.id);
    EXPECT_TRUE(there.contains(parentIn));
    EXPECT_EQ(projectOf(markA), away.id);
    EXPECT_EQ(projectOf(markSub), away.id);
    EXPECT_EQ(projectOf(markStays), home.id);

    // Child pages stay with their parents, in their parents' folders, highlights and all.
    EXPECT_TRUE(there.contains(childOut));
    EXPECT_EQ(there.parentRow(childOut), pIn.id);
    EXPECT_EQ(projectOf(markChildOut), away.id);
    EXPECT_TRUE(here.contains(childIn));
    EXPECT_EQ(here.parentRow(childIn), pOut.id);
    EXPECT_EQ(projectOf(markChildIn), home.id);
    EXPECT_EQ(integer("SELECT count(*) FROM project_documents c JOIN project_documents p ON p.id = c.parent_id "
                      "WHERE c.project_key != p.project_key OR c.folder_id IS NOT p.folder_id"),
              0);
    EXPECT_EQ(here.folders, std::vector<ProjectFolder>{other});
}

TEST_F(ProjectFolderStoreTest, DeletingAFolderKeepsWhatItHeldOneLevelUp) {
    const ProjectFolder top = make("Top", std::nullopt, home), middle = make("Middle", top.id, home),
                        bottom = make("Bottom", middle.id, home);
    const UUID inMiddle = document("In middle", home.id), inTop = document("In top", home.id);
    store.moveDocument(inMiddle, home.id, middle.id);
    store.moveDocument(inTop, home.id, top.id);

    store.deleteFolder(middle.id);
    Project read = listed(home.id);
    EXPECT_EQ(read.path(bottom.id), "Top / Bottom");
    EXPECT_EQ(read.folder(inMiddle), top.id);
    store.deleteFolder(top.id);
    read = listed(home.id);
    EXPECT_EQ(read.depth(bottom.id), 1);
    EXPECT_EQ(read.folder(inTop), std::nullopt);
    EXPECT_EQ(read.count(), 2);

    const std::string before = snapshot();
    store.deleteFolder(UUID::random());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectFolderStoreTest, LinkedFolders) {
    const ProjectSource code = store.addFolder(FolderSource{"/home/r/code", 12}, home.id, now);
    EXPECT_EQ(code, (ProjectSource{code.id, FolderSource{"/home/r/code", 12}, "code", now, std::nullopt}));
    EXPECT_EQ(store.addFolder(FolderSource{"/home/r/code", 99}, home.id, now + 1), code);  // as stored
    const ProjectSource slash = store.addFolder(FolderSource{"/home/r/code/", 1}, home.id, now + 2);
    EXPECT_NE(slash.id, code.id);
    const ProjectSource elsewhere = store.addFolder(FolderSource{"/home/r/code", 12}, away.id, now);
    EXPECT_NE(elsewhere.id, code.id);
    EXPECT_EQ(integer("SELECT count(*) FROM project_sources"), 3);
    expectRefused([&] { store.addFolder(FolderSource{"/x", 0}, UUID::random(), now); }, Case::noProject);

    store.updateFolder(code.id, FolderSource{"/home/r/moved/", 20});
    EXPECT_EQ(listed(home.id).linkedFolders()[0],
              (ProjectSource{code.id, FolderSource{"/home/r/moved/", 20}, "moved", now, std::nullopt}));

    const UUID paper = document("Paper", home.id);
    const std::string before = snapshot();
    store.removeSource(listed(home.id).sources[0].id);  // the document's filing row: not removable here
    EXPECT_EQ(listed(home.id).count(), 1);
    EXPECT_EQ(snapshot(), before);
    store.removeSource(code.id);
    EXPECT_EQ(listed(home.id).linkedFolders(), std::vector<ProjectSource>{slash});

    // Highlights made in a folder that moved on disk follow its exact path, in every project.
    run("UPDATE highlights SET folder_path = NULL");
    const UUID inHome = highlight(paper), inAway = highlight(std::nullopt, away.id), other = highlight(std::nullopt);
    run("UPDATE highlights SET folder_path = '/old' WHERE id IN (?, ?)", {Value::text(inHome.string()), Value::text(inAway.string())});
    run("UPDATE highlights SET folder_path = '/old/' WHERE id = ?", {Value::text(other.string())});
    store.repointFolderHighlights("/old", "/new");
    EXPECT_EQ(store.highlight(inHome)->folderPath, "/new");
    EXPECT_EQ(store.highlight(inAway)->folderPath, "/new");
    EXPECT_EQ(store.highlight(other)->folderPath, "/old/");
}

TEST_F(ProjectFolderStoreTest, ALoopOfParentsInTheDatabaseIsReportedNotFollowed) {
    // Damaged data: A in B in A, and C in itself.
    const ProjectFolder a = make("A", std::nullopt, home), b = make("B", a.id, home), c = make("C", std::nullopt, home);
    const ProjectFolder d = make("D", std::nullopt, home);
    run("UPDATE project_folders SET parent_id = ? WHERE id = ?", {Value::text(b.id.string()), Value::text(a.id.string())});
    run("UPDATE project_folders SET parent_id = ? WHERE id = ?", {Value::text(c.id.string()), Value::text(c.id.string())});

    store.withDatabase([&](LibraryDatabase& database) {
        EXPECT_EQ(database.folderDepth(a.id), LibraryDatabase::chainGuard);
        EXPECT_EQ(database.folderDepth(c.id), LibraryDatabase::chainGuard);
        EXPECT_EQ(database.folderHeight(a.id), 2);
        EXPECT_EQ(database.folderHeight(c.id), 1);
        EXPECT_EQ(database.folderSubtree(a.id), (std::unordered_set<std::string>{a.id.string(), b.id.string()}));
    });
    const Project read = listed(home.id);  // the listing and its questions all end
    EXPECT_GT(read.depth(a.id), ProjectFolder::deepest);
    EXPECT_EQ(read.height(a.id), 2);

    const std::string before = snapshot();
    expectRefused([&] { make("Inside", b.id, home); }, Case::foldersTooDeep);
    expectRefused([&] { store.moveFolder(d.id, home.id, c.id); }, Case::foldersTooDeep);
    EXPECT_EQ(snapshot(), before);

    // Moving a folder of the loop to the top level mends it.
    store.moveFolder(a.id, home.id, std::nullopt);
    EXPECT_EQ(listed(home.id).path(b.id), "A / B");
}

TEST_F(ProjectFolderStoreTest, ALongChainOfDamagedFoldersIsMeasuredToALimit) {
    std::string parent;
    for (int i = 0; i < 200; ++i) {
        const std::string id = UUID::random().string();
        run("INSERT INTO project_folders (id, project_key, parent_id, name, created_at) "
            "VALUES (?, (SELECT key FROM projects WHERE id = ?), ?, 'f', 0)",
            {Value::text(id), Value::text(home.id.string()), parent.empty() ? Value::null() : Value::text(parent)});
        parent = id;
    }
    const UUID top = listed(home.id).children(std::nullopt).at(0).id;
    store.withDatabase([&](LibraryDatabase& database) {
        EXPECT_EQ(database.folderHeight(top), LibraryDatabase::chainGuard);
        EXPECT_EQ(database.folderDepth(*UUID::parse(parent)), LibraryDatabase::chainGuard);
    });
    expectRefused([&] { store.moveFolder(top, away.id, std::nullopt); }, Case::foldersTooDeep);
    EXPECT_EQ(listed(home.id).height(top), 200);
}

}  // namespace
}  // namespace nivlet::project_folder_store_test
