#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/UUID.h"

namespace nivlet::PassageSearch {

// What ranking needs of one row the search read; the hit itself is read only for the rows chosen.
struct ScoredRow {
    std::int64_t passage = 0;
    UUID documentID;
    std::string heading;  // empty when absent, as sections are told apart
    std::vector<bool> matched;
    std::int64_t coverage = 0;
    double match = 0;
    double passageScore = 0;
    double bm25 = 0;
};

// Ranks the rows of one search as they are read, best bm25 first, and chooses the passages to
// return as soon as the rows not yet read can no longer change the choice. A row's place depends
// on the rows read after it only through its section's and document's words, and a row read later
// scores at most its own smaller rank share plus full marks for the rest; so a cheap query whose
// best rows hold every word is decided after a few rows, not after every row the statement kept.
// The choice is exactly the one made after reading every row: the final score orders the rows
// (equal scores keep the bm25 order), and a document met more than `perDocument` times is passed
// over when the cap applies.
class PassageRanking {
public:
    // `ranks` false: the rows keep the order they are read in (a search without match text).
    PassageRanking(const std::vector<double>& weights, bool ranks, std::int64_t limit,
                   std::optional<std::size_t> perDocument);

    // The next row, in the order the statement gives (bm25, then rowid, when ranking).
    void add(ScoredRow row);

    // The rows chosen, best first, once they are sure: `next` is the bm25 of the next row still
    // to read (no row read later scores better), or absent when every row has been read.
    std::optional<std::vector<const ScoredRow*>> chosen(std::optional<double> next);

private:
    struct Flags {
        std::vector<bool> words;  // a position is set when some row read holds the word
        double share = 0;         // the part of the score these flags give
    };
    struct Placed {
        std::size_t row;  // in reading order
        double lower;     // the score with the rows read so far
        double upper;     // the most it can reach: `lower` when no later row can change it
    };

    void orInto(Flags& flags, const std::vector<bool>& matched, double share) const;
    double rankPart(double bm25) const;
    std::vector<Placed> bounds(bool complete) const;
    std::vector<const ScoredRow*> choose(const std::vector<std::size_t>& order, bool& filled) const;

    std::vector<double> weights_;
    double total_ = 0;
    bool ranks_;
    std::int64_t limit_;
    std::optional<std::size_t> perDocument_;
    std::optional<double> minimum_;  // the best bm25: the first row's

    std::vector<ScoredRow> rows_;
    std::vector<std::size_t> sectionOf_, documentOf_;
    std::map<std::pair<UUID, std::string>, std::size_t> sectionIndex_;
    std::map<UUID, std::size_t> documentIndex_;
    std::vector<Flags> sections_, documents_;
    // A sure choice needs at least `limit` rows that cannot be overtaken; until then the full
    // check is skipped, and after a failed one it waits for a few more rows.
    std::size_t nextCheck_ = 0;
};

}  // namespace nivlet::PassageSearch
