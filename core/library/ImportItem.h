#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/Date.h"
#include "platform/EnumCoder.h"
#include "platform/Record.h"
#include "platform/UUID.h"

namespace nivlet {

// One file of the bulk-import queue, a row of `import_items`.
struct ImportItem {
    enum class State { pending, stopped, imported, duplicate, failed };

    std::int64_t id = 0;                // the row id
    std::string location;               // the file's standardized absolute path (its bytes, UTF-8 or not)
    State state = State::pending;
    std::optional<std::string> detail;  // a failed item's message
    std::optional<UUID> documentID;     // the new document, or the one a duplicate repeats
    Date addedAt = 0;

    // The file name with its extension.
    std::string name() const;

    auto fields() const { return std::tie(id, location, state, detail, documentID, addedAt); }
    bool operator==(const ImportItem& other) const { return Record::same(*this, other); }
};

template <>
struct EnumNames<ImportItem::State> {
    static constexpr std::array<std::string_view, 5> names{"pending", "stopped", "imported", "duplicate", "failed"};
};

// How many items stand in each state.
struct ImportTally {
    std::int64_t imported = 0;
    std::int64_t duplicates = 0;
    std::int64_t failed = 0;
    std::int64_t pending = 0;
    std::int64_t stopped = 0;

    std::int64_t left() const { return pending + stopped; }
    std::int64_t done() const { return imported + duplicates + failed; }
    std::int64_t total() const { return done() + left(); }

    auto fields() const { return std::tie(imported, duplicates, failed, pending, stopped); }
    bool operator==(const ImportTally&) const = default;
};

// One pass over the items, counting each state.
template <class Items>
ImportTally tally(const Items& items) {
    ImportTally counts;
    for (const ImportItem& item : items) {
        switch (item.state) {
            case ImportItem::State::imported: ++counts.imported; break;
            case ImportItem::State::duplicate: ++counts.duplicates; break;
            case ImportItem::State::failed: ++counts.failed; break;
            case ImportItem::State::pending: ++counts.pending; break;
            case ImportItem::State::stopped: ++counts.stopped; break;
        }
    }
    return counts;
}

}  // namespace nivlet

namespace nivlet {

// The path made absolute (from the current directory) with "." and ".." components, doubled
// slashes and a trailing slash removed, without looking at the disk: one spelling per file
// for the queue.
std::string standardizedPath(const std::filesystem::path& path);

}  // namespace nivlet
