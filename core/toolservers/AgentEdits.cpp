#include "toolservers/AgentEdits.h"

#include <vector>

#include "agent/AgentWire.h"
#include "toolservers/AgentRefusal.h"
#include "toolservers/AgentText.h"
#include "platform/Date.h"

namespace nivlet::AgentLibrary {

namespace {

std::string stringField(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string placedSentence(std::int64_t placed, const std::string& title) {
    const bool one = placed == 1;
    return "Proposed " + std::to_string(placed) + (one ? " change beside its block" : " changes beside their blocks") +
           " in \"" + shown(title) + "\". The reader accepts or rejects each.";
}

}  // namespace

EditProposals::Edit edit(const json& object) {
    return {stringField(object, "block"), stringField(object, "action"), stringField(object, "markdown")};
}

std::string requestText(const std::optional<std::string>& note, const std::optional<std::string>& client) {
    const std::string agent = AgentWire::displayName(client);
    return note ? agent + ": " + *note : "From " + agent + ".";
}

std::string propose(const Document& document, const json* edits, const std::string& asked, AgentRoads& roads) {
    if (document.session && document.session->state == PageSession::State::writing) throw Refusal::stillWriting();
    std::vector<EditProposals::Edit> raw;
    if (edits && edits->is_array()) {
        for (const json& element : *edits) {
            if (!element.is_object()) continue;
            // Counting stops just past the limit: the call is refused whatever follows.
            if (raw.size() == maxEdits) throw Refusal::tooManyEdits();
            raw.push_back(edit(element));
        }
    }
    if (raw.empty()) throw Refusal::noEdits();
    const EditProposals::Written written =
        EditProposals::written(asked, raw, asked, document.blocks, document.id, systemNow());
    if (written.proposals.empty())
        throw Refusal::notProposed(written.dropped.empty() ? "nothing to change" : written.dropped.front());
    const std::int64_t placed = roads.propose(written.proposals, asked, document);
    if (placed <= 0) throw Refusal::notProposed("the document has no words to stand beside");
    std::string reply = placedSentence(placed, document.title);
    if (!written.dropped.empty()) reply += " Left out: " + joined(written.dropped, "; ") + ".";
    return reply;
}

}  // namespace nivlet::AgentLibrary
