#include "model/Revision.h"

#include <algorithm>

#include "model/BlockEdit.h"
#include "model/Document.h"

namespace nivlet {

std::set<std::string> Revision::added() const {
    std::set<std::string> ids;
    for (const BlockChange& c : changes) ids.insert(c.added.begin(), c.added.end());
    return ids;
}

ordered_json Revision::toJson() const {
    ordered_json out = ordered_json::object();
    ordered_json list = ordered_json::array();
    for (const BlockChange& c : changes) list.push_back(c.toJson());
    out["changes"] = std::move(list);
    out["at"] = Json::finite(at, "\"at\"");
    return out;
}

Revision Revision::fromJson(const ordered_json& value) {
    Json::asObject(value, "a revision");
    return Revision{Json::list(Json::requiredArray(value, "changes"), BlockChange::fromJson),
                    Json::requiredDouble(value, "at")};
}

// Operations of a document on its revision.

void Document::revise(const std::vector<BlockChange>& changes, Date at) {
    if (changes.empty()) return;
    revision = Revision{changes, at};
}

void Document::acceptRevision() { revision.reset(); }

bool Document::undoRevision(Date at) {
    if (!revision) return false;
    for (const std::string& id : revision->added())
        if (!findBlock(blocks, id)) return false;

    // Undo the changes last first on a copy, and keep the result only when every block a change
    // placed is, at the moment that change is reversed, still as it was placed: a block the
    // reader edited after the revision is never taken away with it. (A change recorded without
    // its placed blocks can only be checked by id, above.)
    Document undone = *this;
    for (auto change = revision->changes.rbegin(); change != revision->changes.rend(); ++change) {
        if (change->placed.size() == change->added.size()) {
            for (const Block& placed : change->placed) {
                const Block* now = findBlock(undone.blocks, placed.id);
                if (!now || !samePlacedContent(*now, placed)) return false;
            }
        }
        undone.undo(*change, at);
    }
    undone.revision.reset();
    *this = std::move(undone);
    return true;
}

std::set<std::string> Document::revisedBlocks() const {
    std::set<std::string> ids;
    if (!revision) return ids;
    for (const std::string& id : revision->added())
        if (findBlock(blocks, id)) ids.insert(id);
    return ids;
}

}  // namespace nivlet
