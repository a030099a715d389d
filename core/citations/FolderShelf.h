#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/PassageRecords.h"
#include "platform/Error.h"

namespace nivlet {

// The one way models and writers see the files of a project's linked folders: file names,
// the best passage of each file for a question's words, and numbered lines of one file.
// Each folder is walked once, when first needed, and kept for the shelf's life. Files are
// read beneath their folder without following links, only when they are regular files that
// the deny list allows, and never more than `FolderWalk::largeFile` bytes of them. Safe to
// use from several threads.
class FolderShelf {
public:
    struct Passage {
        FolderLines lines;  // the folder's path, the file's relative path, lines from 1, both ends included
        std::string name;   // the file's display name
        std::string text;   // the lines joined with line feeds
        bool operator==(const Passage&) const = default;
    };

    struct Listed {
        std::vector<std::string> names;
        std::int64_t more = 0;  // further names that matched beyond the limit
    };

    // A refusal, in the sentence handed back to the model.
    class Failure : public Error {
    public:
        using Error::Error;
    };

    // Files read by one search, at most (48 MiB reached stops it).
    static constexpr std::int64_t searchBudget = 50'331'647;
    // Lines returned by one read, at most.
    static constexpr std::int64_t readLines = 120;
    // Lines shown on each side of a search's best line.
    static constexpr std::int64_t searchContext = 4;

    // The linked folders by their resolved paths, in order.
    explicit FolderShelf(std::vector<std::string> folders);

    bool isEmpty() const { return folders_.empty(); }

    // The display names that hold every word of `filter` (all when there is none).
    Listed list(const std::optional<std::string>& filter, std::size_t limit);
    // At most one passage for each file, best first: the window around the line holding the
    // most query words. A query without words walks nothing and finds nothing.
    std::vector<Passage> search(std::string_view query, std::size_t limit);
    // Lines `from` to `to` (at most `readLines`) of the file with this display name or
    // relative path. Throws Failure when there is no such file or it is not text.
    Passage read(std::string_view name, std::optional<std::int64_t> from, std::optional<std::int64_t> to);

    // A text's search words: lower-cased runs of letters, numbers, "_", "." and "-" of two or
    // more characters, each once, in order of first occurrence.
    static std::vector<std::string> words(std::string_view text);

    // The names under which the folders' files are shown: the folder's last name, or as many
    // of its last names as tell it apart from the other folders ("a/src" and "b/src").
    static std::vector<std::string> labels(const std::vector<std::string>& folders);

private:
    struct File {
        std::size_t folder = 0;
        std::string path;
        std::int64_t size = 0;
    };

    const std::vector<File>& walked();
    std::string displayName(const File& file) const;
    // A file's text and its lines, views into it (an empty file has one empty line). Kept
    // where it was made, so the views stay valid.
    struct FileText {
        std::string text;
        std::vector<std::string_view> lines;
    };
    // Null when the file is not text.
    std::unique_ptr<const FileText> textLines(const File& file) const;

    std::vector<std::string> folders_;
    std::vector<std::string> labels_;
    std::mutex lock_;
    std::optional<std::vector<File>> walked_;
};

}  // namespace nivlet
