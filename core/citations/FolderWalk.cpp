#include "citations/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "citations/IgnoreRules.h"
#include "citations/RepositoryIgnores.h"
#include "citations/SnapshotDenyList.h"
#include "platform/BeneathFolder.h"
#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// Build output and installed dependencies: large, generated, never the reader's own words.
constexpr std::array<std::string_view, 11> buildFolders{
    "node_modules", ".venv", "venv", "__pycache__", ".build", "deriveddata", "pods", ".gradle", ".next", "dist", "target"};

enum class EntryKind { link, folder, file, other };

struct WalkEntry {
    std::string name;
    std::optional<EntryKind> kind;  // nothing when the entry could not be examined
    std::int64_t size = 0;
};

struct Listing {
    std::vector<WalkEntry> entries;
    std::optional<IgnoreRules> rules;
};

// The folder at `relative` beneath `root`, opened without following a link on the way.
int openFolder(int root, const std::string& relative) {
    if (relative.empty()) return ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how));
}

std::optional<IgnoreRules> ignoreRules(int folder, const WalkEntry& entry) {
    if (entry.kind != EntryKind::file || entry.size > FolderWalk::largestIgnoreFile) return std::nullopt;
    const FileDescriptor file(BeneathFolder::open(folder, entry.name));
    if (!file.open()) return std::nullopt;
    return IgnoreRules::ofFile(BeneathFolder::readRegularFile(file.get(), FolderWalk::largestIgnoreFile));
}

// Every entry of the folder with its kind and size, and its ignore file's rules; nothing
// (errno set) when the folder cannot be opened or listed. The folder is closed before the
// walk goes deeper, so a deep tree holds no more than one listing open.
std::optional<Listing> list(int root, const std::string& relative) {
    FileDescriptor folder(openFolder(root, relative));
    if (!folder.open()) return std::nullopt;
    DIR* stream = ::fdopendir(folder.get());
    if (stream == nullptr) {
        const int error = errno;
        folder.reset();
        errno = error;
        return std::nullopt;
    }
    const int fd = folder.release();  // the stream closes it
    Listing listing;
    errno = 0;
    while (const dirent* item = ::readdir(stream)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        WalkEntry entry{std::string(name), std::nullopt, 0};
        struct stat info {};
        if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.kind = S_ISLNK(info.st_mode) ? EntryKind::link
                         : S_ISDIR(info.st_mode) ? EntryKind::folder
                         : S_ISREG(info.st_mode) ? EntryKind::file
                                                 : EntryKind::other;
            entry.size = static_cast<std::int64_t>(info.st_size);
        }
        if (name == ".gitignore") listing.rules = ignoreRules(fd, entry);
        listing.entries.push_back(std::move(entry));
        errno = 0;
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    // Code-point order is the byte order of UTF-8 names.
    std::sort(listing.entries.begin(), listing.entries.end(), [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
    return listing;
}

bool isDocument(std::string_view name) {
    const std::string extension = Text::lowercased(std::filesystem::path(name).extension().string());
    return extension == ".pdf" || extension == ".docx";
}

class FolderWalker {
public:
    // The rules of the repository around the walked folder count as rules of the folders
    // above it: the walk's lower-cased path starts with their names, and their depths are
    // counted from the repository's top.
    FolderWalker(int root, std::int64_t limit, std::stop_token stop, RepositoryIgnores repository)
        : root_(root),
          limit_(limit),
          stop_(std::move(stop)),
          lowered_(std::move(repository.above)),
          stack_(std::move(repository.rules)),
          ignoresAll_(repository.ignoresAll) {}

    FolderWalk walk() {
        folder();
        return std::move(result_);
    }

private:
    // Walks the folder that `names_` lead to (`lowered_` holds them lower-cased); entries are
    // pushed onto both while they are looked at, so the path is never copied per level.
    void folder() {
        if (stop_.stop_requested()) throw Cancelled();
        const std::string relative = joined(names_);
        std::optional<Listing> listing = list(root_, relative);
        if (!listing) {
            if (names_.empty()) throw std::system_error(errno, std::generic_category(), "cannot list the folder");
            ++result_.unreadable;
            return;
        }
        const std::size_t depth = lowered_.size();
        if (listing->rules) stack_.emplace_back(depth, std::move(*listing->rules));

        for (const WalkEntry& entry : listing->entries) {
            const std::string lower = Text::lowercased(entry.name);
            if (lower == ".git") continue;
            if (!entry.kind) {
                ++result_.unreadable;
                continue;
            }
            names_.push_back(entry.name);
            lowered_.push_back(lower);
            const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
            if (*entry.kind == EntryKind::link) {
                ++result_.links;
            } else if (*entry.kind == EntryKind::folder) {
                if (std::find(buildFolders.begin(), buildFolders.end(), lower) != buildFolders.end())
                    ++result_.ignored;
                else if (SnapshotDenyList::deniesFolder(path))
                    result_.denied.push_back(path);
                else if (ignores(true))
                    ++result_.ignored;
                else
                    folder();
            } else if (*entry.kind == EntryKind::file) {
                if (lower == ".ds_store") {
                    ++result_.ignored;
                } else if (SnapshotDenyList::denies(path)) {
                    result_.denied.push_back(path);
                } else if (ignores(false)) {
                    ++result_.ignored;
                } else if (entry.size > FolderWalk::largeFile && !isDocument(lower)) {
                    ++result_.large;
                } else if (static_cast<std::int64_t>(result_.files.size()) >= limit_) {
                    result_.stopped = true;
                } else {
                    result_.files.push_back({path, entry.size});
                }
            }
            names_.pop_back();
            lowered_.pop_back();
            if (result_.stopped) break;
        }
        while (!stack_.empty() && stack_.back().first >= depth) stack_.pop_back();
    }

    // The deepest ignore file with a say decides.
    bool ignores(bool isFolder) const {
        if (ignoresAll_) return true;
        for (auto entry = stack_.rbegin(); entry != stack_.rend(); ++entry)
            if (auto decision = entry->second.decide(lowered_, entry->first, isFolder)) return *decision;
        return false;
    }

    static std::string joined(const std::vector<std::string>& names) {
        std::string path;
        for (const std::string& name : names) path += (path.empty() ? "" : "/") + name;
        return path;
    }

    int root_;
    std::int64_t limit_;
    std::stop_token stop_;
    FolderWalk result_;
    std::vector<std::string> names_, lowered_;
    std::vector<std::pair<std::size_t, IgnoreRules>> stack_;
    bool ignoresAll_;
};

}  // namespace

FolderWalk FolderWalk::of(const std::string& folder, std::int64_t limit, std::stop_token stop) {
    const FileDescriptor root(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.get() < 0) throw std::system_error(errno, std::generic_category(), "cannot open the folder");
    return FolderWalker(root.get(), limit, std::move(stop), RepositoryIgnores::of(folder)).walk();
}

}  // namespace nivlet
