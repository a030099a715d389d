#include "library/ReadState.h"

#include <algorithm>

#include "library/DocumentRead.h"

namespace nivlet {

namespace {

constexpr std::array<std::string_view, 6> rawValues{"unread", "imported", "saved", "opened", "skimmed", "read"};
constexpr std::array<std::string_view, 6> titles{"Unread", "Imported", "Saved", "Opened", "Skimmed", "Read"};

// The later of a kept date and a candidate.
void keepLatest(std::optional<Date>& latest, const std::optional<Date>& date) {
    if (date && (!latest || *date > *latest)) latest = date;
}

}  // namespace

std::optional<ReadState> ReadState::fromRawValue(std::string_view raw) {
    for (ReadState state : allCases()) {
        if (state.rawValue() == raw) return state;
    }
    return std::nullopt;
}

const std::array<ReadState, 6>& ReadState::allCases() {
    static const std::array<ReadState, 6> cases{unread, imported, saved, opened, skimmed, read};
    return cases;
}

std::string_view ReadState::rawValue() const { return rawValues[static_cast<std::size_t>(value_)]; }

std::string_view ReadState::title() const { return titles[static_cast<std::size_t>(value_)]; }

std::string ReadState::line(std::optional<Date> date, Date relativeTo, const Calendar& calendar) const {
    std::string out(title());
    if (date) out += " " + shortDate(*date, relativeTo, calendar);
    return out;
}

std::string ReadState::shortDate(Date date, Date relativeTo, const Calendar& calendar) {
    const bool sameYear = calendar.year(date) == calendar.year(relativeTo);
    return calendar.format(date, sameYear ? "MMMd" : "yMMMd");
}

ReadState DocumentRead::state() const {
    if (readAt) return ReadState::read;
    if (skimmedAt) return ReadState::skimmed;
    if (openedAt) return ReadState::opened;
    if (savedAt) return ReadState::saved;
    if (importedAt) return ReadState::imported;
    return ReadState::unread;
}

std::optional<Date> DocumentRead::date() const {
    switch (state().value()) {
        case ReadState::read: return readAt;
        case ReadState::skimmed: return skimmedAt;
        case ReadState::opened: return openedAt;
        case ReadState::saved: return savedAt;
        case ReadState::imported: return importedAt;
        case ReadState::unread: return std::nullopt;
    }
    return std::nullopt;
}

std::string DocumentRead::readLine(const std::optional<std::string>& through, Date now,
                                   const Calendar& calendar) const {
    const ReadState current = state();
    if (current == ReadState::skimmed) return current.line(skimmedAt, now, calendar);
    if (current == ReadState::read) return ReadState::shortDate(*readAt, now, calendar);
    std::string out = "Not yet";
    if (through) out += " · " + *through + " through";
    return out;
}

namespace ReadRule {

double estimatedSeconds(std::int64_t words, std::int64_t wpm) {
    if (wpm <= 0) return 0;
    return static_cast<double>(words) / static_cast<double>(wpm) * 60.0;
}

bool reached(double focused, double estimated) { return focused > 0 && focused >= share * estimated; }

std::optional<std::pair<ReadState, Date>> state(IndexSpan range, const std::vector<SectionRead>& sections) {
    std::vector<const SectionRead*> overlapping;
    for (const SectionRead& section : sections) {
        if (!range.empty() && !section.tokens.empty() && section.tokens.lower < range.upper &&
            range.lower < section.tokens.upper)
            overlapping.push_back(&section);
    }
    if (overlapping.empty()) return std::nullopt;

    // Wide sums: stored token ranges are not trusted to be small.
    __int128 covered = 0;
    std::optional<Date> latestRead, latestPassed, latestOpened;
    for (const SectionRead* section : overlapping) {
        keepLatest(latestPassed, section->passedAt);
        keepLatest(latestOpened, section->openedAt);
        if (!section->readAt) continue;
        keepLatest(latestRead, section->readAt);
        covered += static_cast<__int128>(std::min(section->tokens.upper, range.upper)) -
                   std::max(section->tokens.lower, range.lower);
    }
    if (latestRead && covered * 2 >= static_cast<__int128>(range.upper) - range.lower) return std::pair{ReadState(ReadState::read), *latestRead};
    if (const auto skimmed = latestPassed ? latestPassed : latestRead)
        return std::pair{ReadState(ReadState::skimmed), *skimmed};
    return std::pair{ReadState(ReadState::opened), *latestOpened};
}

bool allRead(const std::vector<IndexSpan>& ranges, const std::vector<SectionRead>& sections) {
    if (ranges.empty()) return false;
    return std::all_of(ranges.begin(), ranges.end(), [&](IndexSpan range) {
        const auto found = state(range, sections);
        return found && found->first == ReadState::read;
    });
}

}  // namespace ReadRule

}  // namespace nivlet
