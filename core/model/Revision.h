#pragma once

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/BlockChange.h"
#include "platform/Date.h"

namespace nivlet {

// The last revision of a document: its changes in the order they were applied.
struct Revision {
    std::vector<BlockChange> changes;
    Date at = 0;

    // Every id placed by any of the changes.
    std::set<std::string> added() const;

    auto fields() const { return std::tie(changes, at); }
    bool operator==(const Revision& other) const { return Record::same(*this, other); }
    ordered_json toJson() const;
    static Revision fromJson(const ordered_json& value);
};

}  // namespace nivlet
