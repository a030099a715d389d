#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/LibrarySummary.h"
#include "library/Project.h"
#include "platform/Json.h"
#include "platform/UUID.h"

// The list_projects reply: every project with its linked folders, its folders nested as they
// are, and the documents filed at each level.
namespace nivlet::AgentLibrary {

// Summaries by document id; the first of two with one id wins.
using SummaryIndex = std::unordered_map<UUID, const LibrarySummary*>;

SummaryIndex indexed(const std::vector<LibrarySummary>& summaries);

// {"projects": [project objects]} as written JSON.
std::string listing(const std::vector<Project>& projects, const std::vector<LibrarySummary>& documents);

// {"name", "linked_folders", "documents", "folders"} of one project.
json projectEntry(const Project& project, const SummaryIndex& summaries);

// The folder objects {"name", "documents", "folders"} directly inside `parent` (absent: the
// project's top), each with its own folders inside it.
json folderEntries(const Project& project, const std::optional<UUID>& parent, const SummaryIndex& summaries);

// The document objects {"id", "title", "type"} filed in `folder` (absent: the project's top),
// by title as a file browser sorts names. A page under another page is filed where that
// page is. Documents the library no longer holds are left out.
json documentEntries(const Project& project, const std::optional<UUID>& folder, const SummaryIndex& summaries);

}  // namespace nivlet::AgentLibrary
