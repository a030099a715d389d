#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "library/Project.h"
#include "platform/UUID.h"

namespace nivlet {

// The model of the sidebar's list: each project as a tree of folders and documents, and the
// flat rows shown for a set of open projects and folded folders, each with its depth (the
// rows directly under a project row have depth 1).
struct SidebarTree {
    static constexpr double widest = 264;
    static constexpr double narrowest = 224;
    // Folders nested deeper than this (only damaged data has them) are shown without what
    // they hold, so building the tree never recurses without bound.
    static constexpr int deepestShown = 64;

    struct Node {
        enum class Kind { folder, row };

        Kind kind = Kind::row;
        UUID id;  // a project folder's id, or a document's (or an extra row's)
        std::vector<Node> children;

        static Node folder(const UUID& id, std::vector<Node> children) { return {Kind::folder, id, std::move(children)}; }
        static Node row(const UUID& id, std::vector<Node> children = {}) { return {Kind::row, id, std::move(children)}; }
        bool operator==(const Node&) const = default;
    };

    struct Project {
        UUID id;
        std::vector<Node> nodes;

        Project(const UUID& id, std::vector<Node> nodes) : id(id), nodes(std::move(nodes)) {}
        // The tree of a project; `runs` are extra rows shown at its top level, after the folders.
        Project(const nivlet::Project& project, const std::vector<UUID>& runs);
        // One level: the folders in `folder` by name, the extra rows (top level only), the
        // top-level pages each with its child pages, then the documents.
        static std::vector<Node> nodesUnder(const std::optional<UUID>& folder, const nivlet::Project& project,
                                       const std::vector<UUID>& runs, int level = 1);

        bool operator==(const Project&) const = default;
    };

    struct Row {
        enum class Kind { project, folder, inProject };

        Kind kind = Kind::project;
        UUID projectID;
        UUID id;                 // the folder's or document's id; the project's own for a project row
        std::int64_t depth = 0;  // none for a project row

        static Row project(const UUID& project) { return {Kind::project, project, project, 0}; }
        static Row folder(const UUID& project, const UUID& id, std::int64_t depth) {
            return {Kind::folder, project, id, depth};
        }
        static Row inProject(const UUID& project, const UUID& id, std::int64_t depth) {
            return {Kind::inProject, project, id, depth};
        }
        // A document row: the rows the reader steps through.
        bool isVisited() const { return kind == Kind::inProject; }
        bool operator==(const Row&) const = default;
    };

    std::vector<Row> rows;

    SidebarTree(const std::vector<Project>& projects, const std::unordered_set<UUID>& open,
                const std::unordered_set<UUID>& folded);

    std::vector<Row> visits() const;
    // The first document row of the document.
    std::optional<Row> row(const UUID& document) const;
    // The sidebar's width in points for a window `window` points wide.
    static double width(double window);

    bool operator==(const SidebarTree&) const = default;

private:
    void appendRows(const std::vector<Node>& nodes, const UUID& project, std::int64_t depth,
                    const std::unordered_set<UUID>& folded);
};

}  // namespace nivlet

template <>
struct std::hash<nivlet::SidebarTree::Row> {
    std::size_t operator()(const nivlet::SidebarTree::Row& row) const noexcept {
        std::size_t seed = static_cast<std::size_t>(row.kind);
        for (std::size_t h : {std::hash<nivlet::UUID>{}(row.projectID), std::hash<nivlet::UUID>{}(row.id),
                              std::hash<std::int64_t>{}(row.depth)})
            seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
        return seed;
    }
};
