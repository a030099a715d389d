#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolservers/AgentRoads.h"
#include "library/Project.h"
#include "platform/UUID.h"

// Folder paths of a project as agents name them: walking one, making what is missing, and
// the location text that replies quote.
namespace nivlet::AgentLibrary {

// How much of a folder path a project already has.
struct FolderPlan {
    std::optional<UUID> found;         // the deepest folder of the path that exists
    std::vector<std::string> missing;  // the names from the first that does not exist to the end

    bool operator==(const FolderPlan&) const = default;
};

// Whether two folder names are the same name, ignoring case and diacritics (no locale).
bool sameFolderName(std::string_view a, std::string_view b);

// Walks `path` from the top of `project` (null: no project, nothing found).
FolderPlan folders(const std::vector<std::string>& path, const Project* project);

// Makes the folders of `path` that `project` lacks, each inside the one before; the id of the
// path's last folder, or nothing for an empty path (the project's top). Throws Refusal
// tooDeep for more than `folderDepth` names before making anything; an error of the roads
// ends the making and leaves the folders made before it.
std::optional<UUID> ensure(const std::vector<std::string>& path, const UUID& project, AgentRoads& roads);

// "Project / Folder / Folder", as the library holds it now (read again through the roads);
// the project's name alone for no folder; empty when the project is gone.
std::string location(const std::optional<UUID>& folder, const UUID& project, AgentRoads& roads);

}  // namespace nivlet::AgentLibrary
