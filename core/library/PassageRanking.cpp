#include "library/PassageRanking.h"

#include <algorithm>
#include <limits>

namespace nivlet::PassageSearch {

namespace {

constexpr double rankShare = 0.2;
constexpr double sectionShare = 0.25;
constexpr double documentShare = 0.15;

// Weights at the set positions, over the positions both lists have.
double weightOf(const std::vector<bool>& flags, const std::vector<double>& weights) {
    double sum = 0;
    for (std::size_t i = 0; i < std::min(flags.size(), weights.size()); ++i)
        if (flags[i]) sum += weights[i];
    return sum;
}

}  // namespace

PassageRanking::PassageRanking(const std::vector<double>& weights, bool ranks, std::int64_t limit,
                               std::optional<std::size_t> perDocument)
    : weights_(weights), ranks_(ranks), limit_(limit), perDocument_(perDocument),
      nextCheck_(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0))) {
    for (double weight : weights_) total_ += weight;
}

void PassageRanking::add(ScoredRow row) {
    if (!minimum_) minimum_ = std::min(0.0, row.bm25);
    const auto [section, newSection] = sectionIndex_.try_emplace({row.documentID, row.heading}, sections_.size());
    if (newSection) sections_.emplace_back();
    const auto [document, newDocument] = documentIndex_.try_emplace(row.documentID, documents_.size());
    if (newDocument) documents_.emplace_back();
    orInto(sections_[section->second], row.matched, sectionShare);
    orInto(documents_[document->second], row.matched, documentShare);
    sectionOf_.push_back(section->second);
    documentOf_.push_back(document->second);
    rows_.push_back(std::move(row));
}

void PassageRanking::orInto(Flags& flags, const std::vector<bool>& matched, double share) const {
    if (flags.words.size() < matched.size()) flags.words.resize(matched.size(), false);
    for (std::size_t i = 0; i < matched.size(); ++i)
        if (matched[i]) flags.words[i] = true;
    flags.share = total_ > 0 ? weightOf(flags.words, weights_) / total_ * share : 0;
}

double PassageRanking::rankPart(double bm25) const {
    const double minimum = minimum_.value_or(std::min(0.0, bm25));
    return minimum < 0 ? bm25 / minimum * rankShare : 0;
}

// Each row's score now and the most it can reach. Scores are sums of the same parts in the same
// order as the final score, and every part only grows as rows are read, so `upper` bounds the
// final score and `lower == upper` means the final score is known.
std::vector<PassageRanking::Placed> PassageRanking::bounds(bool complete) const {
    const double most = total_ > 0 ? 1.0 : 0.0;
    std::vector<Placed> out;
    out.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const double base = rankPart(rows_[i].bm25) + rows_[i].passageScore;
        const double lower = base + sections_[sectionOf_[i]].share + documents_[documentOf_[i]].share;
        out.push_back({i, lower, complete ? lower : base + most * sectionShare + most * documentShare});
    }
    return out;
}

std::vector<const ScoredRow*> PassageRanking::choose(const std::vector<std::size_t>& order, bool& filled) const {
    std::vector<const ScoredRow*> out;
    std::vector<std::size_t> met(documents_.size(), 0);
    filled = limit_ <= 0;
    for (std::size_t row : order) {
        if (filled) break;
        if (perDocument_ && ++met[documentOf_[row]] > *perDocument_) continue;
        out.push_back(&rows_[row]);
        filled = static_cast<std::int64_t>(out.size()) >= limit_;
    }
    return out;
}

std::optional<std::vector<const ScoredRow*>> PassageRanking::chosen(std::optional<double> next) {
    const bool complete = !next;
    if (!complete && rows_.size() < nextCheck_) return std::nullopt;
    const auto waitForMore = [&] {
        nextCheck_ = rows_.size() + 1 + rows_.size() / 16;
        return std::nullopt;
    };
    bool filled = false;
    if (!ranks_) {
        std::vector<std::size_t> order(rows_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto out = choose(order, filled);
        if (filled || complete) return out;
        return waitForMore();
    }

    const std::vector<Placed> placed = bounds(complete);
    // A row not yet read scores at most its rank part and full marks for the rest; it comes
    // after every row read, so it overtakes none it only equals.
    const double most = total_ > 0 ? 1.0 : 0.0;
    const double unread = complete ? -std::numeric_limits<double>::infinity()
                                   : rankPart(*next) + most + most * sectionShare + most * documentShare;
    const auto sure = [&](const Placed& row) { return row.lower == row.upper && row.lower >= unread; };

    // Too few rows are sure to fill the limit, cap included: wait without sorting.
    if (!complete) {
        std::vector<std::size_t> met(documents_.size(), 0);
        std::int64_t candidates = 0;
        for (const Placed& row : placed)
            if (sure(row) && (!perDocument_ || ++met[documentOf_[row.row]] <= *perDocument_)) ++candidates;
        if (candidates < limit_) return waitForMore();
    }

    // The highest score an open row (read, its final score not yet known) can reach, and the
    // first such row in reading order among those that can reach it.
    double openBest = -std::numeric_limits<double>::infinity();
    std::size_t openFirst = rows_.size();
    std::vector<Placed> known;
    for (const Placed& row : placed) {
        if (row.lower == row.upper) {
            known.push_back(row);
        } else if (row.upper > openBest) {
            openBest = row.upper;
            openFirst = row.row;
        }
    }
    std::stable_sort(known.begin(), known.end(), [](const Placed& a, const Placed& b) { return a.lower > b.lower; });
    // The best known rows, for as long as none of the others can come before them.
    std::vector<std::size_t> order;
    for (const Placed& row : known) {
        const bool aboveOpen = row.lower > openBest || (row.lower == openBest && row.row < openFirst);
        if (!sure(row) || !aboveOpen) break;
        order.push_back(row.row);
    }
    auto out = choose(order, filled);
    if (filled || complete) return out;
    return waitForMore();
}

}  // namespace nivlet::PassageSearch
