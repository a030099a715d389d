/*
 * Checks how a project's flat lists of folders, pages and sources become a nested tree, and how
 * that tree becomes the flat rows of a sidebar. One hand-built project feeds the first two tests:
 * its nodes are compared first, then the rows drawn from them under different sets of open
 * projects and folded folders. The last two cover a very deep folder chain and the width chosen
 * for a window.
 */
#include <gtest/gtest.h>

#include <vector>

#include "library/SidebarTree.h"

namespace nivlet::sidebar_tree_test {
namespace {

using Node = SidebarTree::Node;
using Row = SidebarTree::Row;

// Puts n in the last two bytes, high byte first, so numbers up to 65535 give distinct, repeatable
// ids: id(300) ends in 1, 44.
UUID id(int n) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(n);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    return UUID(bytes);
}

// Folders Top (with Sub, holding Deep) and Aside; pages P (with child C, filed in Aside) and an
// orphan; a document in Deep, a loose document and a linked folder.
Project sample() {
    Project project;
    project.id = id(100);
    project.folders = {ProjectFolder{id(1), "Top", std::nullopt, 1}, ProjectFolder{id(2), "Sub", id(1), 2},
                       ProjectFolder{id(3), "Deep", id(2), 3}, ProjectFolder{id(4), "Aside", std::nullopt, 4}};
    // The first id is the page entry's, the second its document's. Parents name page entries, so
    // id(10) puts document 21 under document 20, while id(99) matches no entry.
    project.pages = {ProjectPage{id(10), id(20), std::nullopt, 1, std::nullopt},
                     ProjectPage{id(11), id(21), id(10), 2, id(4)},
                     ProjectPage{id(12), id(22), id(99), 3, std::nullopt}};
    project.sources = {ProjectSource{id(13), id(23), "", 1, id(3)}, ProjectSource{id(14), id(24), "", 2, std::nullopt},
                       ProjectSource{id(15), FolderSource{"/src", 3}, "src", 3, std::nullopt}};
    return project;
}

TEST(SidebarTreeTest, NodesOfAProject) {
    const SidebarTree::Project tree(sample(), {id(50)});
    EXPECT_EQ(tree.id, id(100));
    // Aside precedes Top although it is listed later and numbered 4 against 1. The orphan's id(22)
    // and the linked folder are expected nowhere.
    const std::vector<Node> expected{
        Node::folder(id(4), {}),
        Node::folder(id(1), {Node::folder(id(2), {Node::folder(id(3), {Node::row(id(23))})})}),
        Node::row(id(50)),
        Node::row(id(20), {Node::row(id(21))}),  // the child page under its parent, not in Aside
        Node::row(id(24)),
    };
    EXPECT_EQ(tree.nodes, expected);
}

TEST(SidebarTreeTest, RowsWithDepthsFoldingAndVisits) {
    const SidebarTree::Project open(sample(), {});
    const SidebarTree::Project closed(id(200), {Node::row(id(20))});
    const UUID p = id(100);

    const SidebarTree tree({open, closed}, {p}, {});
    // id(200) is not in the open set, so only its project row appears; the four document rows of p
    // are the visits counted below.
    const std::vector<Row> expected{
        Row::project(p),          Row::folder(p, id(4), 1),     Row::folder(p, id(1), 1), Row::folder(p, id(2), 2),
        Row::folder(p, id(3), 3), Row::inProject(p, id(23), 4), Row::inProject(p, id(20), 1),
        Row::inProject(p, id(21), 2), Row::inProject(p, id(24), 1), Row::project(id(200))};
    EXPECT_EQ(tree.rows, expected);
    EXPECT_EQ(tree.visits().size(), 4u);
    EXPECT_EQ(tree.row(id(21)), Row::inProject(p, id(21), 2));
    EXPECT_EQ(tree.row(id(1)), std::nullopt);  // a folder is never a visit
    EXPECT_EQ(tree.row(p), std::nullopt);
    EXPECT_EQ(Row::project(p).projectID, p);
    EXPECT_FALSE(Row::folder(p, id(1), 1).isVisited());

    // Folding Top hides everything below it; folding Sub inside it changes nothing more; a
    // project or document id in the folded set does nothing.
    const SidebarTree folded({open, closed}, {p}, {id(1), id(2), p, id(20)});
    const std::vector<Row> shown{Row::project(p),          Row::folder(p, id(4), 1),     Row::folder(p, id(1), 1),
                                 Row::inProject(p, id(20), 1), Row::inProject(p, id(21), 2),
                                 Row::inProject(p, id(24), 1), Row::project(id(200))};
    EXPECT_EQ(folded.rows, shown);

    // The earlier open project answers for a document in two.
    const SidebarTree twice({closed, open, SidebarTree::Project(id(300), {Node::row(id(24))})},
                            {id(200), p, id(300)}, {});
    // Document 20 is in p too, but id(200) comes first here and is now open.
    EXPECT_EQ(twice.row(id(20)), Row::inProject(id(200), id(20), 1));
    EXPECT_EQ(twice.row(id(24)), Row::inProject(p, id(24), 1));

    EXPECT_TRUE(SidebarTree({}, {}, {}).rows.empty());
    EXPECT_EQ(SidebarTree({SidebarTree::Project(Project{}, {})}, {UUID()}, {}).rows, std::vector<Row>{Row::project(UUID())});
}

TEST(SidebarTreeTest, DeeplyNestedDamagedFoldersStopAtALimit) {
    Project project;
    // Each folder's parent is the one before it and only the first has none, giving a single chain
    // of 200.
    for (int i = 0; i < 200; ++i)
        project.folders.push_back(ProjectFolder{id(i + 1), "f", i ? std::optional(id(i)) : std::nullopt, 0});
    const SidebarTree::Project tree(project, {});
    int levels = 0;
    // The break precedes the step down, so at(0) is not asked of a childless node.
    for (const Node* node = &tree.nodes.at(0); ; node = &node->children.at(0)) {
        ++levels;
        if (node->children.empty()) break;
    }
    EXPECT_EQ(levels, SidebarTree::deepestShown);
}

TEST(SidebarTreeTest, WidthFollowsTheWindow) {
    // The widths fit a straight line from 224 at 960 to 264 at 1232, rounded, and flat outside:
    // 1000 gives 224 + 40 * 40 / 272 = 229.9, so 230.
    const std::vector<std::pair<double, double>> widths{{0, 224},    {960, 224},  {961, 224}, {1000, 230},
                                                        {1096, 244}, {1232, 264}, {3000, 264}};
    for (const auto& [window, width] : widths) EXPECT_EQ(SidebarTree::width(window), width) << window;
}

}  // namespace
}  // namespace nivlet::sidebar_tree_test
