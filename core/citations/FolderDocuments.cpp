#include "citations/FolderDocuments.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "citations/CollapsedText.h"
#include "citations/DocumentExport.h"
#include "citations/SnapshotDenyList.h"
#include "citations/TextLines.h"
#include "import/Importer.h"
#include "platform/BeneathFolder.h"
#include "platform/FileDescriptor.h"
#include "platform/Sha256.h"
#include "platform/Text.h"
#include "system/WorkingFolder.h"

namespace nivlet::FolderDocuments {

namespace {

struct Cache {
    std::mutex lock;
    std::string key;
    std::optional<std::string> text;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

// The bytes in a private file of their own (0600, in this user's 0700 working folder), so the
// import reads exactly what was hashed and nothing a link could swap in afterwards.
class PrivateCopy {
public:
    PrivateCopy(const Bytes& bytes, const std::string& extension) {
        std::string pattern = (temporaryWorkingFolder("Documents") / "document-XXXXXX").string();
        const int suffix = extension.empty() ? 0 : static_cast<int>(extension.size() + 1);
        if (suffix > 0) pattern += "." + extension;
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const FileDescriptor file(::mkstemps(name.data(), suffix));
        if (file.get() < 0) return;
        path_ = name.data();
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(file.get(), bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                ::unlink(path_.c_str());
                path_.clear();
                return;
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    ~PrivateCopy() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The document of the file, or nothing when it does not import within `limit` seconds.
// PDF and Word files are read in the reader process, which the stop ends for real.
std::optional<Document> imported(const std::string& path, double limit) {
    std::stop_source stop;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread timer([&] {
        std::unique_lock guard(lock);
        if (!finished.wait_for(guard, std::chrono::duration<double>(limit), [&] { return done; })) stop.request_stop();
    });
    std::optional<Document> document;
    try {
        document = Importer::onLargeStack([&] { return Importer::document(path, false, stop.get_token()); });
    } catch (const std::exception&) {
        // Every failure of the import (refusal, time-out, stop) means the file has no text.
    }
    {
        std::lock_guard guard(lock);
        done = true;
    }
    finished.notify_one();
    timer.join();
    return document;
}

std::optional<std::string> textOf(const Document& document) {
    std::string text;
    bool visible = false;
    for (const Block& block : document.blocks) {
        const std::string plain = DocumentExport::text(block);
        if (plain.empty()) continue;
        for (std::string_view line : TextLines::split(plain))
            for (const std::string& piece : DocumentExport::pieces(line)) {
                text += piece;
                text += '\n';
                visible = visible || !Text::trimmed(piece, Text::isWhitespaceOrNewline).empty();
            }
        text += '\n';
    }
    if (!visible) return std::nullopt;
    text.pop_back();  // the lines are joined, not ended, by line feeds
    return text;
}

}  // namespace

std::optional<std::string> text(const std::string& folder, const std::string& relative, double limit) {
    if (SnapshotDenyList::denies(relative)) return std::nullopt;
    const std::optional<Bytes> bytes = BeneathFolder::read(folder, relative, maxBytes);
    if (!bytes) return std::nullopt;
    const std::string key = hexPairs(Sha256::of(*bytes));
    Cache& shared = cache();
    {
        std::lock_guard guard(shared.lock);
        if (shared.key == key) return shared.text;
    }
    std::optional<std::string> made;
    const PrivateCopy copy(*bytes, Importer::extension(relative));
    if (!copy.path().empty())
        if (const auto document = imported(copy.path(), limit)) made = textOf(*document);
    std::lock_guard guard(shared.lock);
    shared.key = key;
    shared.text = made;
    return made;
}

std::optional<std::string> text(const std::filesystem::path& file, double limit) {
    return text(file.parent_path().string(), file.filename().string(), limit);
}

bool contains(std::string_view quote, const std::filesystem::path& file) {
    const std::optional<std::string> document = text(file);
    if (!document) return false;
    const CollapsedText lines(TextLines::split(*document));
    return lines.range(CollapsedText::ofQuote(quote).characters).has_value();
}

}  // namespace nivlet::FolderDocuments
