#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/DocumentRead.h"
#include "model/Source.h"
#include "platform/Date.h"
#include "platform/Json.h"
#include "platform/UUID.h"

namespace nivlet {

// A cited range of lines in a file of a linked folder.
struct FolderLines {
    std::string folder;  // the linked folder
    std::string path;    // the file's path inside it
    std::int64_t from = 0;
    std::int64_t to = 0;

    FolderLines() = default;
    FolderLines(std::string folder, std::string path, std::int64_t from, std::int64_t to)
        : folder(std::move(folder)), path(std::move(path)), from(from), to(to) {}

    // "path:12-18", or "path:12" for a single line; the folder is not part of it.
    std::string label() const;

    bool operator==(const FolderLines&) const = default;

    // {"folder": …, "path": …, "from": n, "to": n}; all four keys are required, others ignored.
    ordered_json toJson() const;
    static FolderLines fromJson(const ordered_json& value);
};

// One found passage: a block of a document, a margin note, or lines of a linked file.
struct PassageHit {
    std::int64_t id = 0;  // the passage's id in the index, or the number its maker gives
    UUID documentID;
    std::string title;
    std::int64_t block = 0;  // the block's position in the document; -1 for a margin note
    std::optional<std::string> heading;  // for a note, the words its thread is anchored to
    std::string text;
    DocumentRead read;
    Date createdAt = 0;
    Source source;
    std::int64_t coverage = 0;  // query words (terms and phrases) the hit holds
    double match = 0;           // share of the query's word weight matched, 0 to 1
    std::optional<std::string> claim;
    std::optional<UUID> noteThread;
    std::optional<FolderLines> file;

    bool isNote() const { return noteThread.has_value(); }

    bool operator==(const PassageHit&) const = default;
};

// A period a date phrase names.
struct DateInterval {
    Date start = 0;
    Date end = 0;
    bool operator==(const DateInterval&) const = default;
};

namespace PassageSearch {

enum class Scope { library, read };

inline constexpr Scope allScopes[] = {Scope::library, Scope::read};
std::string_view rawValue(Scope scope);  // "library", "read"
std::string_view title(Scope scope);     // "All", "Read"
std::optional<Scope> scope(std::string_view rawValue);

// A parsed query.
struct Query {
    std::string fts;  // the FTS5 match expression; empty for a date phrase alone
    std::vector<std::string> terms;
    std::vector<std::string> phrases;
    std::optional<DateInterval> interval;
    std::optional<std::string> dateWords;

    bool operator==(const Query&) const = default;
};

}  // namespace PassageSearch

// The outcome of one search.
struct PassageResult {
    // Which widenings a search needed.
    struct Widened {
        bool date = false;    // the date interval was dropped
        bool scope = false;   // a search of what was read went to the whole library
        bool phrase = false;  // phrases were loosened into words

        Widened() = default;
        Widened(bool date, bool scope, bool phrase) : date(date), scope(scope), phrase(phrase) {}
        bool operator==(const Widened&) const = default;
    };

    PassageSearch::Query query;
    std::vector<PassageHit> hits;  // best first
    PassageSearch::Scope scope = PassageSearch::Scope::library;
    Widened widened;
    std::vector<std::string> absent;  // query words found in no passage

    // No hits, or a first hit matching less than half of a query that has words.
    bool isMiss() const;
    bool isClose() const { return !isMiss(); }

    bool operator==(const PassageResult&) const = default;
};

// How far the passage index is: items are documents and margin threads.
struct PassageIndexProgress {
    std::int64_t indexed = 0;
    std::int64_t failed = 0;  // left out because their stored body is unreadable
    std::int64_t total = 0;

    PassageIndexProgress() = default;
    PassageIndexProgress(std::int64_t indexed, std::int64_t failed, std::int64_t total)
        : indexed(indexed), failed(failed), total(total) {}

    bool isDone() const { return indexed + failed >= total; }
    bool operator==(const PassageIndexProgress&) const = default;
};

}  // namespace nivlet
