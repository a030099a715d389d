/*
 * Compares the lines recorded with a page's file references with the linked folder, giving one
 * list of states per claim in the order of its sources. check() rules out an unusable folder
 * first; state() then settles what the file's record can settle, and only a changed file has its
 * text read, for compare() or for a search for the quote. One Files cache serves one check() and
 * must serve one folder, since its lines are keyed by the path within that folder. line() turns
 * the finished map into a sentence.
 */
#include "citations/CitationFreshness.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "citations/CitedLines.h"
#include "citations/CollapsedText.h"
#include "citations/FolderDocuments.h"
#include "citations/SourceFreshness.h"
#include "citations/TextLines.h"
#include "platform/BeneathFolder.h"
#include "platform/Text.h"

namespace nivlet::CitationFreshness {

namespace {

using PageState = PageFreshness::State;

std::string_view trimmed(std::string_view line) { return Text::trimmed(line, Text::isWhitespaceOrNewline); }

// Takes the half-open, 0-based range from..to and stops at the end of lines, so a range past the
// end gives fewer entries or none. The results are views into lines, which must outlive them.
std::vector<std::string_view> significant(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
    std::vector<std::string_view> kept;
    for (std::size_t k = from; k < to && k < lines.size(); ++k)
        if (const std::string_view line = trimmed(lines[k]); !line.empty()) kept.push_back(line);
    return kept;
}

const std::optional<std::vector<std::string>>& linesOf(const std::string& folder, const std::string& path,
                                                       Files& files) {
    // A failed read is kept as nullopt too, so an unreadable file is tried only once. The returned
    // reference survives later insertions because std::map does not move its entries.
    auto known = files.lines.find(path);
    if (known == files.lines.end()) {
        // Read beneath the folder without following links, as cited lines are shown.
        const auto bytes = BeneathFolder::read(folder, path, CitedLines::maxBytes);
        known = files.lines.emplace(path, bytes ? TextLines::textFileLines(toString(*bytes)) : std::nullopt).first;
    }
    return known->second;
}

const SourceFreshness::State& fileState(const std::string& path, const SourceRecord& record, Files& files) {
    // The record is part of the key because two references to one path may carry different
    // records, and the file can match one and not the other.
    const Files::Compared key{path, record.size, record.modified, record.hash};
    auto known = files.states.find(key);
    if (known == files.states.end()) known = files.states.emplace(key, SourceFreshness::check(path, record)).first;
    return known->second;
}

}  // namespace

std::optional<std::string> folderProblem(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
    if (SourceFreshness::isGone(folder)) return "Folder moved or deleted. Locate it from the project";
    return "Folder not reachable";
}

PageFreshness check(const std::vector<Claim>& claims, const std::optional<std::string>& folder) {
    if (!folder) return PageFreshness(false, std::nullopt, {});
    std::map<std::string, std::vector<PageState>> states;
    if (auto problem = folderProblem(*folder)) {
        // One Unknown per source keeps the list parallel to claim.sources, as in the normal path
        // below.
        for (const Claim& claim : claims) states[claim.id] = std::vector<PageState>(claim.sources.size(), PageFreshness::Unknown{});
        return PageFreshness(true, std::move(problem), std::move(states));
    }
    Files files;
    for (const Claim& claim : claims) {
        std::vector<PageState> list;
        for (const SourceRef& reference : claim.sources) list.push_back(state(reference, *folder, files));
        states[claim.id] = std::move(list);
    }
    return PageFreshness(true, std::nullopt, std::move(states));
}

PageState state(const SourceRef& reference, const std::string& folder, Files& files) {
    // A reference whose check did not pass is left current, so it never adds to the changed count
    // in line().
    if (reference.passage || !reference.check.is<SourceRef::Passed>()) return PageFreshness::Current{};
    if (!reference.file) return PageFreshness::Unknown{};
    const CitedFile& cited = *reference.file;
    const std::string& path = cited.original ? *cited.original : reference.path;
    const SourceFreshness::State& file = fileState(folder + "/" + path, cited.record, files);
    if (file.is<SourceFreshness::Current>()) return PageFreshness::Current{};
    // Without recorded lines there is nothing to compare, so the reference stays current even when
    // its file is gone; the same holds for a changed file below.
    if (file.is<SourceFreshness::Gone>()) return cited.lines.empty() ? PageState(PageFreshness::Current{}) : PageState(PageFreshness::SourceGone{});
    if (!file.is<SourceFreshness::Changed>()) return PageFreshness::Unknown{};
    if (cited.lines.empty()) return PageFreshness::Current{};
    // With an original, the quote is sought in that document's text instead of comparing lines, so
    // this branch never yields Moved.
    if (cited.original)
        return FolderDocuments::contains(reference.quote, folder, *cited.original) ? PageState(PageFreshness::Current{})
                                                                                   : PageState(PageFreshness::Changed{});
    const auto& lines = linesOf(folder, path, files);
    if (!lines) return PageFreshness::Unknown{};
    return compare(reference, cited, *lines);
}

PageState compare(const SourceRef& reference, const CitedFile& file, const std::vector<std::string>& lines) {
    const std::vector<std::string_view> saved = significant(file.lines, 0, file.lines.size());
    if (saved.empty()) return PageFreshness::Current{};
    const auto count = static_cast<std::int64_t>(lines.size());
    const std::int64_t first = std::max<std::int64_t>(reference.from, 1);
    const std::int64_t last = std::min(count, std::max(reference.from, reference.to));
    if (count >= first && significant(lines, static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last)) == saved)
        return PageFreshness::Current{};

