#include "toolservers/AgentFolders.h"

#include <algorithm>

#include "toolservers/AgentRefusal.h"
#include "toolservers/AgentText.h"
#include "reading/TextFolding.h"

namespace nivlet::AgentLibrary {

namespace {

const Project* projectWithID(const std::vector<Project>& projects, const UUID& id) {
    const auto found = std::find_if(projects.begin(), projects.end(), [&](const Project& p) { return p.id == id; });
    return found == projects.end() ? nullptr : &*found;
}

}  // namespace

bool sameFolderName(std::string_view a, std::string_view b) { return foldedText(a) == foldedText(b); }

FolderPlan folders(const std::vector<std::string>& path, const Project* project) {
    FolderPlan plan;
    std::size_t walked = 0;
    if (project) {
        for (; walked < path.size(); ++walked) {
            const std::vector<ProjectFolder> children = project->children(plan.found);
            const auto match = std::find_if(children.begin(), children.end(), [&](const ProjectFolder& folder) {
                return sameFolderName(folder.name, path[walked]);
            });
            if (match == children.end()) break;
            plan.found = match->id;
        }
    }
    plan.missing.assign(path.begin() + static_cast<std::ptrdiff_t>(walked), path.end());
    return plan;
}

std::optional<UUID> ensure(const std::vector<std::string>& path, const UUID& project, AgentRoads& roads) {
    if (path.empty()) return std::nullopt;
    if (path.size() > folderDepth) throw Refusal::tooDeep();
    const std::vector<Project> projects = roads.projects();
    const FolderPlan plan = folders(path, projectWithID(projects, project));
    std::optional<UUID> current = plan.found;
    for (const std::string& name : plan.missing) current = roads.makeFolder(name, project, current).id;
    return current;
}

std::string location(const std::optional<UUID>& folder, const UUID& project, AgentRoads& roads) {
    const std::vector<Project> projects = roads.projects();
    const Project* found = projectWithID(projects, project);
    if (!found) return {};
    std::vector<std::string> parts;
    for (const std::string& part : {found->name, folder ? found->path(*folder) : std::string()})
        if (!part.empty()) parts.push_back(shown(part));
    return joined(parts, " / ");
}

}  // namespace nivlet::AgentLibrary
