/*
 * Checks what a Project works out from its own lists of folders, pages and sources, with no store
 * behind it. Each test fills those lists by hand, which allows shapes such as loops of parents and
 * pages whose parent is absent. Small numbers stand in for ids, so an expected result can name a
 * folder directly. The walks over folders must end and give a defined answer for unknown ids and
 * damaged data as well as for a proper tree.
 */
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <string>
#include <vector>

#include "library/Project.h"

namespace nivlet::project_test {
namespace {

// Spreads the number over the last two bytes, so ids stay distinct up to 65,535: 300 becomes 1 and
// 44. The long chain below needs more than one byte.
UUID id(int n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(n);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    return UUID(bytes);
}

// The number is also the folder's date, so a lower number means an older folder.
ProjectFolder folder(int n, std::string name, std::optional<UUID> parent = std::nullopt) {
    return ProjectFolder{id(n), std::move(name), parent, static_cast<Date>(n)};
}

std::vector<std::string> names(const std::vector<ProjectFolder>& folders) {
    std::vector<std::string> out;
    for (const auto& f : folders) out.push_back(f.name);
    return out;
}

TEST(ProjectTest, ChildrenComeInTheReadersOrderOfNames) {
    Project project;
    // Folders 4 and 6 share a name at the top level. Folder 5 has that name too but sits inside
    // folder 1, so it must not show up among them.
    project.folders = {folder(1, "Notes 10"), folder(2, "notes 9"),     folder(3, "Archive"), folder(4, "Same"),
                       folder(5, "Same", id(1)), folder(6, "Same"), folder(7, "Zebra", id(1)), folder(8, "Äpfel")};
    // Letter case is ignored and digits compare by value, so 9 comes before 10; a plain byte
    // comparison would put "Notes 10" first. The place of Ä assumes a default locale that sorts it
    // with A.
    EXPECT_EQ(names(project.children(std::nullopt)),
              (std::vector<std::string>{"Äpfel", "Archive", "notes 9", "Notes 10", "Same", "Same"}));
    // Equal names keep the order they were made in.
    const auto top = project.children(std::nullopt);
    EXPECT_EQ(top[4].id, id(4));
    EXPECT_EQ(top[5].id, id(6));
    EXPECT_EQ(names(project.children(id(1))), (std::vector<std::string>{"Same", "Zebra"}));
    EXPECT_TRUE(project.children(id(99)).empty());
    EXPECT_TRUE(Project{}.children(std::nullopt).empty());

    // The reader's locale decides: Swedish puts Ä after Z.
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("sv_SE"), status);
    // The same project was sorted under the earlier locale above, so the order has to be worked
    // out from the default locale at each call and not kept.
    const auto swedish = names(project.children(std::nullopt));
    // The default locale belongs to the whole process, so it is put back before later tests can
    // sort by it.
    icu::Locale::setDefault(before, status);
    EXPECT_EQ(swedish, (std::vector<std::string>{"Archive", "notes 9", "Notes 10", "Same", "Same", "Äpfel"}));
}

TEST(ProjectTest, PathsDepthsHeightsAndSubtrees) {
    Project project;
    // R holds A and S, A holds B, and Alone stands apart at the top level.
    project.folders = {folder(1, "R"), folder(2, "A", id(1)), folder(3, "B", id(2)), folder(4, "S", id(1)),
                       folder(5, "Alone")};
    EXPECT_EQ(project.path(id(3)), "R / A / B");
    EXPECT_EQ(project.path(id(5)), "Alone");
    EXPECT_EQ(project.path(id(99)), "");
    // Depth counts the folder itself and its parents: B, A and R make 3. An unknown folder has
    // depth 0.
    EXPECT_EQ(project.depth(id(3)), 3);
    EXPECT_EQ(project.depth(id(1)), 1);
    EXPECT_EQ(project.depth(id(99)), 0);
    // Height counts levels downward from the folder itself: R, A and B make 3. A folder without
    // children has height 1, and so does an unknown one.
    EXPECT_EQ(project.height(id(1)), 3);
    EXPECT_EQ(project.height(id(4)), 1);
    EXPECT_EQ(project.height(id(99)), 1);
    EXPECT_EQ(project.subtree(id(1)), (std::unordered_set<UUID>{id(1), id(2), id(3), id(4)}));
    // The starting id is part of the result even when no folder has it.
    EXPECT_EQ(project.subtree(id(99)), std::unordered_set<UUID>{id(99)});

    Project empty;
    EXPECT_EQ(empty.depth(id(1)), 0);
    EXPECT_EQ(empty.height(id(1)), 1);
    EXPECT_EQ(empty.path(id(1)), "");
}

TEST(ProjectTest, FoldersAtAPathAreEveryFolderWithThatPath) {
    Project project;
    project.folders = {folder(1, "R"), folder(2, "A", id(1)), folder(3, "B", id(2)), folder(4, "A", id(1)),
                       folder(5, "A")};
    EXPECT_EQ(project.foldersAt("R / A / B"), std::vector<UUID>{id(3)});
    // Two folders named A lie inside R, so the path is ambiguous and both come back, in list
    // order.
    EXPECT_EQ(project.foldersAt("R / A"), (std::vector<UUID>{id(2), id(4)}));
    EXPECT_EQ(project.foldersAt("A"), std::vector<UUID>{id(5)});
    // The whole path must match: B exists, but only below R and A.
    EXPECT_TRUE(project.foldersAt("B").empty());
    // An empty path matches no folder, although path() gives an empty text for an unknown id.
    EXPECT_TRUE(project.foldersAt("").empty());
    EXPECT_TRUE(Project{}.foldersAt("R").empty());
}

TEST(ProjectTest, ALoopOfParentsEndsEveryWalk) {
    // Damaged data: A in B in C in A, and D in itself; E hangs under the loop.
    Project project;
    project.folders = {folder(1, "A", id(3)), folder(2, "B", id(1)), folder(3, "C", id(2)), folder(4, "D", id(4)),
                       folder(5, "E", id(1))};
    // Going up from A leads to C, B and A again without reaching a top. With five folders the walk
    // is cut off at 6, a depth no proper tree of five could have.
    EXPECT_EQ(project.depth(id(1)), 6);  // stops one past the number of folders
    EXPECT_EQ(project.depth(id(4)), 6);
    EXPECT_EQ(project.height(id(1)), 3);  // A, then B and E, then C; A is not counted again
    EXPECT_EQ(project.height(id(4)), 1);
    // From B the walk reaches C, then A, then E, and stops on meeting B again. D is not connected
    // to them.
    EXPECT_EQ(project.subtree(id(2)), (std::unordered_set<UUID>{id(1), id(2), id(3), id(5)}));
    // Checks only that the walk ends with some text; which names it repeats is left open.
    EXPECT_FALSE(project.path(id(1)).empty());
    // Every folder here names a parent, so none counts as top-level.
    EXPECT_TRUE(project.children(std::nullopt).empty());
}

TEST(ProjectTest, HeightOfALongChainDoesNotRecurse) {
    Project project;
    constexpr int n = 20'000;
    project.folders.push_back(folder(0, "0"));
    // Each folder sits inside the one before it, giving 20,000 levels; a walk using one stack
    // frame per level could exhaust the stack.
    for (int i = 1; i < n; ++i) project.folders.push_back(folder(i, std::to_string(i), id(i - 1)));
    EXPECT_EQ(project.height(id(0)), n);
}

// A project with each kind of row: p1 with the child pages c1 and c2, p2 without children, o whose
// parent id belongs to no page, one loose document and one linked folder.
struct Pages {
    Project project;
    UUID p1 = id(11), c1 = id(12), p2 = id(13), c2 = id(14), o = id(15);
    // These are document ids, while the line above holds page ids. The exception is linked, which
    // is the id of the linked folder's own row.
    UUID d1 = id(21), dc1 = id(22), d2 = id(23), dc2 = id(24), dorphan = id(25), loose = id(26), linked = id(27);

