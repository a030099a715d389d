/*
 * Turns a file reference into a window of lines to show. read() goes through the reasons for
 * showing nothing, from the reference to the folder to the file, and returns the first that
 * applies; only then does it load the lines and hand them to reading(). That function seeks the
 * quote in the cited lines, then in the whole file, and falls back to the old place without marks.
 */
#include "citations/CitedLines.h"

#include <algorithm>
#include <map>

#include "citations/CitationFreshness.h"
#include "citations/CitedReason.h"
#include "citations/CollapsedText.h"
#include "citations/FolderDocuments.h"
#include "citations/SourceFreshness.h"
#include "citations/TextLines.h"
#include "platform/BeneathFolder.h"
#include "system/CanonicalPath.h"

namespace nivlet::CitedLines {

namespace {

constexpr std::string_view notText = "This file can't be shown as text";

std::vector<Line> lineWindow(const std::vector<std::string>& lines, std::int64_t first, std::int64_t last,
                         std::int64_t around, const std::map<std::int64_t, Text::Range>& quotes) {
    const auto count = static_cast<std::int64_t>(lines.size());
    std::vector<Line> out;
    for (std::int64_t i = std::max<std::int64_t>(first - around, 1); i <= std::min(last + around, count); ++i) {
        Line line{i, lines[static_cast<std::size_t>(i - 1)], first <= i && i <= last, std::nullopt};
        if (const auto quote = quotes.find(i); quote != quotes.end()) line.quote = quote->second;
        out.push_back(std::move(line));
    }
    return out;
}

// The lines of the file, or the reason they cannot be had.
std::variant<std::vector<std::string>, Unavailable> fileLines(const std::string& folder, const std::string& path,
                                                              bool isRendition) {
    if (isRendition) {
        const std::optional<std::string> text = FolderDocuments::text(folder, path);
        if (!text) return Unavailable{std::string(notText)};
        return TextLines::copiedLines(*text);
    }
    const std::optional<Bytes> bytes = BeneathFolder::read(folder, path, maxBytes);
    auto lines = bytes ? TextLines::textFileLines(toString(*bytes)) : std::nullopt;
    if (!lines) return Unavailable{std::string(notText)};
    // The move avoids copying the whole file into the variant.
    return std::move(*lines);
}

}  // namespace

Reading reading(const std::vector<std::string>& lines, const SourceRef& reference, std::int64_t around) {
    const auto count = static_cast<std::int64_t>(lines.size());
    // This must come before the clamps, whose upper bound may not be below the lower one.
    if (count == 0) return QuoteGone{};
    const std::int64_t first = std::clamp<std::int64_t>(reference.from, 1, count);
    const std::int64_t last = std::clamp<std::int64_t>(reference.to, first, count);
    const std::vector<std::string> quote = CollapsedText::ofQuote(reference.quote).characters;

    // The cited lines are tried first so that a quote occurring several times is marked where it
    // was cited, not at an earlier copy. Lines in the match count from the slice, hence first +
    // line below.
    const CollapsedText cited(std::vector<std::string>(lines.begin() + (first - 1), lines.begin() + last));
    if (const auto match = cited.range(quote)) {
        std::map<std::int64_t, Text::Range> quotes;
        for (const auto& [line, range] : cited.lineRanges(*match)) quotes[first + line] = range;
        return Found{lineWindow(lines, first, last, around, quotes)};
    }
    // This also finds a quote that begins in the cited lines but runs past them. A match holds at
    // least one visible character, so quotes has a first and a last entry to build the window
    // from.
    const CollapsedText whole(lines);
    if (const auto match = whole.range(quote)) {
        std::map<std::int64_t, Text::Range> quotes;
        for (const auto& [line, range] : whole.lineRanges(*match)) quotes[line + 1] = range;
        return Found{lineWindow(lines, quotes.begin()->first, quotes.rbegin()->first, around, quotes)};
    }
    return QuoteGone{lineWindow(lines, first, last, around, {})};
}

Reading read(const SourceRef& reference, const std::optional<std::string>& folder, std::int64_t around) {
    if (auto reason = CitedReason::unshowable(reference)) return Unavailable{*reason};
    if (!folder) return Unavailable{"Not from a folder"};
    if (auto problem = CitationFreshness::folderProblem(*folder)) return Unavailable{*problem};

    const bool isRendition = reference.file && reference.file->original;
    const std::string path = isRendition ? *reference.file->original : reference.path;
    const std::string location = *folder + "/" + path;
    // The added slash keeps a sibling out: /work/app-old/x starts with /work/app but not with
    // /work/app/.
    if (!canonicalPath(location).starts_with(canonicalPath(*folder) + "/"))
        return Unavailable{"File is outside the folder now"};
    const std::optional<SourceRecord::Status> status = SourceRecord::stat(location);
    if (!status) return Unavailable{SourceFreshness::isGone(location) ? "This file is gone" : "File not reachable"};
    // The size is tested here for both kinds of file, because the rendition branch of fileLines()
    // passes no limit on.
    if (static_cast<std::uint64_t>(status->size) > maxBytes) return Unavailable{std::string(notText)};

    auto lines = fileLines(*folder, path, isRendition);
    if (auto* unavailable = std::get_if<Unavailable>(&lines)) return *unavailable;
    return reading(std::get<std::vector<std::string>>(lines), reference, around);
}

}  // namespace nivlet::CitedLines
