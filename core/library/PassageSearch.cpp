#include "library/PassageSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "library/PassageMatcher.h"
#include "library/PassageQuery.h"
#include "platform/EnumCoder.h"
#include "platform/Json.h"
#include "reader/PorterStemmer.h"
#include "reader/TextFolding.h"

namespace nivlet::PassageSearch {

namespace {

using Value = SQLiteDatabase::Value;

constexpr double commonWordShare = 0.4;
constexpr double contextShare = 0.6;  // a word only in the title or heading
constexpr double rankShare = 0.2;
constexpr double sectionShare = 0.25;
constexpr double documentShare = 0.15;

const char* const hitColumns =
    "SELECT passages.id, documents.id, documents.title, passages.block, passages.heading, passages_fts.text, "
    "documents.created_at,\n"
    "    documents.source_kind, documents.source_app, documents.source_url, imported_at, saved_at, opened_at, "
    "skimmed_at, read_at, last_at, passages.thread_id";

// a + b (or a − b), held within a 64-bit integer: a window's reach may be as large as the caller likes.
std::int64_t saturated(std::int64_t a, std::int64_t b, bool add) {
    std::int64_t out = 0;
    if (add ? __builtin_add_overflow(a, b, &out) : __builtin_sub_overflow(a, b, &out))
        return (add == (b > 0)) ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

// limit × overRead, held within a 64-bit integer.
std::int64_t rowsToRead(std::int64_t limit) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(limit, overRead, &out))
        return limit > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::optional<PassageHit> hitFrom(const SQLiteDatabase::Rows& row) {
    const auto documentID = UUID::parse(row.text(1).value_or(""));
    if (!documentID) return std::nullopt;
    PassageHit hit;
    hit.id = row.integer(0);
    hit.documentID = *documentID;
    hit.title = row.text(2).value_or("");
    hit.block = row.integer(3);
    hit.heading = row.text(4);
    hit.text = row.text(5).value_or("");
    hit.createdAt = row.optionalReal(6).value_or(0);
    hit.source = Source(enumFromRaw<Source::Kind>(row.text(7).value_or("")).value_or(Source::Kind::paste), row.text(8),
                        row.text(9));
    hit.read = DocumentRead{row.optionalReal(10), row.optionalReal(11), row.optionalReal(12),
                            row.optionalReal(13), row.optionalReal(14), row.optionalReal(15)};
    if (const auto thread = row.text(16)) hit.noteThread = UUID::parse(*thread);
    return hit;
}

// Weights at the set positions, over the positions both lists have.
double weightOf(const std::vector<bool>& flags, const std::vector<double>& weights) {
    double sum = 0;
    for (std::size_t i = 0; i < std::min(flags.size(), weights.size()); ++i)
        if (flags[i]) sum += weights[i];
    return sum;
}

void orInto(std::vector<bool>& into, const std::vector<bool>& flags) {
    if (into.size() < flags.size()) into.resize(flags.size(), false);
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) into[i] = true;
}

// What ranking needs of a row; the hit itself is read only for the rows chosen.
struct Scored {
    std::int64_t passage = 0;
    UUID documentID;
    std::string heading;  // empty when absent, as sections are told apart
    std::vector<bool> matched;
    std::int64_t coverage = 0;
    double match = 0;
    double passageScore = 0;
    double bm25 = 0;
    double score = 0;
};

// The columns the search statement reads, in this order.
const char* const rankedColumns =
    "SELECT passages.id, documents.id, documents.title, passages.heading, passages_fts.text, ";
enum RankedColumn { passageColumn, documentColumn, titleColumn, headingColumn, textColumn, bm25Column };

const char* const documentJoins =
    "JOIN passages ON passages.id = passages_fts.rowid\n"
    "JOIN documents ON documents.key = passages.document_key\n";
const char* const readJoin = "LEFT JOIN read_documents ON read_documents.document_key = documents.key\n";

// Where a hit's columns come from, for one passage or for a document's window.
const char* const hitSource =
    "\nFROM passages\nJOIN passages_fts ON passages_fts.rowid = passages.id\n"
    "JOIN documents ON documents.key = passages.document_key\n"
    "LEFT JOIN read_documents ON read_documents.document_key = documents.key\n";

std::string statementOf(const Query& query, Scope scope, const Documents& documents, std::vector<Value>& arguments) {
    const bool matching = !query.fts.empty();
    std::vector<std::string> clauses;
    if (matching) {
        clauses.push_back("passages_fts MATCH ?");
        arguments.push_back(Value::text(query.fts));
    }
    if (scope == Scope::read) clauses.push_back("(read_at IS NOT NULL OR skimmed_at IS NOT NULL)");
    if (query.interval) {
        // Half-open periods: an item dated at the first instant after a period belongs to the
        // next period only.
        std::string tests;
        for (const char* column : {"opened_at", "skimmed_at", "read_at", "last_at"}) {
            tests += std::string(tests.empty() ? "" : " OR ") + "(" + column + " >= ? AND " + column + " < ?)";
            arguments.push_back(Value::real(query.interval->start));
            arguments.push_back(Value::real(query.interval->end));
        }
        clauses.push_back("((" + tests +
                          ") OR (opened_at IS NULL AND documents.created_at >= ? AND documents.created_at < ?))");
        arguments.push_back(Value::real(query.interval->start));
        arguments.push_back(Value::real(query.interval->end));
    }
    if (documents) {
        clauses.push_back("documents.id IN (SELECT value FROM json_each(?))");
        ordered_json ids = ordered_json::array();
        for (const UUID& id : *documents) ids.push_back(id.string());
        arguments.push_back(Value::text(ids.dump()));
    }
    std::string where;
    for (const std::string& clause : clauses) where += (where.empty() ? "WHERE " : " AND ") + clause;
    const std::string joins = std::string(documentJoins) + readJoin;
    if (!matching)
        return std::string(rankedColumns) + "0\nFROM passages_fts\n" + joins + where +
               " ORDER BY documents.key DESC, passages.block LIMIT ?";
    // Ranked in two steps: SQLite sorts every row it carries, so the rows that match are ranked
    // with their rowid and score alone, and only the rows kept read their text and document.
    // The joins stay in the ranking when a clause tests what they hold; without such a clause
    // every indexed passage has its row and its document, so they drop nothing there.
    // The rows kept come back in no set order: sorting them in SQL would carry every text through
    // SQLite's sorter, and a passage may be a whole long file. `inRankOrder` orders them.
    const bool filtersOnJoins = clauses.size() > 1;
    return std::string(rankedColumns) +
           "ranked.score\nFROM (SELECT passages_fts.rowid AS id, bm25(passages_fts, 0.4, 1.0) AS score\n"
           "FROM passages_fts\n" + (filtersOnJoins ? joins : "") + where +
           " ORDER BY score LIMIT ?) AS ranked\n"
           "JOIN passages_fts ON passages_fts.rowid = ranked.id\n" +
           documentJoins;
}

// Best bm25 first. FTS5 meets matches in rowid order, so among equal scores a statement that
// ranked and read in one step kept the lower rowid first; so does this order.
void inRankOrder(std::vector<Scored>& rows) {
    std::sort(rows.begin(), rows.end(), [](const Scored& a, const Scored& b) {
        return a.bm25 != b.bm25 ? a.bm25 < b.bm25 : a.passage < b.passage;
    });
}

std::optional<PassageHit> hitOf(LibraryDatabase& database, std::int64_t passage) {
    SQLiteDatabase::Rows rows(database.connection(), std::string(hitColumns) + hitSource + "WHERE passages.id = ?",
                              {Value::integer(passage)});
    if (!rows.next()) return std::nullopt;
    return hitFrom(rows);
}

void rank(std::vector<Scored>& rows, const std::vector<double>& weights, double total) {
    double minimum = 0;
    for (const Scored& row : rows) minimum = std::min(minimum, row.bm25);
    std::map<std::pair<UUID, std::string_view>, std::vector<bool>> sections;
    std::map<UUID, std::vector<bool>> documents;
    const auto section = [](const Scored& row) {
        return std::pair<UUID, std::string_view>(row.documentID, row.heading);
    };
    for (const Scored& row : rows) {
        orInto(sections[section(row)], row.matched);
        orInto(documents[row.documentID], row.matched);
    }
    for (Scored& row : rows) {
        const double rankPart = minimum < 0 ? row.bm25 / minimum * rankShare : 0;
        double sectionPart = 0, documentPart = 0;
        if (total > 0) {
            sectionPart = weightOf(sections[section(row)], weights) / total * sectionShare;
            documentPart = weightOf(documents[row.documentID], weights) / total * documentShare;
        }
        row.score = rankPart + row.passageScore + sectionPart + documentPart;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
}

}  // namespace

TermWeights termWeights(LibraryDatabase& database, const Query& query) {
    SQLiteDatabase& db = database.connection();
    // The same for every search until the library changes, while counting reads every page of
    // an index of the table.
    const double passages =
        static_cast<double>(db.rememberedIntegerValue("SELECT count(*) FROM passages").value_or(0));
    TermWeights out;
    std::size_t position = 0;
    const auto weigh = [&](const std::string& word, bool isTerm) {
        if (position++ >= weighedWords) {
            out.weights.push_back(1.0);
            return;
        }
        const std::string clean = cleaned(word);
        const std::string match = matchString(word, isTerm && allowsPrefix(clean));
        const double n = static_cast<double>(
            db.integerValue("SELECT count(*) FROM passages_fts WHERE passages_fts MATCH ?", {Value::text(match)})
                .value_or(0));
        double weight = std::log((passages - std::min(n, passages) + 0.5) / (n + 0.5) + 1);
        if (commonStems().contains(PorterStemmer::stem(foldedText(clean)))) weight *= commonWordShare;
        out.weights.push_back(weight);
        if (n == 0) out.absent.push_back(clean);
    };
    for (const std::string& term : query.terms) weigh(term, true);
    for (const std::string& phrase : query.phrases) weigh(phrase, false);
    return out;
}

Found searchPassages(LibraryDatabase& database, const Query& query, Scope scope, std::int64_t limit,
                     const Documents& documents) {
    return database.read(
        [&] { return searchPassages(database, query, termWeights(database, query), scope, limit, documents); });
}

Found searchPassages(LibraryDatabase& database, const Query& query, const TermWeights& weights, Scope scope,
                     std::int64_t limit, const Documents& documents) {
    return database.read([&] {
        double total = 0;
        for (double weight : weights.weights) total += weight;
        Matcher matcher(query);

        std::vector<Value> arguments;
        const std::string sql = statementOf(query, scope, documents, arguments);
        arguments.push_back(Value::integer(rowsToRead(limit)));
        std::vector<Scored> rows;
        // A section's title and heading are matched once: its passages share them.
        std::unordered_map<std::string, std::vector<bool>> contexts;
        std::string room, textRoom;
        SQLiteDatabase::Rows read(database.connection(), sql, arguments);
        while (read.next()) {
            const auto documentID = UUID::parse(read.textView(documentColumn, room).value_or(""));
            if (!documentID) continue;
            Scored row;
            row.passage = read.integer(passageColumn);
            row.documentID = *documentID;
            row.bm25 = read.optionalReal(bm25Column).value_or(0);
            std::string context = read.text(titleColumn).value_or("");
            if (const auto heading = read.textView(headingColumn, room)) {
                row.heading = *heading;
                context += ' ';
                context += *heading;
            }
            auto [known, isNew] = contexts.try_emplace(std::move(context));
            if (isNew) known->second = matcher.matches(known->first);
            const std::vector<bool>& inContext = known->second;
            const std::vector<bool> inText = matcher.matches(read.textView(textColumn, textRoom).value_or(""));
            double passage = 0;
            for (std::size_t i = 0; i < std::min(inText.size(), inContext.size()); ++i) {
                row.matched.push_back(inText[i] || inContext[i]);
                if (i < weights.weights.size())
                    passage += weights.weights[i] * (inText[i] ? 1.0 : inContext[i] ? contextShare : 0.0);
            }
            row.coverage = std::count(row.matched.begin(), row.matched.end(), true);
            if (total > 0) {
                row.match = weightOf(row.matched, weights.weights) / total;
                row.passageScore = passage / total;
            }
            rows.push_back(std::move(row));
        }
        if (!query.fts.empty()) {
            inRankOrder(rows);
            rank(rows, weights.weights, total);
        }

        Found found{{}, weights.absent};
        std::map<UUID, std::size_t> met;
        for (const Scored& row : rows) {
            if (static_cast<std::int64_t>(found.hits.size()) >= limit) break;
            if (!documents && ++met[row.documentID] > perDocument) continue;
            // Read in the same transaction as the row, so it is the same passage still.
            auto hit = hitOf(database, row.passage);
            if (!hit) continue;
            hit->coverage = row.coverage;
            hit->match = row.match;
            found.hits.push_back(std::move(*hit));
        }
        return found;
    });
}

std::vector<PassageHit> passageWindow(LibraryDatabase& database, const UUID& document, std::int64_t block,
                                      std::int64_t reach) {
    return database.read([&] {
        std::vector<PassageHit> hits;
        SQLiteDatabase::Rows rows(database.connection(),
                                  std::string(hitColumns) + hitSource +
                                      "WHERE documents.id = ? AND passages.block BETWEEN ? AND ? AND passages.thread_id "
                                      "IS NULL",
                                  {Value::text(document.string()), Value::integer(saturated(block, reach, false)),
                                   Value::integer(saturated(block, reach, true))});
        while (rows.next())
            if (auto hit = hitFrom(rows)) hits.push_back(std::move(*hit));
        const auto distance = [block](const PassageHit& hit) {
            return hit.block > block ? static_cast<std::uint64_t>(hit.block) - static_cast<std::uint64_t>(block)
                                     : static_cast<std::uint64_t>(block) - static_cast<std::uint64_t>(hit.block);
        };
        std::stable_sort(hits.begin(), hits.end(), [&](const PassageHit& a, const PassageHit& b) {
            if (distance(a) != distance(b)) return distance(a) < distance(b);
            return a.block < b.block;
        });
        return hits;
    });
}

std::vector<PassageHit> passageWindow(LibraryStore& store, const UUID& document, std::int64_t block,
                                      std::int64_t reach) {
    return store.withDatabase(
        [&](LibraryDatabase& database) { return passageWindow(database, document, block, reach); });
}

}  // namespace nivlet::PassageSearch
