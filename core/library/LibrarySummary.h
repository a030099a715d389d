#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "library/DocumentRead.h"
#include "model/Source.h"
#include "platform/Date.h"
#include "platform/Record.h"
#include "platform/UUID.h"

namespace nivlet {

// One row of the library list: what is shown of a document without reading its body.
struct LibrarySummary {
    UUID id;
    std::string title;
    Source source;  // its `record` is never filled from the database
    Date createdAt = 0;
    std::int64_t wordCount = 0;
    std::int64_t tokenCount = 0;
    std::int64_t position = 0;
    std::int64_t wordsRead = 0;
    std::optional<Date> lastOpenedAt;
    std::optional<Date> finishedAt;
    bool hasSectionPlan = false;
    std::string blocksHash;
    DocumentRead read;
    std::int64_t notes = 0;  // the document's indexed margin notes

    // The order key of the list: last opened, else created.
    Date sortDate() const { return lastOpenedAt.value_or(createdAt); }

    auto fields() const {
        return std::tie(id, title, source, createdAt, wordCount, tokenCount, position, wordsRead, lastOpenedAt,
                        finishedAt, hasSectionPlan, blocksHash, read, notes);
    }
    bool operator==(const LibrarySummary& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
