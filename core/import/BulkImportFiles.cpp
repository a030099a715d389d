// The files a choice of files and folders stands for.

#include <algorithm>
#include <memory>
#include <unordered_set>

#include <unicode/coll.h>

#include <sys/stat.h>

#include "import/BulkImport.h"

namespace nivlet::BulkImport {

namespace {

bool isHidden(const std::filesystem::path& path) { return path.filename().string().starts_with('.'); }

// Every file beneath `folder`: hidden entries and everything reached through a link are
// passed over (and counted in `walked`); folders that cannot be read are skipped
// and the walk goes on. Linux has no packages (folders shown as one file), so every folder is
// walked.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, Walked& walked) {
    namespace fs = std::filesystem;
    std::vector<fs::path> found;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return found;
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        const fs::directory_entry& entry = *walk;
        if (isHidden(entry.path())) {
            walk.disable_recursion_pending();
            ++walked.hidden;
            continue;
        }
        std::error_code typeError;
        const fs::file_status status = entry.symlink_status(typeError);
        if (typeError) {
            found.push_back(entry.path());
        } else if (fs::is_symlink(status)) {
            ++walked.links;
        } else if (!fs::is_directory(status)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Paths in the order people sort file names: by the user's locale, ignoring case, with runs
// of digits compared by their value.
void sortAsFileNames(std::vector<std::filesystem::path>& paths) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !collator) {
        std::stable_sort(paths.begin(), paths.end());
        return;
    }
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    collator->setStrength(icu::Collator::SECONDARY);
    std::vector<std::pair<std::string, std::filesystem::path>> keyed;
    keyed.reserve(paths.size());
    for (auto& path : paths) {
        const std::string text = path.string();
        const icu::UnicodeString units = icu::UnicodeString::fromUTF8(text);
        const int32_t length = collator->getSortKey(units, nullptr, 0);
        std::string key(static_cast<std::size_t>(length), '\0');
        collator->getSortKey(units, reinterpret_cast<uint8_t*>(key.data()), length);
        keyed.emplace_back(std::move(key), std::move(path));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) paths[i] = std::move(keyed[i].second);
}

// The path with the links of its folder resolved and its own name kept, or as it is when its
// folder cannot be resolved.
std::filesystem::path inResolvedFolder(const std::filesystem::path& file) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    const std::filesystem::path name = absolute.filename();
    if (error || name.empty() || name == "." || name == "..") return file;
    const std::filesystem::path folder = std::filesystem::canonical(absolute.parent_path(), error);
    return error ? file : folder / name;
}

}  // namespace

std::vector<std::filesystem::path> files(const std::vector<std::filesystem::path>& chosen,
                                         std::vector<Walked>* walked) {
    std::vector<std::filesystem::path> result;
    std::unordered_set<std::string> seen;
    for (const auto& url : chosen) {
        struct stat status {};
        std::vector<std::filesystem::path> list;
        Walked walk;
        if (::stat(url.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            list.push_back(inResolvedFolder(url));
        } else {
            std::error_code error;
            const std::filesystem::path folder = std::filesystem::canonical(url, error);
            list = filesIn(error ? url : folder, walk);
            sortAsFileNames(list);
        }
        walk.files = list.size();
        if (walked) walked->push_back(walk);
        for (auto& file : list) {
            if (seen.insert(standardizedPath(file)).second) result.push_back(std::move(file));
        }
    }
    return result;
}

}  // namespace nivlet::BulkImport
