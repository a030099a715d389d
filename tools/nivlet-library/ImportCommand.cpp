#include "ImportCommand.h"

#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <mutex>
#include <set>
#include <string>

#include "Shown.h"
#include "import/BulkImport.h"
#include "import/Importer.h"
#include "model/MarkdownImporter.h"

namespace nivlet::tools {

namespace {

// The signal that asked the run to stop (SIGINT or SIGTERM), 0 while none has: the import
// stops at once and the file it was reading stays queued.
volatile std::sig_atomic_t stopSignal = 0;

void requestStop(int signal) { stopSignal = signal; }

// "importing 3 of 30: name" on standard error while a file is read, when standard error is a
// terminal; cleared before the file's own line is printed. A read runs on a thread of the
// run's, so the line is written under a lock.
class ImportProgress {
public:
    ImportProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}

    // A new pass over the queue, with `waiting` files to read.
    void restart(std::int64_t waiting) {
        std::lock_guard guard(lock_);
        read_ = 0;
        waiting_ = waiting;
    }

    void reading(const std::filesystem::path& file) {
        if (!terminal_) return;
        std::lock_guard guard(lock_);
        ++read_;
        const std::string line = "importing " + std::to_string(read_) + " of " +
                                 std::to_string(std::max(read_, waiting_)) + ": " + shown(file.filename().string());
        std::cerr << "\r" << fitted(line) << "\x1B[K" << std::flush;
        shown_ = true;
    }

    void clear() {
        std::lock_guard guard(lock_);
        if (!shown_) return;
        std::cerr << "\r\x1B[K" << std::flush;
        shown_ = false;
    }

private:
    // The line cut to the terminal's width, so that it never wraps (a wrapped line could not be
    // taken back). Counts characters, not bytes; `shown` left no control character in it.
    static std::string fitted(const std::string& line) {
        winsize size{};
        const std::size_t columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
        std::size_t characters = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
            if (++characters > columns) return line.substr(0, i);
        }
        return line;
    }

    const bool terminal_;
    std::mutex lock_;
    std::int64_t read_ = 0;
    std::int64_t waiting_ = 0;
    bool shown_ = false;
};

// The files whose import left out text nested too deep (by queued location); the reads run
// on threads of the run's.
class NestedTooDeep {
public:
    void add(const std::string& location) {
        std::lock_guard guard(lock_);
        locations_.insert(location);
    }
    bool holds(const std::string& location) {
        std::lock_guard guard(lock_);
        return locations_.contains(location);
    }

private:
    std::mutex lock_;
    std::set<std::string> locations_;
};

void showItem(LibraryStore& store, const ImportItem& item, NestedTooDeep& nested) {
    const auto summary = item.documentID ? store.summary(*item.documentID) : std::nullopt;
    if (item.state == ImportItem::State::imported) {
        const std::int64_t words = summary ? summary->wordCount : 0;
        std::cout << "imported " << shown(summary ? summary->title : item.name()) << " (" << words
                  << (words == 1 ? " word)" : " words)")
                  << (nested.holds(item.location) ? "; text nested too deep was left out\n" : "\n");
    } else if (item.state == ImportItem::State::duplicate) {
        std::cout << "already in the library: " << shown(summary ? summary->title : "?") << " ("
                  << shown(item.location) << ")\n";
    } else {
        std::cout << "failed " << shown(item.location) << ": " << shown(item.detail.value_or("")) << "\n";
    }
    std::cout.flush();
}

// A write waits the connection's busy time-out behind another program's long write, then
// gives up with this error (SQLITE_BUSY).
bool isBusy(const std::string& detail) {
    return detail.starts_with("Library database error 5:");
}

