#include "toolservers/PagePublisher.h"

#include "toolservers/AgentArguments.h"
#include "toolservers/AgentFolders.h"
#include "toolservers/AgentRefusal.h"
#include "toolservers/AgentRoads.h"
#include "toolservers/PublishedPage.h"
#include "library/LibraryStore.h"

namespace nivlet::PagePublisher {

namespace {

// The project a page goes to, made when the place names a new one or the landing project
// is not there yet.
UUID targetProject(const PublishedPage::Target& target, const std::vector<Project>& projects, AgentRoads& roads) {
    if (const auto* existing = target.as<PublishedPage::Target::Project>()) return existing->id;
    if (const auto* made = target.as<PublishedPage::Target::New>()) return roads.makeProject(made->name).id;
    const std::string landingKey = AgentLibrary::matchKey(std::string(landingProject));
    for (const Project& project : projects)
        if (AgentLibrary::matchKey(project.name) == landingKey) return project.id;
    return roads.makeProject(std::string(landingProject)).id;
}

}  // namespace

std::string publish(const Call& call, AgentRoads& roads, LibraryStore& store, const std::string& home, Date at) {
    const PublishedPage::Request request = PublishedPage::Request::fromArguments(call.arguments);
    const std::string markdown = PublishedPage::markdown(request, call.cwd);
    Document page = PublishedPage::document(request.title, markdown, call.client, at);
    const std::vector<Project> projects = roads.projects();
    const PublishedPage::Place place = PublishedPage::place(request, call.cwd, projects, home);
    // Refused before anything is made, so a path too deep leaves no new project behind.
    if (place.folders.size() > AgentLibrary::folderDepth) throw AgentLibrary::Refusal::tooDeep();

    const UUID project = targetProject(place.target, projects, roads);
    const std::optional<UUID> folder = AgentLibrary::ensure(place.folders, project, roads);
    // Named before the save: a project deleted after it takes the page elsewhere, but the reply
    // says where it was filed.
    const std::string location = AgentLibrary::location(folder, project, roads);
    // Saved, marked as a page and filed in one transaction: a failure (the project deleted
    // meanwhile among them) keeps none of it, so the agent's retry makes no second copy.
    store.savePage(LibraryEntry(page, 0, std::nullopt, std::nullopt), project, folder, at);
    return "Published \"" + page.title + "\" in " + location + ". The reader's reference to it is " +
           AgentLibrary::reference(page.id) + ".";
}

}  // namespace nivlet::PagePublisher
