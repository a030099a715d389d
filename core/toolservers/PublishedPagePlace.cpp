#include "toolservers/PublishedPage.h"

namespace nivlet::PublishedPage {

Place place(const Request& request, const std::optional<std::string>& cwd, const std::vector<nivlet::Project>& projects,
            const std::string& home) {
    if (request.project) {
        const auto* named = projectNamed(*request.project, projects);
        return {named ? Target::project(named->id) : Target::newProject(*request.project), request.folder};
    }
    const auto* inferred = inferredProject(cwd, projects, home);
    return {inferred ? Target::project(inferred->id) : Target::landing(),
            request.folder.empty() ? std::vector<std::string>{std::string(unplaced)} : request.folder};
}

}  // namespace nivlet::PublishedPage
