#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "toolservers/AgentArguments.h"
#include "toolservers/AgentEdits.h"
#include "toolservers/AgentFolders.h"
#include "toolservers/AgentListing.h"
#include "toolservers/AgentReading.h"
#include "toolservers/AgentRefusal.h"
#include "toolservers/AgentRoads.h"
#include "toolservers/AgentText.h"
#include "platform/Json.h"

// The app's side of the agent tools that work on the library: list_projects, create_project,
// create_folder, move_document, rename_folder, get_notes, get_document and edit_document.
// Keeps no state; every read and write goes through the roads, one after another on the
// caller's thread.
namespace nivlet::AgentLibrary {

// The reply to the tool `name` (compared exactly) called with `arguments`: a sentence, or
// JSON for the reading tools; nothing for any other name, without touching the roads.
// `client` is the agent's name as it gave it, used to sign proposed edits. Throws a Refusal,
// or passes on an error of the roads; what earlier steps made (folders) stays.
std::optional<std::string> answer(std::string_view name, const json& arguments,
                                  const std::optional<std::string>& client, AgentRoads& roads);

// The project the "project" argument names by match key; Refusal noProject otherwise (with
// an empty name, and no roads call, when the argument is missing).
Project project(const json& arguments, AgentRoads& roads);

// The document whose id the "document" argument holds; Refusal noDocument otherwise (with no
// roads call when the argument holds no id).
LibrarySummary document(const json& arguments, AgentRoads& roads);

}  // namespace nivlet::AgentLibrary
