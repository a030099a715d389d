#include "import/BulkImport.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "import/ImportRunLock.h"
#include "library/BlockHash.h"
#include "library/LibraryStore.h"

namespace nivlet::BulkImport {

namespace {

using namespace std::chrono_literals;
constexpr auto watchdogPass = 100ms;

// Reads that lost their race and have not ended yet, process-wide.
struct LateReaders {
    std::mutex lock;
    std::condition_variable ended;
    std::size_t running = 0;
};

LateReaders& late() {
    static LateReaders readers;
    return readers;
}

// One file's race between its read and the watchdog: the first to set `finished` delivers.
struct Race {
    std::mutex lock;
    std::condition_variable decided;
    bool finished = false;
    bool workerEnded = false;
    bool late = false;  // the watchdog won while the read was still running
    std::optional<Document> document;
    std::exception_ptr error;
};

// Waits until fewer than `lateReaderLimit` late reads are running; false when `stop` said
// stop meanwhile.
bool waitForLateReaders(const Stop& stop) {
    LateReaders& readers = late();
    std::unique_lock lock(readers.lock);
    while (readers.running >= lateReaderLimit) {
        lock.unlock();
        if (stop()) return false;
        lock.lock();
        readers.ended.wait_for(lock, watchdogPass, [&] { return readers.running < lateReaderLimit; });
    }
    return true;
}

struct ImportOutcome {
    ImportItem::State state;
    std::optional<std::string> detail;
    std::optional<UUID> document;
};

ImportOutcome failedOutcome(const std::exception& error) { return ImportOutcome{ImportItem::State::failed, error.what(), std::nullopt}; }

// The outcome of one item; nothing when the run was stopped during its read.
std::optional<ImportOutcome> outcomeOf(LibraryStore& store, const ImportItem& item, double limit, const Stop& stop,
                                 const Reader& reader) {
    std::optional<Document> document;
    try {
        document = timed(limit, stop, [path = std::filesystem::path(item.location), reader](std::stop_token token) {
            if (::access(path.c_str(), F_OK) != 0) throw BulkImportError::missing();
            return reader(path, token);
        });
    } catch (const std::exception& error) {
        return failedOutcome(error);
    }
    if (!document) return std::nullopt;
    try {
        if (auto same = store.documentID(blocksHash(*document))) {
            return ImportOutcome{ImportItem::State::duplicate, std::nullopt, same};
        }
        // The images beside the file are copied into the library just before the save; a sweep
        // in between leaves their folder, which is younger than a day.
        store.assets().take(*document);
        const UUID id = document->id;
        store.save(LibraryEntry(std::move(*document), 0, std::nullopt, std::nullopt));
        return ImportOutcome{ImportItem::State::imported, std::nullopt, id};
    } catch (const std::exception& error) {
        return failedOutcome(error);
    }
}

}  // namespace

Document readFile(const std::filesystem::path& path, std::stop_token stop) {
    return Importer::document(path, true, stop, Importer::Links::refused);
}

std::size_t lateReaders() {
    std::lock_guard lock(late().lock);
    return late().running;
}

std::optional<Document> timed(double limit, const Stop& stop, Work work) {
    auto race = std::make_shared<Race>();
    std::stop_source cancel;
    Importer::startOnLargeStack([race, work = std::move(work), token = cancel.get_token()] {
        std::optional<Document> document;
        std::exception_ptr error;
        try {
            document = work(token);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(race->lock);
        race->workerEnded = true;
        if (!race->finished) {
            race->finished = true;
            race->document = std::move(document);
            race->error = error;
            race->decided.notify_all();
        } else if (race->late) {
            std::lock_guard readers(late().lock);
            --late().running;
            late().ended.notify_all();
        }
    });

    // The watchdog, on the caller's thread. It wakes when the read delivers, else every pass.
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(race->lock);
    const auto giveUp = [&] {
        race->finished = true;
        if (!race->workerEnded) {
            race->late = true;
            std::lock_guard readers(late().lock);
            ++late().running;
        }
        cancel.request_stop();
    };
    for (;;) {
        if (race->finished) {
            if (race->error) std::rethrow_exception(race->error);
            return std::move(race->document);
        }
        lock.unlock();
        const bool stopNow = stop();
        lock.lock();
        if (race->finished) continue;
        if (stopNow) {
            giveUp();
            return std::nullopt;
        }
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limit) {
            giveUp();
            throw BulkImportError::tooLong();
        }
        race->decided.wait_for(lock, watchdogPass);
    }
}

void run(LibraryStore& store, double fileTimeout, const Stop& stop, const OnItem& onItem, LeftInHand leftInHand,
         const Reader& reader) {
    if (stop()) return;
    store.open();  // makes the library's folder, where the lock lives
    const auto lock = ImportRunLock::take(store.databasePath(), stop);
    if (!lock) return;
    // Holding the lock, no other run is alive: whatever is in hand was left by one that ended.
    if (leftInHand == LeftInHand::retry) store.releaseImports();
    if (leftInHand == LeftInHand::fail) store.failImportsInHand(std::string(brokeTheApp));

    for (;;) {
        if (!waitForLateReaders(stop) || stop()) return;
        auto item = store.nextImport();
        if (!item) return;
        bool inHand = false;
        try {
            store.beginImport(item->id);
            inHand = true;
            const auto outcome = outcomeOf(store, *item, fileTimeout, stop, reader);
            if (!outcome) {
                store.releaseImports();
                return;
            }
            item->state = outcome->state;
            item->detail = outcome->detail;
            item->documentID = outcome->document;
            store.finishImport(*item);
        } catch (const std::exception& error) {
            // A queue operation failed: the item is failed with that error's own message (if
            // the database still takes it), not left for the next start to call a crash.
            if (inHand) {
                try {
                    store.finishImport(ImportItem{item->id, item->location, ImportItem::State::failed, error.what(),
                                                  std::nullopt, item->addedAt});
                } catch (const std::exception&) {
                }
            }
            throw;
        }
        onItem(*item);
    }
}

}  // namespace nivlet::BulkImport
