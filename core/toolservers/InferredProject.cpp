#include "toolservers/AgentArguments.h"
#include "toolservers/PublishedPage.h"
#include "system/CanonicalPath.h"

namespace nivlet::PublishedPage {

namespace {

std::string lastComponent(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

const nivlet::Project* projectNamed(std::string_view name, const std::vector<nivlet::Project>& projects) {
    const std::string key = AgentLibrary::matchKey(name);
    if (key.empty()) return nullptr;
    for (const auto& project : projects)
        if (AgentLibrary::matchKey(project.name) == key) return &project;
    return nullptr;
}

std::vector<LinkedFolder> linkedFolders(const std::vector<nivlet::Project>& projects) {
    std::vector<LinkedFolder> pairs;
    for (const auto& project : projects)
        for (const auto& source : project.linkedFolders())
            if (const auto folder = source.folder()) pairs.push_back({&project, canonicalPath(folder->path)});
    return pairs;
}

const nivlet::Project* linkedProject(const std::string& path, const std::vector<LinkedFolder>& pairs) {
    // Every folder that holds the path is a prefix of it, so the longest is the innermost.
    const LinkedFolder* innermost = nullptr;
    for (const auto& pair : pairs) {
        const std::string prefix = pair.folder.ends_with('/') ? pair.folder : pair.folder + "/";
        const bool holds = path == pair.folder || path.starts_with(prefix);
        if (holds && (!innermost || pair.folder.size() > innermost->folder.size())) innermost = &pair;
    }
    return innermost ? innermost->project : nullptr;
}

const nivlet::Project* inferredProject(const std::optional<std::string>& cwd,
                                       const std::vector<nivlet::Project>& projects, const std::string& home) {
    if (!cwd || cwd->empty()) return nullptr;
    const std::string root = canonicalPath(*cwd);
    const std::string canonicalHome = canonicalPath(home);
    if (root == "/" || root == canonicalHome) return nullptr;

    const auto pairs = linkedFolders(projects);
    if (const auto* project = linkedProject(root, pairs)) return project;

    const auto found = repository(root, canonicalHome);
    if (!found) return nullptr;
    if (found->folder)
        if (const auto* project = linkedProject(*found->folder, pairs)) return project;
    if (const auto* project = projectNamed(found->name, projects)) return project;

    // A name without letters or digits matches nothing: its empty key would equal every
    // other such name.
    const std::string key = AgentLibrary::matchKey(found->name);
    if (key.empty()) return nullptr;
    for (const auto& pair : pairs)
        if (AgentLibrary::matchKey(lastComponent(pair.folder)) == key) return pair.project;
    return nullptr;
}

}  // namespace nivlet::PublishedPage
