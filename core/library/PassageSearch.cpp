#include "library/PassageSearch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "library/PassageMatcher.h"
#include "library/PassageQuery.h"
#include "library/PassageRanking.h"
#include "platform/EnumCoder.h"
#include "platform/Json.h"
#include "reading/PorterStemmer.h"
#include "reading/TextFolding.h"

namespace nivlet::PassageSearch {

namespace {

using Value = SQLiteDatabase::Value;

constexpr double commonWordShare = 0.4;
constexpr double contextShare = 0.6;  // a word only in the title or heading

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

// What the search reads of a passage to rank it; its whole hit is read only when it is chosen.
const std::string passageToRank =
    "SELECT documents.id, documents.title, passages.heading, passages_fts.text\n"
    "FROM passages\nJOIN passages_fts ON passages_fts.rowid = passages.id\n"
    "JOIN documents ON documents.key = passages.document_key\nWHERE passages.id = ?";
enum RankingColumn { documentColumn, titleColumn, headingColumn, textColumn };

const char* const documentJoins =
    "JOIN passages ON passages.id = passages_fts.rowid\n"
    "JOIN documents ON documents.key = passages.document_key\n";
const char* const readJoin = "LEFT JOIN read_documents ON read_documents.document_key = documents.key\n";

// Where a hit's columns come from, for one passage or for a document's window.
const char* const hitSource =
    "\nFROM passages\nJOIN passages_fts ON passages_fts.rowid = passages.id\n"
    "JOIN documents ON documents.key = passages.document_key\n"
    "LEFT JOIN read_documents ON read_documents.document_key = documents.key\n";

// A passage the statement kept, with its score.
struct Listed {
    std::int64_t passage = 0;
    double bm25 = 0;
};

// The statement lists the passages that match, best first, with their rowid and score alone:
// SQLite sorts every row it carries, and a passage may be a whole long file. The ranking then
// reads the passages one by one, only as far as it needs. The joins stay in the statement when a
// clause tests what they hold; without such a clause every indexed passage has its row and its
// document, so they drop nothing there.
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
        return "SELECT passages_fts.rowid, 0\nFROM passages_fts\n" + joins + where +
               " ORDER BY documents.key DESC, passages.block LIMIT ?";
    const bool filtersOnJoins = clauses.size() > 1;
    return "SELECT passages_fts.rowid, bm25(passages_fts, 0.4, 1.0) AS score\nFROM passages_fts\n" +
           (filtersOnJoins ? joins : "") + where + " ORDER BY score LIMIT ?";
}

// Best bm25 first. FTS5 meets matches in rowid order, so among equal scores a statement that
// ranked and read in one step kept the lower rowid first; so does this order.
void inRankOrder(std::vector<Listed>& rows) {
    std::sort(rows.begin(), rows.end(), [](const Listed& a, const Listed& b) {
        return a.bm25 != b.bm25 ? a.bm25 < b.bm25 : a.passage < b.passage;
    });
}

std::optional<PassageHit> hitOf(LibraryDatabase& database, std::int64_t passage) {
    static const std::string sql = std::string(hitColumns) + hitSource + "WHERE passages.id = ?";
    SQLiteDatabase::Rows rows(database.connection(), sql, {Value::integer(passage)});
    if (!rows.next()) return std::nullopt;
    return hitFrom(rows);
}

// Reads listed passages and scores what the query's words find in each.
class RowScorer {
public:
    RowScorer(LibraryDatabase& database, const Query& query, const std::vector<double>& weights)
        : database_(database), matcher_(query), weights_(weights) {
        for (double weight : weights_) total_ += weight;
    }

    // Absent when the passage is gone or its document id is not valid.
    std::optional<ScoredRow> read(const Listed& listed) {
        SQLiteDatabase::Rows read(database_.connection(), passageToRank, {Value::integer(listed.passage)});
        if (!read.next()) return std::nullopt;
        const auto documentID = UUID::parse(read.textView(documentColumn, room_).value_or(""));
        if (!documentID) return std::nullopt;
        ScoredRow row;
        row.passage = listed.passage;
        row.documentID = *documentID;
        row.bm25 = listed.bm25;
        std::string context = read.text(titleColumn).value_or("");
        if (const auto heading = read.textView(headingColumn, room_)) {
            row.heading = *heading;
            context += ' ';
            context += *heading;
        }
        // A section's title and heading are matched once: its passages share them.
        auto [known, isNew] = contexts_.try_emplace(std::move(context));
        if (isNew) known->second = matcher_.matches(known->first);
        const std::vector<bool>& inContext = known->second;
        const std::vector<bool> inText = matcher_.matches(read.textView(textColumn, textRoom_).value_or(""));
        double passage = 0, matched = 0;
        for (std::size_t i = 0; i < std::min(inText.size(), inContext.size()); ++i) {
            row.matched.push_back(inText[i] || inContext[i]);
            if (i >= weights_.size()) continue;
            passage += weights_[i] * (inText[i] ? 1.0 : inContext[i] ? contextShare : 0.0);
            if (row.matched.back()) matched += weights_[i];
        }
        row.coverage = std::count(row.matched.begin(), row.matched.end(), true);
        if (total_ > 0) {
            row.match = matched / total_;
            row.passageScore = passage / total_;
        }
        return row;
    }

private:
    LibraryDatabase& database_;
    Matcher matcher_;
    const std::vector<double>& weights_;
    double total_ = 0;
    std::unordered_map<std::string, std::vector<bool>> contexts_;
    std::string room_, textRoom_;
};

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
        std::vector<Value> arguments;
        const std::string sql = statementOf(query, scope, documents, arguments);
        arguments.push_back(Value::integer(rowsToRead(limit)));
        std::vector<Listed> listed;
        {
            SQLiteDatabase::Rows rows(database.connection(), sql, arguments);
            while (rows.next()) listed.push_back({rows.integer(0), rows.optionalReal(1).value_or(0)});
        }
        const bool ranks = !query.fts.empty();
        if (ranks) inRankOrder(listed);

        RowScorer scorer(database, query, weights.weights);
        PassageRanking ranking(weights.weights, ranks, limit,
                               documents ? std::nullopt : std::optional<std::size_t>(perDocument));
        std::size_t next = 0;
        std::optional<std::vector<const ScoredRow*>> chosen;
        while (!(chosen = ranking.chosen(next < listed.size() ? std::optional(listed[next].bm25) : std::nullopt)))
            if (auto row = scorer.read(listed[next++])) ranking.add(std::move(*row));

        Found found{{}, weights.absent};
        for (const ScoredRow* row : *chosen) {
            // Read in the same transaction as the row, so it is the same passage still.
            auto hit = hitOf(database, row->passage);
            if (!hit) continue;
            hit->coverage = row->coverage;
            hit->match = row->match;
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
