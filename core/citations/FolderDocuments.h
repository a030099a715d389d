#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The plain text of a document file (PDF, Word) inside a linked folder, which the folder
// shelf cannot read as text: the file is imported as the library imports it, and its blocks'
// text is cut into lines as exported documents are. Cited lines of such files are numbered
// in this text. The one most recent text is kept, keyed by the file's SHA-256, so asking
// again for an unchanged file (even moved or renamed) does not import it again.
namespace nivlet::FolderDocuments {

// How long one import may take before it counts as failed.
inline constexpr double timeLimit = 120;
// The largest file read.
inline constexpr std::uint64_t maxBytes = std::uint64_t{256} << 20;

// The text of the file at `relative` beneath `folder`, opened without following links, when
// it is a regular file the deny list allows, of at most `maxBytes`, that imports within
// `limit` seconds to some text other than white space; nothing otherwise. Blocks the caller
// for the import; never throws.
std::optional<std::string> text(const std::string& folder, const std::string& relative, double limit = timeLimit);
// The same for a file named by its full path (its last name may not be a link).
std::optional<std::string> text(const std::filesystem::path& file, double limit = timeLimit);

// Whether the quote stands in the document's text, line breaks and runs of white space
// counting as one space, case counting. An empty quote is never found.
bool contains(std::string_view quote, const std::filesystem::path& file);
// The same for the file at `relative` beneath `folder`.
bool contains(std::string_view quote, const std::string& folder, const std::string& relative);

}  // namespace nivlet::FolderDocuments
