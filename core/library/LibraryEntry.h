#pragma once

#include <cstdint>
#include <optional>
#include <tuple>

#include "library/LibrarySummary.h"
#include "model/Document.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/Record.h"
#include "platform/UUID.h"

namespace nivlet {

// A document as the reader has it: the whole document and the reader's place in it.
struct LibraryEntry {
    Document document;
    std::int64_t position = 0;  // a token index of the reading plan: one per word, one per card block
    std::optional<Date> lastOpenedAt;
    std::optional<Date> finishedAt;

    LibraryEntry() = default;
    LibraryEntry(Document document, std::int64_t position, std::optional<Date> lastOpenedAt,
                 std::optional<Date> finishedAt)
        : document(std::move(document)), position(position), lastOpenedAt(lastOpenedAt), finishedAt(finishedAt) {}

    const UUID& id() const { return document.id; }
    bool isFinished() const { return finishedAt.has_value(); }

    // All the words when finished, else the words before the position.
    std::int64_t wordsRead() const;
    // The summary this entry would have, made without the database: no read dates, no notes.
    LibrarySummary summary() const;

    auto fields() const { return std::tie(document, position, lastOpenedAt, finishedAt); }
    bool operator==(const LibraryEntry& other) const { return Record::same(*this, other); }

    // {"document": …, "position": n, "lastOpenedAt": date, "finishedAt": date}, absent dates left out.
    ordered_json toJson() const;
    static LibraryEntry fromJson(const ordered_json& value);
};

}  // namespace nivlet
