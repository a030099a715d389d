/*
 * Answers listing, word search and line reads from one list of files, which walked() builds under
 * the lock on first use. File contents are not kept: textLines() reads the file again for a search
 * or a read and applies the deny list once more. Words and text are lower-cased and compared by
 * substring. The display names that list() and search() give out are what read() looks up first,
 * so the three must keep sharing displayName().
 */
#include "citations/FolderShelf.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "citations/FolderCheck.h"
#include "citations/FolderWalk.h"
#include "citations/SnapshotDenyList.h"
#include "citations/TextLines.h"
#include "platform/BeneathFolder.h"
#include "platform/Text.h"
#include "system/CanonicalPath.h"

namespace nivlet {

namespace {

bool isSearchCharacter(UChar32 c) { return Text::isWordCharacter(c) || c == '_' || c == '.' || c == '-'; }

std::vector<std::string> pathComponents(const std::string& path) {
    std::vector<std::string> list;
    for (const auto& part : std::filesystem::path(path))
        if (part != "/" && !part.empty()) list.push_back(part.string());
    return list;
}

// Document files are read through FolderDocuments, never as text: their bytes would only
// fail the text test after being read whole.
bool isDocumentPath(const std::string& path) {
    const std::string extension = Text::lowercased(std::filesystem::path(path).extension().string());
    return extension == ".pdf" || extension == ".docx";
}

// Both ends are included, and last must be below lines.size(); nothing here checks it.
std::string joinedLines(const std::vector<std::string_view>& lines, std::size_t first, std::size_t last) {
    std::string text;
    for (std::size_t k = first; k <= last; ++k) {
        if (k > first) text += '\n';
        text += lines[k];
    }
    return text;
}

// Counts distinct words, not occurrences, and by substring: "list" is found in "listing". The text
// must already be lower-cased, as words() has made the words.
std::size_t containedWords(std::string_view lowered, const std::vector<std::string>& words) {
    return static_cast<std::size_t>(std::count_if(words.begin(), words.end(), [&](const std::string& word) {
        return lowered.find(word) != std::string_view::npos;
    }));
}

}  // namespace

// labels_ is built from the member, as the parameter has been moved from by then; this needs
// folders_ to stay declared before labels_.
FolderShelf::FolderShelf(std::vector<std::string> folders) : folders_(std::move(folders)), labels_(labels(folders_)) {}

std::vector<std::string> FolderShelf::words(std::string_view text) {
    const std::string lowered = Text::lowercased(text);
    const std::vector<std::size_t> bounds = Text::graphemeBoundaries(lowered);
    std::vector<std::string> found;
    std::string run;
    std::size_t runLength = 0;
    auto finish = [&] {
        // Length counts graphemes, not bytes, so a single accented letter is dropped too. "To be a
        // To" gives "to" and "be".
        if (runLength >= 2 && std::find(found.begin(), found.end(), run) == found.end()) found.push_back(run);
        run.clear();
        runLength = 0;
    };
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const std::string_view character = std::string_view(lowered).substr(bounds[k], bounds[k + 1] - bounds[k]);
        if (isSearchCharacter(Text::firstScalar(character))) {
            run += character;
            ++runLength;
        } else {
            finish();
        }
    }
    finish();
    return found;
}

