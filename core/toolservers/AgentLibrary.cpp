#include "toolservers/AgentLibrary.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "agent/AgentTools.h"

namespace nivlet::AgentLibrary {

namespace {

const Project* projectNamed(const std::vector<Project>& projects, std::string_view name) {
    const std::string key = matchKey(name);
    if (key.empty()) return nullptr;
    const auto found = std::find_if(projects.begin(), projects.end(),
                                    [&](const Project& project) { return matchKey(project.name) == key; });
    return found == projects.end() ? nullptr : &*found;
}

std::string nameNeeded(const json& arguments) {
    auto name = argument("name", arguments);
    if (!name) throw Refusal::nameNeeded();
    return std::move(*name);
}

Document wholeDocument(const LibrarySummary& summary, AgentRoads& roads) {
    auto whole = roads.document(summary);
    if (!whole) throw Refusal::noDocument(summary.id.string());
    return std::move(*whole);
}

std::string listProjects(const json& arguments, AgentRoads& roads) {
    std::vector<Project> projects = roads.projects();
    if (const auto wanted = argument("project", arguments)) {
        const Project* kept = projectNamed(projects, *wanted);
        if (!kept) throw Refusal::noProject(*wanted);
        projects = {*kept};
    }
    return listing(projects, roads.documents());
}

std::string createProject(const json& arguments, AgentRoads& roads) {
    const std::string name = nameNeeded(arguments);
    const std::vector<Project> projects = roads.projects();
    if (const Project* existing = projectNamed(projects, name))
        return "Project " + shown(existing->name) + " is already there.";
    return "Made project " + shown(roads.makeProject(name).name) + ".";
}

std::string createFolder(const json& arguments, AgentRoads& roads) {
    nameNeeded(arguments);
    const Project home = project(arguments, roads);
    std::vector<std::string> names = path(value(arguments, "parent"));
    for (std::string& name : path(value(arguments, "name"))) names.push_back(std::move(name));
    const std::optional<UUID> folder = ensure(names, home.id, roads);
    return "Folder " + location(folder, home.id, roads) + ".";
}

std::string moveDocument(const json& arguments, AgentRoads& roads) {
    const LibrarySummary moved = document(arguments, roads);
    const Project home = project(arguments, roads);
    const std::optional<UUID> folder = ensure(path(value(arguments, "folder")), home.id, roads);
    roads.moveDocument(moved.id, home.id, folder);
    return "Moved to " + location(folder, home.id, roads) + ".";
}

std::string renameFolder(const json& arguments, AgentRoads& roads) {
    const std::string name = nameNeeded(arguments);
    const Project home = project(arguments, roads);
    const std::vector<std::string> names = path(value(arguments, "folder"));
    const FolderPlan plan = folders(names, &home);
    if (names.empty() || !plan.missing.empty() || !plan.found) throw Refusal::noFolder(joined(names, " / "));
    roads.renameFolder(*plan.found, name);
    return "Folder " + location(plan.found, home.id, roads) + ".";
}

std::string getNotes(const json& arguments, AgentRoads& roads) {
    const LibrarySummary summary = document(arguments, roads);
    return notes(roads.threads(summary), summary);
}

std::string editDocument(const json& arguments, const std::optional<std::string>& client, AgentRoads& roads) {
    const LibrarySummary summary = document(arguments, roads);
    const Document whole = wholeDocument(summary, roads);
    return propose(whole, value(arguments, "edits"), requestText(argument("note", arguments), client), roads);
}

std::string getDocument(const json& arguments, AgentRoads& roads) {
    const LibrarySummary summary = document(arguments, roads);
    const std::shared_ptr<const Document> whole = roads.readable(summary);
    if (!whole) throw Refusal::noDocument(summary.id.string());
    const std::vector<Highlight> highlights = roads.highlights(summary);
    const std::vector<MarginThread> threads = roads.threads(summary);
    return reading(*whole, highlights, threads, startBlock(value(arguments, "from")));
}

}  // namespace

std::optional<std::string> answer(std::string_view name, const json& arguments,
                                  const std::optional<std::string>& client, AgentRoads& roads) {
    using Tool = std::function<std::string(const json&, AgentRoads&)>;
    const std::pair<std::string_view, Tool> tools[] = {
        {AgentTools::listProjects, listProjects},
        {AgentTools::createProject, createProject},
        {AgentTools::createFolder, createFolder},
        {AgentTools::moveDocument, moveDocument},
        {AgentTools::renameFolder, renameFolder},
        {AgentTools::getNotes, getNotes},
        {AgentTools::editDocument,
         [&client](const json& given, AgentRoads& on) { return editDocument(given, client, on); }},
        {AgentTools::getDocument, getDocument},
    };
    for (const auto& [tool, run] : tools)
        if (tool == name) return run(arguments, roads);
    return std::nullopt;
}

Project project(const json& arguments, AgentRoads& roads) {
    const auto wanted = argument("project", arguments);
    if (!wanted) throw Refusal::noProject("");
    const std::vector<Project> projects = roads.projects();
    if (const Project* found = projectNamed(projects, *wanted)) return *found;
    throw Refusal::noProject(*wanted);
}

LibrarySummary document(const json& arguments, AgentRoads& roads) {
    const std::string text = argument("document", arguments).value_or("");
    const std::optional<UUID> id = documentID(text);
    if (!id) throw Refusal::noDocument(text);
    const std::vector<LibrarySummary> summaries = roads.documents();
    const auto found = std::find_if(summaries.begin(), summaries.end(),
                                    [&](const LibrarySummary& summary) { return summary.id == *id; });
    if (found == summaries.end()) throw Refusal::noDocument(text);
    return *found;
}

}  // namespace nivlet::AgentLibrary