// Queues the files given, then imports everything queued, also what an earlier run left when
// it was killed. What gave up busy is tried once more, with a word.
int importFiles(LibraryStore& store, bool recognize, std::vector<std::filesystem::path> files) {
    ImportProgress progress;
    NestedTooDeep nested;
    const BulkImport::Reader reader = [recognize, &progress, &nested](const std::filesystem::path& path,
                                                                      std::stop_token stop) {
        progress.reading(path);
        const MarkdownImporter::LeftOut leftOut;
        Document document = Importer::document(path, recognize, stop, Importer::Links::refused);
        if (leftOut.nestedTooDeep()) nested.add(path.string());
        return document;
    };

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    // What this run finished, as it was said.
    std::vector<ImportItem> done;
    for (bool mayRetry = true;; mayRetry = false) {
        bool queued = false, gaveUp = false;
        try {
            store.enqueueImports(files, systemNow());
            queued = true;
            progress.restart(tally(store.importItems()).pending);
            BulkImport::run(
                store, BulkImport::fileTimeout, [] { return stopSignal != 0; },
                [&](const ImportItem& item) {
                    const bool failed = item.state == ImportItem::State::failed;
                    gaveUp = gaveUp || (failed && isBusy(item.detail.value_or("")));
                    if (failed && mayRetry && isBusy(item.detail.value_or(""))) return;  // said once more below
                    progress.clear();
                    done.push_back(item);
                    showItem(store, item, nested);
                },
                BulkImport::LeftInHand::retry, reader);
        } catch (const LibraryStoreError& error) {
            progress.clear();
            if (!mayRetry || error.primaryCode() != SQLITE_BUSY) throw;
            gaveUp = true;
        }
        progress.clear();
        if (!mayRetry || !gaveUp) break;
        std::cerr << "nivlet-library: the library is busy with another program's work; trying once more\n";
        // Unless queuing itself gave up, only the files that gave up busy are queued again.
        if (queued) files.clear();
        for (const auto& item : store.importItems()) {
            if (item.state == ImportItem::State::failed && isBusy(item.detail.value_or("")))
                files.emplace_back(item.location);
        }
    }

    const ImportTally run = tally(done);
    std::cout << (stopSignal ? "stopped; " : "") << "this run: imported " << run.imported << ", duplicates "
              << run.duplicates << ", failed " << run.failed << "; left in the queue: "
              << tally(store.importItems()).left() << "\n";
    if (stopSignal == SIGINT) return interruptedStatus;
    return run.failed > 0 || stopSignal ? 1 : 0;
}

// Why a chosen folder stands for no file: "it holds only 2 hidden files or folders and 1 link,
// which are left out", or "it holds no files".
std::string whyNoFile(const BulkImport::Walked& walked) {
    const auto counted = [](std::int64_t count, const std::string& one, const std::string& many) {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    };
    std::string held;
    if (walked.hidden > 0) held = counted(walked.hidden, "hidden file or folder", "hidden files or folders");
    if (walked.links > 0) held += (held.empty() ? "" : " and ") + counted(walked.links, "link", "links");
    return held.empty() ? "it holds no files" : "it holds only " + held + ", which are left out";
}

}  // namespace

CommandWork importCommand(Arguments in) {
    bool recognize = true;
    std::vector<std::filesystem::path> chosen;
    while (!in.done()) {
        if (in.flag("--no-recognize")) recognize = false;
        else chosen.emplace_back(in.word());
    }
    return [recognize, chosen](LibraryStore& store) {
        std::vector<BulkImport::Walked> walked;
        std::vector<std::filesystem::path> files = BulkImport::files(chosen, &walked);
        bool foundNone = false;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (walked[i].files > 0) continue;
            foundNone = true;
            std::cerr << "nivlet-library: no file to import in " << shown(chosen[i].string()) << ": "
                      << whyNoFile(walked[i]) << "\n";
        }
        const int status = importFiles(store, recognize, std::move(files));
        // A folder given that stands for nothing fails the command as a file that failed would.
        return status == 0 && foundNone ? 1 : status;
    };
}

}  // namespace nivlet::tools
