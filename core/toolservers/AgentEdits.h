#pragma once

#include <optional>
#include <string>

#include "toolservers/AgentRoads.h"
#include "toolservers/EditProposals.h"
#include "model/Document.h"
#include "platform/Json.h"

// edit_document: the edits an agent asks for become proposals placed beside the document's
// blocks; the document itself never changes here.
namespace nivlet::AgentLibrary {

// One object of "edits": each of "block", "action" and "markdown" when it is a string, else
// the empty string.
EditProposals::Edit edit(const json& object);

// What travels with the proposals as the request and its reason: "<agent>: <note>", or
// "From <agent>." without a note; the agent is named by its client's display name.
std::string requestText(const std::optional<std::string>& note, const std::optional<std::string>& client);

// Proposes the raw "edits" value (null when absent) to `document` and returns the reply
// sentence. Throws Refusal stillWriting, noEdits, tooManyEdits or notProposed, or an error
// of the roads' propose.
std::string propose(const Document& document, const json* edits, const std::string& asked, AgentRoads& roads);

}  // namespace nivlet::AgentLibrary
