#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a file's bytes become text and the text becomes numbered lines. Every reader of linked
// files (the folder shelf, quote matching, cited lines, freshness) goes through these two, so
// a line number handed to a model is the same line when a citation comes back.
namespace nivlet::TextLines {

// The text of a file's bytes, decoded as the importer decodes text files (UTF-8, a UTF-16 or
// UTF-32 byte-order mark, repaired UTF-8, Windows-1252, Latin-1); nothing for bytes that are
// not text (a NUL in the first 8 KiB without a byte-order mark).
std::optional<std::string> decoded(std::string_view bytes);

// The lines of a text, cut at every line end: line feed, carriage return, carriage return
// with line feed (one end), vertical tab, form feed, next line (U+0085), line separator
// (U+2028) and paragraph separator (U+2029). Empty lines are kept, but a line end at the
// very end of the text does not open one more line, so an empty text has no lines and
// "a\nb\n" has two. The views point into `text`.
std::vector<std::string_view> split(std::string_view text);

// `split` of the decoded bytes, copied; no lines for bytes that are not text.
std::vector<std::string> fileLines(std::string_view bytes);
// The same, but nothing for bytes that are not text, so they can be told from an empty file.
std::optional<std::vector<std::string>> textFileLines(std::string_view bytes);
// `split` of a text, copied.
std::vector<std::string> copiedLines(std::string_view text);

}  // namespace nivlet::TextLines
