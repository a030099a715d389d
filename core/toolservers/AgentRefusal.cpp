#include "toolservers/AgentRefusal.h"

namespace nivlet::AgentLibrary {

Refusal::Refusal(Case refusalCase, std::string text)
    : Error(sentence(refusalCase, text)), case_(refusalCase), text_(std::move(text)) {}

std::string Refusal::sentence(Case refusalCase, std::string_view text) {
    const std::string carried(text);
    switch (refusalCase) {
        case Case::noProject: return "No project named " + carried + ". Call list_projects for the names.";
        case Case::noFolder: return "No folder " + carried + " in that project. Call list_projects for the folders.";
        case Case::noDocument: return "No document with id " + carried + ". Call list_projects for the ids.";
        case Case::notProposed: return "Nothing proposed: " + carried + ". Call get_document for the block ids.";
        case Case::tooDeep: return "Folders nest at most " + std::to_string(folderDepth) + " levels.";
        case Case::nameNeeded: return "Give a name.";
        case Case::noEdits: return "Give at least one edit.";
        case Case::tooManyEdits: return "At most " + std::to_string(maxEdits) + " edits a call.";
        case Case::stillWriting: return "That page is still being written. Try again once it is done.";
    }
    return {};
}

}  // namespace nivlet::AgentLibrary
