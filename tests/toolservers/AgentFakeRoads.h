#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "toolservers/AgentRoads.h"
#include "model/Source.h"

namespace nivlet {

// Ids that read well in failures: 00000000-0000-4000-8000-<n as 12 digits>.
inline UUID numberedID(int n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *UUID::parse(text);
}

inline LibrarySummary summaryOf(int n, std::string title, Source::Kind kind = Source::Kind::web) {
    LibrarySummary summary;
    summary.id = numberedID(n);
    summary.title = std::move(title);
    summary.source = Source(kind);
    return summary;
}

// An in-memory library behind the agent tools' roads; every call is logged in order, with
// what it was given, so tests see exactly which operations a tool ran.
class FakeRoads : public AgentRoads {
public:
    std::vector<Project> library;
    std::vector<LibrarySummary> summaries;
    std::map<UUID, Document> bodies;
    std::vector<MarginThread> margin;
    std::vector<Highlight> marks;
    std::vector<std::string> calls;

    std::optional<int> failingFolder;      // makeFolder number n (from 1) throws
    std::optional<std::int64_t> placing;   // what propose returns; else the number of proposals
    bool failingMove = false;
    std::vector<BlockProposal> proposed;
    std::string asked;

    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    Project& addProject(std::string name) {
        Project project;
        project.id = numberedID(1000 + static_cast<int>(library.size()));
        project.name = std::move(name);
        library.push_back(project);
        return library.back();
    }

    UUID addFolder(Project& project, std::string name, std::optional<UUID> parent = std::nullopt) {
        ProjectFolder folder{UUID::random(), std::move(name), parent, static_cast<Date>(project.folders.size())};
        project.folders.push_back(folder);
        return folder.id;
    }

    void file(Project& project, const LibrarySummary& summary, std::optional<UUID> folder = std::nullopt) {
        project.sources.push_back({UUID::random(), summary.id, "", 0, folder});
    }

    std::vector<Project> projects() override {
        calls.push_back("projects");
        return library;
    }

    std::vector<LibrarySummary> documents() override {
        calls.push_back("documents");
        return summaries;
    }

    Project makeProject(const std::string& name) override {
        calls.push_back("makeProject " + name);
        return addProject(name);
    }

    ProjectFolder makeFolder(const std::string& name, const UUID& project,
                             const std::optional<UUID>& parent) override {
        calls.push_back("makeFolder " + name);
        if (failingFolder && --*failingFolder == 0) throw Failure("disk full");
        Project& home = projectWithID(project);
        addFolder(home, name, parent);
        return home.folders.back();
    }

    void renameFolder(const UUID& folder, const std::string& name) override {
        calls.push_back("renameFolder " + name);
        for (Project& project : library)
            for (ProjectFolder& existing : project.folders)
                if (existing.id == folder) existing.name = name;
    }

    void moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder) override {
        calls.push_back("moveDocument");
        if (failingMove) throw Failure("locked");
        for (Project& each : library)
            std::erase_if(each.sources, [&](const ProjectSource& source) { return source.documentID() == document; });
        projectWithID(project).sources.push_back({UUID::random(), document, "", 0, folder});
    }

    std::vector<MarginThread> threads(const LibrarySummary& document) override {
        calls.push_back("threads " + document.title);
        return margin;
    }

    std::optional<Document> document(const LibrarySummary& summary) override {
        calls.push_back("document " + summary.title);
        const auto found = bodies.find(summary.id);
        if (found == bodies.end()) return std::nullopt;
        return found->second;
    }

    std::vector<Highlight> highlights(const LibrarySummary& document) override {
        calls.push_back("highlights " + document.title);
        return marks;
    }

    std::int64_t propose(const std::vector<BlockProposal>& proposals, const std::string& request,
                         const Document& document) override {
        calls.push_back("propose " + document.title);
        proposed = proposals;
        asked = request;
        return placing.value_or(static_cast<std::int64_t>(proposals.size()));
    }

private:
    Project& projectWithID(const UUID& id) {
        const auto found = std::find_if(library.begin(), library.end(), [&](const Project& p) { return p.id == id; });
        if (found == library.end()) throw Failure("no such project");
        return *found;
    }
};

}  // namespace nivlet