// A label starts as the folder's last name and grows leftwards while it collides: "/a/src",
// "/b/src" and "/c/docs" give "a/src", "b/src" and "docs".
std::vector<std::string> FolderShelf::labels(const std::vector<std::string>& folders) {
    std::vector<std::vector<std::string>> names;
    for (const std::string& folder : folders) names.push_back(pathComponents(folder));
    std::vector<std::size_t> depth(folders.size(), 1);
    auto label = [&](std::size_t i) {
        std::string text;
        const std::size_t count = std::min(depth[i], names[i].size());
        for (std::size_t k = names[i].size() - count; k < names[i].size(); ++k) text += (text.empty() ? "" : "/") + names[i][k];
        return text;
    };
    // Lengthen the labels that collide, one name at a time, while that can tell them apart.
    for (bool changed = true; changed;) {
        changed = false;
        std::map<std::string, std::vector<std::size_t>> byLabel;
        for (std::size_t i = 0; i < folders.size(); ++i) byLabel[label(i)].push_back(i);
        for (const auto& [text, group] : byLabel) {
            if (group.size() < 2) continue;
            for (std::size_t i : group)
                if (depth[i] < names[i].size()) {
                    // Depth never passes the number of names, so the outer loop ends even when two
                    // paths are identical.
                    ++depth[i];
                    changed = true;
                }
        }
    }
    // The same folder linked twice keeps one label per link.
    std::vector<std::string> result;
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::string text = label(i);
        // "/a/src" linked twice gives "a/src" and "a/src (2)".
        const int n = ++seen[text];
        result.push_back(n == 1 ? text : text + " (" + std::to_string(n) + ")");
    }
    return result;
}

const std::vector<FolderShelf::File>& FolderShelf::walked() {
    // Held through the whole walk, so threads arriving meanwhile wait and share its result. The
    // list does not change once set, which is why callers may use the reference after the lock is
    // released.
    std::lock_guard guard(lock_);
    if (walked_) return *walked_;
    std::vector<File> files;
    const std::string home = homeFolder();
    for (std::size_t f = 0; f < folders_.size(); ++f) {
        // A folder that may not be linked (one that holds keys, or a system folder) shows
        // nothing, however it came to be linked.
        if (auto refused = FolderCheck::refusal(canonicalPath(folders_[f]), home);
            refused && refused->kind() == FolderError::Case::keptFromModels)
            continue;
        try {
            // The limit applies to each folder, not to the whole shelf. The temporary FolderWalk
            // lives until the loop ends, so its paths can be moved out.
            for (FolderWalk::File& file : FolderWalk::of(folders_[f], FolderCheck::maxFiles).files)
                files.push_back({f, std::move(file.path), file.size});
        } catch (const std::exception&) {
            // A folder that cannot be walked shows no files.
        }
    }
    // Stored even when empty, so a folder that failed to walk is not tried again by this shelf.
    walked_ = std::move(files);
    return *walked_;
}

std::string FolderShelf::displayName(const File& file) const {
    return folders_.size() < 2 ? file.path : labels_[file.folder] + "/" + file.path;
}

std::unique_ptr<const FolderShelf::FileText> FolderShelf::textLines(const File& file) const {
    // The deny list again: the file may have been renamed since the walk.
    if (isDocumentPath(file.path) || SnapshotDenyList::denies(file.path)) return nullptr;
    const auto bytes = BeneathFolder::read(folders_[file.folder], file.path, FolderWalk::largeFile);
    if (!bytes) return nullptr;
    auto decoded = TextLines::decoded(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!decoded) return nullptr;
    auto text = std::make_unique<FileText>();
    text->text = std::move(*decoded);
    // Split only after the move: the views must point into the string's final place, and a short
    // string may keep its characters inside the object itself.
    text->lines = TextLines::split(text->text);
    // search() subtracts one from the line count and read() clamps to 1..n, so both need at least
    // one line.
    if (text->lines.empty()) text->lines.emplace_back();
    return text;
}

FolderShelf::Listed FolderShelf::list(const std::optional<std::string>& filter, std::size_t limit) {
    const std::vector<std::string> wanted = filter ? words(*filter) : std::vector<std::string>{};
    Listed listed;
    std::int64_t kept = 0;
    for (const File& file : walked()) {
        std::string name = displayName(file);
        // Without a filter, or with one that holds no words, wanted is empty and 0 == 0 lets each
        // name through.
        if (containedWords(Text::lowercased(name), wanted) != wanted.size()) continue;
        // Counting goes on past the limit: five matches with a limit of 3 give three names and
        // more = 2.
        if (static_cast<std::size_t>(kept++) < limit) listed.names.push_back(std::move(name));
    }
    listed.more = std::max<std::int64_t>(kept - static_cast<std::int64_t>(limit), 0);
    return listed;
}