    Pages() {
        project.folders = {folder(1, "F"), folder(2, "G")};
        // c1 is stored in folder 2 while its parent is in folder 1, so a lookup shows which of the
        // two it uses. c2 stands after p2 in the list, apart from its sibling.
        project.pages = {ProjectPage{p1, d1, std::nullopt, 1, id(1)}, ProjectPage{c1, dc1, p1, 2, id(2)},
                         ProjectPage{p2, d2, std::nullopt, 3, std::nullopt}, ProjectPage{c2, dc2, p1, 4, id(1)},
                         ProjectPage{o, dorphan, id(99), 5, std::nullopt}};
        project.sources = {ProjectSource{id(31), loose, "", 1, id(2)},
                           ProjectSource{linked, FolderSource{"/Volumes/data/app/", 12}, "app", 2, std::nullopt}};
    }
};

TEST(ProjectTest, PagesTreeMembershipAndPlaces) {
    const Pages pages;
    const Project& project = pages.project;
    std::vector<UUID> tree;
    for (const auto& page : project.tree()) tree.push_back(page.id);
    // Each top-level page is followed by its children, so c2 moves ahead of p2. The page with the
    // unknown parent has no place in the tree, yet contains() and count() below still include it.
    EXPECT_EQ(tree, (std::vector<UUID>{pages.p1, pages.c1, pages.c2, pages.p2}));
    EXPECT_TRUE(project.contains(pages.dorphan));
    EXPECT_EQ(project.count(), 6);  // five pages and one document; the linked folder does not count
    EXPECT_FALSE(project.contains(pages.linked));
    EXPECT_EQ(project.documentSources(), std::vector<UUID>{pages.loose});
    ASSERT_EQ(project.linkedFolders().size(), 1u);
    EXPECT_EQ(project.linkedFolders()[0].folder()->name(), "app");

    // Takes a document id and gives a page id: the parent's for a child page, the page's own at
    // the top level, and nothing for a document that is not a page.
    EXPECT_EQ(project.parentRow(pages.dc1), pages.p1);
    EXPECT_EQ(project.parentRow(pages.d2), pages.p2);
    EXPECT_EQ(project.parentRow(pages.loose), std::nullopt);
    EXPECT_EQ(project.folder(pages.dc1), id(1));  // its parent's folder, not its own
    EXPECT_EQ(project.folder(pages.d1), id(1));
    EXPECT_EQ(project.folder(pages.dorphan), std::nullopt);
    EXPECT_EQ(project.folder(pages.loose), id(2));
    EXPECT_EQ(project.folder(id(77)), std::nullopt);

    Project other = project;
    other.id = id(50);
    const std::vector<Project> both{project, other};
    // Both projects hold the document, and the first one wins. The result points into the vector
    // passed in, so it is valid only as long as that vector is.
    EXPECT_EQ(Project::home(pages.d1, both), &both[0]);
    EXPECT_EQ(Project::home(id(77), both), nullptr);
}

TEST(ProjectTest, FolderSourceNamesAndErrorSentences) {
    // Trailing slashes are dropped before the last part is taken; a path of slashes alone gives
    // "/", and an empty one stays empty.
    const std::vector<std::pair<std::string, std::string>> paths{
        {"/Volumes/data/app/", "app"}, {"/Volumes/data/app", "app"}, {"/", "/"}, {"//", "/"}, {"app", "app"}, {"", ""}};
    for (const auto& [path, name] : paths) EXPECT_EQ((FolderSource{path, 0}.name()), name) << path;

    using Case = ProjectError::Case;
    const std::vector<std::pair<Case, std::string>> sentences{
        {Case::noProject, "That project is gone"},  {Case::noDocument, "That document is gone"},
        {Case::noPage, "That page is gone"},        {Case::noFolder, "That folder is gone"},
        {Case::nestsTooDeep, "Pages nest one level"}, {Case::foldersTooDeep, "Folders nest 3 levels"}};
    for (const auto& [errorCase, sentence] : sentences) EXPECT_STREQ(ProjectError(errorCase).what(), sentence.c_str());
    // The character after the name is a Unicode em space, so trimming has to cover more than ASCII
    // whitespace.
    EXPECT_EQ(Project::trimmedName(" \n Notes\u2003\t"), "Notes");
    EXPECT_EQ(Project::trimmedName(" \n "), "");
}

}  // namespace
}  // namespace nivlet::project_test