    const std::vector<std::int64_t> starts = placeStarts(file.lines, lines);
    // If the text stood in several places and one is lost, the lost one may be the cited one: with
    // places at 3 and only 2 found, the result is changed.
    const bool enough = file.places > 1 ? static_cast<std::int64_t>(starts.size()) >= file.places : !starts.empty();
    if (enough) {
        // Starts are 0-based and line numbers 1-based. With from at 21, old is 20; of starts 5, 18
        // and 40 the nearest is 18, giving Moved{19}, and a tie goes to the earlier place. The
        // number can equal the old one: a blank line put between cited lines fails the window test
        // but leaves the start where it was.
        const std::int64_t old = reference.from - 1;
        const auto nearest = std::min_element(starts.begin(), starts.end(), [&](std::int64_t a, std::int64_t b) {
            return std::llabs(a - old) < std::llabs(b - old);
        });
        return PageFreshness::Moved{*nearest + 1};
    }
    return PageFreshness::Changed{changedLines(reference, file, lines)};
}

std::vector<std::int64_t> changedLines(const SourceRef& reference, const CitedFile& file,
                                       const std::vector<std::string>& lines) {
    // last is at least from, so the fallback at the end always has a line to add and the result is
    // never empty.
    const std::int64_t last = std::max(reference.from, reference.to);
    std::vector<std::int64_t> changed;
    for (std::int64_t i = reference.from; i <= last; ++i) {
        const std::int64_t k = i - reference.from;
        const bool hasSaved = k < static_cast<std::int64_t>(file.lines.size());
        const bool hasCurrent = i >= 1 && i <= static_cast<std::int64_t>(lines.size());
        if (!hasSaved && !hasCurrent) continue;
        // After the continue above, equal flags mean that both lines exist, so neither index can
        // run past its list.
        if (hasSaved != hasCurrent ||
            trimmed(file.lines[static_cast<std::size_t>(k)]) != trimmed(lines[static_cast<std::size_t>(i - 1)]))
            changed.push_back(i);
    }
    if (changed.empty())
        for (std::int64_t i = reference.from; i <= last; ++i) changed.push_back(i);
    return changed;
}

std::string line(const std::optional<std::string>& unavailable, const std::map<std::string, std::vector<PageState>>& states) {
    if (unavailable) return "Not checked. " + *unavailable;
    std::int64_t changed = 0, moved = 0;
    for (const auto& [claim, list] : states) {
        // A claim counts once however many of its references changed, and one with both changed
        // and moved references counts in both totals. Unknown states count in neither.
        if (std::any_of(list.begin(), list.end(), [](const PageState& s) { return s.is<PageFreshness::Changed>() || s.is<PageFreshness::SourceGone>(); }))
            ++changed;
        if (std::any_of(list.begin(), list.end(), [](const PageState& s) { return s.is<PageFreshness::Moved>(); })) ++moved;
    }
    std::string out = changed == 0 ? std::string("No cited line changed")
                                   : std::to_string(changed) + (changed == 1 ? " claim" : " claims") + " changed";
    if (moved > 0) out += " · " + std::to_string(moved) + " moved";
    return out;
}

}  // namespace nivlet::CitationFreshness