std::vector<FolderShelf::Passage> FolderShelf::search(std::string_view query, std::size_t limit) {
    const std::vector<std::string> wanted = words(query);
    if (wanted.empty()) return {};
    struct Scored {
        Passage passage;
        std::size_t score;
    };
    std::vector<Scored> found;
    std::int64_t total = 0;
    for (const File& file : walked()) {
        if (isDocumentPath(file.path)) continue;
        // Tested before the size is added, so the file that crosses the budget is still read. The
        // budget is one byte under 48 MiB, so a total of exactly 48 MiB stops the loop.
        if (total > searchBudget) break;
        total += file.size;
        const std::size_t pathHits = containedWords(Text::lowercased(file.path), wanted);
        const auto text = textLines(file);
        if (!text) continue;
        const std::vector<std::string_view>& lines = text->lines;
        // Lower-casing changes no line end, so the lower-cased text has the same lines.
        const std::string lowered = Text::lowercased(text->text);
        std::vector<std::string_view> loweredLines = TextLines::split(lowered);
        // Gives an empty file the one empty line textLines() added, so the indexes below fit both
        // lists.
        loweredLines.resize(lines.size());
        std::size_t best = 0, lineHits = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const std::size_t hits = containedWords(loweredLines[k], wanted);
            // Strictly more, so the first of equally good lines wins.
            if (hits > lineHits) {
                lineHits = hits;
                best = k;
            }
        }
        // Without a matching line, the path must hold all the words; best is then still 0 and the
        // passage is the top of the file.
        if (lineHits == 0 && pathHits != wanted.size()) continue;
        const std::size_t context = static_cast<std::size_t>(searchContext);
        const std::size_t first = best > context ? best - context : 0;
        const std::size_t last = std::min(best + context, lines.size() - 1);
        found.push_back({{FolderLines(folders_[file.folder], file.path, static_cast<std::int64_t>(first) + 1,
                                      static_cast<std::int64_t>(last) + 1),
                          displayName(file), joinedLines(lines, first, last)},
                         4 * lineHits + pathHits});
    }
    // Two words on the best line and one in the path score 4 * 2 + 1 = 9. Equal scores keep the
    // order of the walk.
    std::stable_sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<Passage> passages;
    for (std::size_t k = 0; k < found.size() && k < limit; ++k) passages.push_back(std::move(found[k].passage));
    return passages;
}

FolderShelf::Passage FolderShelf::read(std::string_view name, std::optional<std::int64_t> from,
                                       std::optional<std::int64_t> to) {
    const std::string wanted(Text::trimmed(name, Text::isWhitespaceOrNewline));
    const std::vector<File>& files = walked();
    // A display name wins over a relative path; a relative path present in several folders means
    // the one linked first.
    auto file = std::find_if(files.begin(), files.end(), [&](const File& f) { return displayName(f) == wanted; });
    if (file == files.end())
        file = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.path == wanted; });
    if (file == files.end())
        throw Failure("No file " + wanted + " in the linked folders. Use list_files or search_files for its name.");
    const auto text = textLines(*file);
    if (!text) throw Failure(wanted + " is not text.");
    const auto n = static_cast<std::int64_t>(text->lines.size());
    const std::int64_t first = from ? std::clamp<std::int64_t>(*from, 1, n) : 1;
    std::int64_t last = std::min(first + readLines - 1, n);
    if (to) last = std::min(last, std::max(*to, first));
    return {FolderLines(folders_[file->folder], file->path, first, last), displayName(*file),
            joinedLines(text->lines, static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - 1))};
}

}  // namespace nivlet
