/*
 * Runs the store's project operations against a SQLite library that each test builds for itself,
 * then reads the result back through the listed projects or straight from the tables. A test
 * usually creates projects, saves documents into them, turns some into pages, and then moves or
 * deletes something. The checks follow three things that must stay in step: where a document is
 * filed, which page it hangs under, and which project its highlights belong to. Page rows keep
 * their ids through moves and project deletions, so an id taken early can be compared later. Where
 * an operation must change nothing, a text dump of the tables is compared before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "library/ProjectLibrary.h"

namespace nivlet::project_store_test {
namespace {

using Case = ProjectError::Case;
using test::expectRefused;

struct ProjectStoreTest : test::ProjectLibrary {};

TEST_F(ProjectStoreTest, MakesListsAndRenamesProjects) {
    EXPECT_TRUE(store.projects().empty());
    // The name is trimmed to nothing, so creation falls back to "Untitled"; renaming to a blank
    // name, further down, keeps the old name instead.
    const Project blank = store.createProject(" \n ", 4, now);
    // Made second but dated 10 earlier, so it has to list first. The negative dot is stored as
    // given.
    const Project notes = store.createProject("  Notes\t", -2, now - 10);
    // The same name as the project above once that is trimmed, since names need not be unique. It
    // shares its date with the blank project, so only the id can order those two.
    const Project twin = store.createProject("Notes", 0, now);
    EXPECT_EQ(blank.name, "Untitled");
    EXPECT_EQ(notes.name, "Notes");
    EXPECT_EQ(notes, (Project{notes.id, "Notes", -2, now - 10, {}, {}, {}}));

    std::vector<Project> projects = store.projects();
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_EQ(projects[0], notes);  // by date made, then id
    // The two ids are made by the store, so the expected order is worked out here from their text
    // form.
    const bool blankFirst = blank.id.string() < twin.id.string();
    EXPECT_EQ(projects[1].id, blankFirst ? blank.id : twin.id);
    EXPECT_EQ(projects[1].dot, blankFirst ? 4 : 0);

    store.renameProject(notes.id, " \n");
    // Renaming an unknown project is silently ignored, whereas moving a document to one is refused
    // with an error.
    store.renameProject(UUID::random(), "Nothing");
    EXPECT_EQ(listed(notes.id).name, "Notes");
    store.renameProject(notes.id, " Field notes ");
    EXPECT_EQ(listed(notes.id).name, "Field notes");
}

TEST_F(ProjectStoreTest, ListsDocumentsPagesAndLinkedFoldersInTheirOrder) {
    const Project project = store.createProject("P", 0, now);
    const UUID loose = document("Loose", project.id), paper = document("Paper", project.id);
    const ProjectFolder shelf = store.createFolder("Shelf", project.id, std::nullopt, now);
    // A folder inside the project changes only where the document sits: it remains a document
    // source and does not become a page.
    store.moveDocument(paper, project.id, shelf.id);
    const UUID pageDocument = document("Page", project.id);
    const ProjectPage page = store.addPage(pageDocument, project.id, std::nullopt, now + 5);
    // The date now - 1 is 799,999,999, far later than the 100 of the two saved documents, so the
    // linked folder comes last among the three sources.
    const ProjectSource linked = store.addFolder(FolderSource{"/home/r/code/", 40}, project.id, now - 1);

    const Project read = listed(project.id);
    EXPECT_EQ(read.folders, std::vector<ProjectFolder>{shelf});
    EXPECT_EQ(read.pages, std::vector<ProjectPage>{page});
    EXPECT_EQ(page.documentID, pageDocument);
    EXPECT_EQ(page.addedAt, 100);  // filed when saved; becoming a page keeps the date
    ASSERT_EQ(read.sources.size(), 3u);
    EXPECT_EQ(read.sources[2], linked);  // by date: the documents were filed when saved, at 100
    EXPECT_EQ(linked.title, "code");
    EXPECT_EQ(linked.folder(), (FolderSource{"/home/r/code/", 40}));
    // Three sources less the linked folder leaves the loose document and the paper.
    EXPECT_EQ(read.documentSources().size(), 2u);
    EXPECT_EQ(read.folder(paper), shelf.id);
    EXPECT_EQ(read.folder(loose), std::nullopt);
    // Counts the two documents and the page; neither the shelf nor the linked folder adds to it.
    EXPECT_EQ(read.count(), 3);
}

TEST_F(ProjectStoreTest, DeletingTheOnlyProjectMovesItsContentsToANewReadingProject) {
    const Project only = store.createProject("Only", 7, now - 100);
    const ProjectFolder shelf = store.createFolder("Shelf", only.id, std::nullopt, now);
    const UUID parent = document("Parent", only.id), child = document("Child", only.id), loose = document("Loose", only.id);
    const ProjectPage parentPage = store.addPage(parent, only.id, std::nullopt, now);
    store.moveDocument(parent, only.id, shelf.id);
    // Added after the parent went onto the shelf, so the child page takes the shelf as its folder
    // too and has to lose it when the project goes.
    store.addPage(child, only.id, parentPage.id, now);
    store.moveDocument(loose, only.id, shelf.id);
    store.addFolder(FolderSource{"/src", 1}, only.id, now);
    const UUID marked = highlight(child);

    // There is no target and no other project to fall back on, so the store has to make one to
    // hold the documents.
    store.deleteProject(only.id, std::nullopt);
    const auto projects = store.projects();
    ASSERT_EQ(projects.size(), 1u);
    const Project& reading = projects[0];
    EXPECT_EQ(reading.name, "Reading");
    EXPECT_EQ(reading.dot, 0);
    // Folders and linked folders end with their project; only the documents and their pages move
    // over.
    EXPECT_TRUE(reading.folders.empty());
    EXPECT_TRUE(reading.linkedFolders().empty());
    EXPECT_EQ(reading.count(), 3);
    // The shelf no longer exists, so a page still naming it would point at nothing. The stored
    // field is read for parent and child alike.
    for (const auto& page : reading.pages) EXPECT_EQ(page.folderID, std::nullopt);
    // The old page id still answers, which shows that the rows were moved and not made anew.
    EXPECT_EQ(reading.parentRow(child), parentPage.id);  // still under its parent
    EXPECT_EQ(reading.folder(loose), std::nullopt);
    EXPECT_EQ(projectOf(marked), reading.id);
}

TEST_F(ProjectStoreTest, DeletingAProjectWithOrWithoutATarget) {
    // The earlier date makes this the oldest project, the one that takes the documents when no
    // usable target is given.
    const Project keep = store.createProject("Keep", 0, now - 100);
    const Project gone = store.createProject("Gone", 0, now);
    const UUID paper = document("Paper", gone.id);
    const UUID marked = highlight(paper);

    // Itself as the target is no target: the documents go to the oldest other project.
    store.deleteProject(gone.id, gone.id);
    EXPECT_EQ(store.projects().size(), 1u);
    EXPECT_TRUE(listed(keep.id).contains(paper));
    EXPECT_EQ(projectOf(marked), keep.id);

    // An empty project leaves its highlights without a project unless given a target.
    const Project empty = store.createProject("Empty", 0, now);
    // This highlight belongs to no document, so its project is the one passed in and no document's
    // move can carry it along.
    const UUID loneHighlight = highlight(std::nullopt, empty.id);
    EXPECT_EQ(projectOf(loneHighlight), empty.id);
    store.deleteProject(empty.id, std::nullopt);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights WHERE project_key IS NULL AND id = ?",
                      {Value::text(loneHighlight.string())}),
              1);

    const Project other = store.createProject("Other", 0, now);
    const UUID otherHighlight = highlight(std::nullopt, other.id);
    // With a target named, even a highlight without a document follows, although the project has
    // no documents to move.
    store.deleteProject(other.id, keep.id);
    EXPECT_EQ(projectOf(otherHighlight), keep.id);

    const std::string before = snapshot();
    // An unknown project is ignored without an error, even when the target is valid.
    store.deleteProject(UUID::random(), keep.id);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectStoreTest, MovingADocumentTakesItsChildPagesAndHighlightsAlong) {
    const Project home = store.createProject("Home", 0, now - 10);
    const Project away = store.createProject("Away", 0, now);
    const ProjectFolder homeShelf = store.createFolder("Shelf", home.id, std::nullopt, now);
    const ProjectFolder awayShelf = store.createFolder("Shelf", away.id, std::nullopt, now);
    const UUID parent = document("Parent", home.id), child = document("Child", home.id);
    const ProjectPage parentPage = store.addPage(parent, home.id, std::nullopt, now);
    const ProjectPage childPage = store.addPage(child, home.id, parentPage.id, now);
    // No project is passed for these, so the store files each one by its document's project.
    const UUID parentMark = highlight(parent), childMark = highlight(child);

    // A child page moved within its own project becomes a top-level page there.
    store.moveDocument(child, home.id, homeShelf.id);
    Project read = listed(home.id);
    // For a top-level page parentRow gives the page's own id, so this shows that the child no
    // longer hangs under the parent.
    EXPECT_EQ(read.parentRow(child), childPage.id);
    EXPECT_EQ(read.folder(child), homeShelf.id);
    // Puts the child back under its parent, so that the next move has a child page to take along.
    store.movePage(childPage.id, parentPage.id);

    // The parent moved to another project takes its child along into the same folder.
    store.moveDocument(parent, away.id, awayShelf.id);
    read = listed(away.id);
    EXPECT_TRUE(read.contains(parent));
    EXPECT_TRUE(read.contains(child));
    EXPECT_EQ(read.parentRow(child), parentPage.id);
    // Reads the stored field of both pages. Project::folder answers for a child with its parent's
    // folder, so it would hide a stale value in the child's row.
    for (const auto& page : read.pages) EXPECT_EQ(page.folderID, awayShelf.id);
    EXPECT_EQ(listed(home.id).count(), 0);
    EXPECT_EQ(projectOf(parentMark), away.id);
    EXPECT_EQ(projectOf(childMark), away.id);

    // A document filed nowhere (an older library's leftover) is filed by the move.
    const UUID unfiled = document("Unfiled", home.id);
    const UUID unfiledMark = highlight(unfiled);
    // Only the filing row is deleted, directly in SQL. The document itself remains, so the move
    // finds it but has no filing row to update and must insert one.
    run("DELETE FROM project_documents WHERE document_key = (SELECT key FROM documents WHERE id = ?)",
        {Value::text(unfiled.string())});
    store.moveDocument(unfiled, away.id, awayShelf.id);
    EXPECT_EQ(listed(away.id).folder(unfiled), awayShelf.id);
    EXPECT_EQ(projectOf(unfiledMark), away.id);

    // Refused, in the order the checks run, with nothing changed.
    const std::string before = snapshot();
    expectRefused([&] { store.moveDocument(parent, UUID::random(), std::nullopt); }, Case::noProject);
    // Both the document and the folder are unknown here, and the document is the one reported, so
    // it is checked before the folder.
    expectRefused([&] { store.moveDocument(UUID::random(), home.id, UUID::random()); }, Case::noDocument);
    // The folder exists but belongs to the other project, which counts the same as no folder at
    // all.
    expectRefused([&] { store.moveDocument(parent, home.id, awayShelf.id); }, Case::noFolder);
    expectRefused([&] { store.moveDocument(parent, home.id, UUID::random()); }, Case::noFolder);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectStoreTest, AFailedMoveLeavesEverythingAsItWas) {
    const Project home = store.createProject("Home", 0, now - 10);
    const Project away = store.createProject("Away", 0, now);
    const UUID paper = document("Paper", home.id);
    // The trigger below fires per updated row, so without a highlight on the paper the move would
    // go through.
    highlight(paper);
    // Makes the highlight update fail in the middle of the move. A temporary trigger exists only
    // on the connection that created it, so this relies on the store running the move on the
    // connection that withDatabase hands out.
    run("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON highlights BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string before = snapshot();
    // The failure comes from SQLite, so it arrives as a LibraryStoreError and not as a
    // ProjectError. The equal snapshots then show that the document's filing was undone together
    // with the highlight's.
    EXPECT_THROW(store.moveDocument(paper, away.id, std::nullopt), LibraryStoreError);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ProjectStoreTest, FilingPages) {
    const Project home = store.createProject("Home", 0, now - 10);
    const Project away = store.createProject("Away", 0, now);
    const ProjectFolder shelf = store.createFolder("Shelf", home.id, std::nullopt, now);
    const UUID a = document("A", home.id), b = document("B", home.id), c = document("C", home.id),
               loose = document("Loose", home.id), elsewhere = document("Elsewhere", away.id);
    const ProjectPage pa = store.addPage(a, home.id, std::nullopt, now);
    store.moveDocument(a, home.id, shelf.id);
    // The call takes no folder: a page added under a parent gets the parent's, here the shelf.
    const ProjectPage pb = store.addPage(b, home.id, pa.id, now);
    EXPECT_EQ(pb.parentID, pa.id);
    EXPECT_EQ(pb.folderID, shelf.id);  // in its parent's folder

    // Already a page here: returned unchanged, yet the parent is checked first.
    const ProjectPage again = store.addPage(b, home.id, std::nullopt, now + 50);
    EXPECT_EQ(again, pb);
    // B already hangs under A, so C below it would be a second level of nesting.
    expectRefused([&] { store.addPage(c, home.id, pb.id, now); }, Case::nestsTooDeep);
    expectRefused([&] { store.addPage(b, home.id, pb.id, now); }, Case::nestsTooDeep);

    const ProjectPage pe = store.addPage(elsewhere, away.id, std::nullopt, now);
    // A parent page must belong to the project being filed into; one from another project is
    // reported as missing, like an unknown id.
    expectRefused([&] { store.addPage(c, home.id, pe.id, now); }, Case::noPage);
    expectRefused([&] { store.addPage(c, home.id, UUID::random(), now); }, Case::noPage);
    expectRefused([&] { store.addPage(c, UUID::random(), std::nullopt, now); }, Case::noProject);
    expectRefused([&] { store.addPage(UUID::random(), home.id, std::nullopt, now); }, Case::noDocument);

    // Moving pages.
    const ProjectPage pc = store.addPage(c, home.id, std::nullopt, now);
    // A page as its own parent is refused as a nesting error, since the page itself does exist.
    expectRefused([&] { store.movePage(pc.id, pc.id); }, Case::nestsTooDeep);
    expectRefused([&] { store.movePage(pa.id, pc.id); }, Case::nestsTooDeep);  // A has a child page
    expectRefused([&] { store.movePage(pc.id, pb.id); }, Case::nestsTooDeep);  // B is a child page
    expectRefused([&] { store.movePage(pc.id, pe.id); }, Case::noPage);        // another project's page
    const auto looseRow = listed(home.id).sources;
    // The loose document was never made a page, so its row has to be looked up among the sources.
    const auto looseSource = std::find_if(looseRow.begin(), looseRow.end(),
                                          [&](const ProjectSource& s) { return s.documentID() == loose; });
    ASSERT_NE(looseSource, looseRow.end());
    // movePage accepts page rows only; the id of a plain document's row counts as no page, even
    // for a move to the top level.
    expectRefused([&] { store.movePage(looseSource->id, std::nullopt); }, Case::noPage);
    // C had no folder of its own, so the shelf found on the next line comes from its new parent.
    store.movePage(pc.id, pa.id);
    EXPECT_EQ(listed(home.id).folder(c), shelf.id);
    store.movePage(pb.id, std::nullopt);  // top level, and it keeps its folder
    const Project read = listed(home.id);
    EXPECT_EQ(read.parentRow(b), pb.id);
    EXPECT_EQ(read.folder(b), shelf.id);
}

TEST_F(ProjectStoreTest, APageFiledElsewhereTakesItsChildPagesAlong) {
    const Project home = store.createProject("Home", 0, now - 10);
    const Project away = store.createProject("Away", 0, now);
    const UUID parent = document("Parent", home.id), child = document("Child", home.id),
               target = document("Target", away.id);
    const ProjectPage parentPage = store.addPage(parent, home.id, std::nullopt, now);
    store.addPage(child, home.id, parentPage.id, now);
    const UUID childMark = highlight(child);
    const ProjectPage targetPage = store.addPage(target, away.id, std::nullopt, now);

    // Under a parent its children would hang two levels deep: refused, nothing changed.
    const std::string before = snapshot();
    // The target page is valid and top-level; the child that the parent brings along is what makes
    // this too deep.
    expectRefused([&] { store.addPage(parent, away.id, targetPage.id, now); }, Case::nestsTooDeep);
    EXPECT_EQ(snapshot(), before);

    // At the top level of another project its children come along, with their highlights.
    store.addPage(parent, away.id, std::nullopt, now);
    // Only the parent was named in the call, so a child found here must have come along with it.
    const Project read = listed(away.id);
    // Filing the page elsewhere keeps its id, so the child's link to its parent still holds.
    EXPECT_EQ(read.parentRow(child), parentPage.id);
    EXPECT_EQ(listed(home.id).count(), 0);
    EXPECT_EQ(projectOf(childMark), away.id);
}

TEST_F(ProjectStoreTest, DeletingAParentPageFromTheLibraryLeavesItsChildrenOnTop) {
    const Project home = store.createProject("Home", 0, now);
    const ProjectFolder shelf = store.createFolder("Shelf", home.id, std::nullopt, now);
    const UUID parent = document("Parent", home.id), child = document("Child", home.id);
    const ProjectPage parentPage = store.addPage(parent, home.id, std::nullopt, now);
    store.moveDocument(parent, home.id, shelf.id);
    const ProjectPage childPage = store.addPage(child, home.id, parentPage.id, now);
    // The parent's page row goes with its document, so the child's link has to be cleared or it
    // would name a missing page.
    store.deleteDocument(parent);
    const Project read = listed(home.id);
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(read.pages[0].id, childPage.id);
    EXPECT_EQ(read.pages[0].parentID, std::nullopt);
    // With no parent left to take a folder from, the child must hold the shelf in its own row.
    EXPECT_EQ(read.folder(child), shelf.id);
}

}  // namespace
}  // namespace nivlet::project_store_test
