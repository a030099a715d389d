// The sidebar's rows from the project records: folders by name, extra rows, pages with their
// child pages, loose documents; folded folders hide what they hold.

#include "library/SidebarTree.h"

#include <algorithm>
#include <cmath>

namespace nivlet {

SidebarTree::Project::Project(const nivlet::Project& project, const std::vector<UUID>& runs)
    : id(project.id), nodes(nodesUnder(std::nullopt, project, runs)) {}

std::vector<SidebarTree::Node> SidebarTree::Project::nodesUnder(const std::optional<UUID>& folder,
                                                               const nivlet::Project& project,
                                                               const std::vector<UUID>& runs, int level) {
    std::vector<Node> out;
    for (const ProjectFolder& child : project.children(folder)) {
        out.push_back(Node::folder(child.id, level < deepestShown ? nodesUnder(child.id, project, runs, level + 1)
                                                                 : std::vector<Node>{}));
    }
    if (!folder) {
        for (const UUID& run : runs) out.push_back(Node::row(run));
    }
    for (const ProjectPage& page : project.pages) {
        if (page.parentID || page.folderID != folder) continue;
        std::vector<Node> childPages;
        for (const ProjectPage& child : project.pages) {
            if (child.parentID == page.id) childPages.push_back(Node::row(child.documentID));
        }
        out.push_back(Node::row(page.documentID, std::move(childPages)));
    }
    for (const ProjectSource& source : project.sources) {
        if (const auto document = source.documentID(); document && source.folderID == folder)
            out.push_back(Node::row(*document));
    }
    return out;
}

SidebarTree::SidebarTree(const std::vector<Project>& projects, const std::unordered_set<UUID>& open,
                         const std::unordered_set<UUID>& folded) {
    for (const Project& project : projects) {
        rows.push_back(Row::project(project.id));
        if (open.contains(project.id)) appendRows(project.nodes, project.id, 1, folded);
    }
}

void SidebarTree::appendRows(const std::vector<Node>& nodes, const UUID& project, std::int64_t depth,
                             const std::unordered_set<UUID>& folded) {
    for (const Node& node : nodes) {
        if (node.kind == Node::Kind::row) {
            rows.push_back(Row::inProject(project, node.id, depth));
            appendRows(node.children, project, depth + 1, folded);
        } else {
            rows.push_back(Row::folder(project, node.id, depth));
            if (!folded.contains(node.id)) appendRows(node.children, project, depth + 1, folded);
        }
    }
}

std::vector<SidebarTree::Row> SidebarTree::visits() const {
    std::vector<Row> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), [](const Row& row) { return row.isVisited(); });
    return out;
}

std::optional<SidebarTree::Row> SidebarTree::row(const UUID& document) const {
    for (const Row& row : rows) {
        if (row.isVisited() && row.id == document) return row;
    }
    return std::nullopt;
}

double SidebarTree::width(double window) {
    const double t = (window - 960) / 272;
    if (!(t > 0)) return narrowest;
    return std::round(narrowest + (widest - narrowest) * std::min(1.0, t));
}

}  // namespace nivlet
