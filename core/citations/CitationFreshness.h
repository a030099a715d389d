#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "citations/PageFreshness.h"
#include "citations/SourceFreshness.h"
#include "model/CitedFile.h"
#include "model/Claim.h"

// How the lines a page's claims cite in its linked folder stand now: still there, moved,
// changed, or gone, judged from the record taken when the page was written.
namespace nivlet::CitationFreshness {

// What one check learned of the files by path, so that a file many references cite is
// judged, hashed and read once: its state against each record it was compared with, and its
// lines (nothing when they could not be read). A record counts by what the comparison reads
// of it: size, modification time and hash.
struct Files {
    using Compared = std::tuple<std::string, std::optional<std::int64_t>, std::optional<double>, std::optional<std::string>>;
    std::map<Compared, SourceFreshness::State> states;
    std::map<std::string, std::optional<std::vector<std::string>>> lines;
};

// Why a linked folder cannot be checked: nothing when it is a folder; "Folder moved or
// deleted. Locate it from the project" when it is really gone; else "Folder not reachable".
std::optional<std::string> folderProblem(const std::string& folder);

// The states of the claims' file references against the linked folder (none: a page
// without one); passage references are left current for `PageFreshness::apply`.
PageFreshness check(const std::vector<Claim>& claims, const std::optional<std::string>& folder);

// One reference against the folder, reading files through `files`.
PageFreshness::State state(const SourceRef& reference, const std::string& folder, Files& files);

// The cited lines as recorded against the file's lines now: current when the window still
// holds them (blank lines and indentation aside), moved when they stand elsewhere as often as
// they did (the place nearest the old one), else changed.
PageFreshness::State compare(const SourceRef& reference, const CitedFile& file, const std::vector<std::string>& lines);

// The numbers of the cited lines that differ from the record; all of them when none does.
std::vector<std::int64_t> changedLines(const SourceRef& reference, const CitedFile& file,
                                       const std::vector<std::string>& lines);

// The line about the folder: its problem, or how many claims changed, then how many moved.
std::string line(const std::optional<std::string>& unavailable,
                 const std::map<std::string, std::vector<PageFreshness::State>>& states);

}  // namespace nivlet::CitationFreshness
