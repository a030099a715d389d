#include "library/LibraryStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <future>
#include <sstream>
#include <thread>

#include "support/Caught.h"
#include "support/LibraryFixtures.h"
#include "support/TempFolder.h"

namespace nivlet::library_store_test {
namespace {

namespace fs = std::filesystem;
using librarytest::currentVersion;
using librarytest::newerVersion;
using librarytest::settingVersion;
using test::caught;
using test::TempFolder;
using Value = SQLiteDatabase::Value;

const std::string insertItem =
    "INSERT INTO import_items (kind, location, state, added_at) VALUES ('file', ?, 'pending', 0)";

std::int64_t itemCount(LibraryStore& store) {
    return store.withDatabase([](LibraryDatabase& database) {
        return database.read([&] { return *database.connection().integerValue("SELECT count(*) FROM import_items"); });
    });
}

// How many POSIX locks this process holds on a file, as the kernel lists them.
int locksHeldOn(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return 0;
    const std::string pid = std::to_string(::getpid());
    const std::string inode = ":" + std::to_string(info.st_ino);
    std::ifstream locks("/proc/locks");
    int held = 0;
    for (std::string line; std::getline(locks, line);) {
        // "1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128"; a waiting request has "->".
        std::istringstream fields(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        if (words.size() < 6 || words[1] != "POSIX") continue;
        const std::string& where = words[5];
        if (words[4] == pid && where.size() > inode.size() &&
            where.compare(where.size() - inode.size(), inode.size(), inode) == 0)
            ++held;
    }
    return held;
}

TEST(LibraryStore, OpensLazilyAndCreatesItsFolder) {
    TempFolder folder;
    const auto library = folder.path() / "not" / "yet";
    LibraryStore store(LibraryStore::Directory{library});
    EXPECT_EQ(store.databasePath(), library / "library.sqlite");
    EXPECT_FALSE(fs::exists(folder.path() / "not"));
    store.open();
    EXPECT_EQ(librarytest::modeOf(folder.path() / "not"), 0700);
    EXPECT_EQ(librarytest::modeOf(library), 0700);
    EXPECT_EQ(store.withDatabase([](LibraryDatabase& database) { return database.connection().userVersion(); }),
              currentVersion);
    EXPECT_EQ(LibraryStore::queueLabel(), std::string(NIVLET_RELEASE_BUNDLE_ID) + ".library");
}

// Closing any descriptor of a file drops every lock the process holds on it, so the store
// must never touch the files SQLite holds: a new library, and an old one whose files are
// still readable by others, keep SQLite's locks once open.
TEST(LibraryStore, SQLiteKeepsItsLocksOnTheOpenLibrary) {
    for (const bool existing : {false, true}) {
        TempFolder folder;
        const auto url = folder.path() / "library.sqlite";
        if (existing) {
            { LibraryStore(url).open(); }
            fs::permissions(url, fs::perms(0644));
        }
        LibraryStore store(url);
        store.open();
        EXPECT_TRUE(store.search("river").empty());
        EXPECT_GT(locksHeldOn(url), 0) << "existing: " << existing;
        EXPECT_GT(locksHeldOn(folder.path() / "library.sqlite-shm"), 0) << "existing: " << existing;
        EXPECT_EQ(librarytest::modeOf(url), 0600);
        EXPECT_EQ(librarytest::modeOf(folder.path() / "library.sqlite-wal"), 0600);
        EXPECT_EQ(librarytest::modeOf(folder.path() / "library.sqlite-shm"), 0600);
    }
}

TEST(LibraryStore, HandsArgumentsThroughToTheBody) {
    TempFolder folder;
    LibraryStore store(folder.path() / "library.sqlite");
    const int sum = store.withDatabase([](LibraryDatabase&, int a, int b) { return a + b; }, 2, 3);
    EXPECT_EQ(sum, 5);
}

TEST(LibraryStore, FailedWriteLeavesNoTraceAndTheStoreOpen) {
    TempFolder folder;
    LibraryStore store(folder.path() / "library.sqlite");
    EXPECT_THROW(store.withDatabase([](LibraryDatabase& database) {
        database.write([&] {
            database.connection().run(insertItem, {Value::text("/first")});
            database.connection().run(insertItem, {Value::null()});
        });
    }),
                 LibraryStoreError);
    EXPECT_EQ(itemCount(store), 0);
    store.withDatabase([](LibraryDatabase& database) {
        database.write([&] { database.connection().run(insertItem, {Value::text("/second")}); });
    });
    EXPECT_EQ(itemCount(store), 1);
}

TEST(LibraryStore, RefusesAnOperationFromInsideABody) {
    TempFolder folder;
    LibraryStore store(folder.path() / "library.sqlite");
    EXPECT_THROW(store.withDatabase([&](LibraryDatabase&) { store.open(); }), SerialQueue::Reentered);
    EXPECT_THROW(store.withOpenDatabase([](LibraryDatabase&) {}), std::logic_error);
    store.open();  // the refused call left the queue free
}

TEST(LibraryStore, RunsOperationsOneAtATime) {
    TempFolder folder;
    LibraryStore store(folder.path() / "library.sqlite");
    std::atomic<int> inside = 0, most = 0;
    std::vector<std::future<void>> callers;
    for (int t = 0; t < 4; ++t) {
        callers.push_back(store.off([&](LibraryStore& s) {
            for (int i = 0; i < 25; ++i) {
                s.withDatabase([&](LibraryDatabase& database) {
                    most = std::max(most.load(), ++inside);
                    database.write([&] { database.connection().run(insertItem, {Value::text("/x")}); });
                    --inside;
                });
            }
        }));
    }
    for (auto& caller : callers) caller.get();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(itemCount(store), 100);
}

TEST(LibraryStore, NewerLibraryIsRefusedEveryTime) {
    TempFolder folder;
    const auto url = folder.path() / "library.sqlite";
    {
        SQLiteDatabase db(url);
        db.execute(settingVersion(newerVersion));
    }
    const std::string before = librarytest::fileBytes(url);
    LibraryStore store(url);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(caught<LibraryStoreError>([&] { store.open(); }), LibraryStoreError::newerSchema(newerVersion, currentVersion));
    }
    EXPECT_TRUE(librarytest::fileBytes(url) == before);
}

TEST(LibraryStore, DamagedFileIsReportedWithWhereTheCopiesAre) {
    TempFolder folder;
    const auto url = folder.path() / "library.sqlite";
    const std::string text = "These are my notes, not a database.\n";
    librarytest::writeFile(url, text);
    LibraryStore store(url);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = caught<LibraryStoreError>([&] { store.open(); });
        EXPECT_EQ(error, LibraryStoreError::unreadableFile(folder.path() / "Backups"));
        EXPECT_EQ(std::string(error.what()),
                  "The library cannot be read and is left as it was. Dated copies, if any: " +
                      LibraryStoreError::abbreviatingHome(folder.path() / "Backups", std::getenv("HOME") ?: ""));
    }
    EXPECT_TRUE(librarytest::fileBytes(url) == text);

    // Once the reader puts a good library in its place, the next operation opens it.
    fs::remove(url);
    librarytest::makeLibraryAt(url, 29);
    store.open();
}

TEST(LibraryStore, DamageFoundByTheFirstBodyLeavesNothingOpen) {
    TempFolder folder;
    const auto url = folder.path() / "library.sqlite";
    LibraryStore store(url);
    int opened = 0;
    // A body that meets damage on the call that opened the library: the next call opens again.
    EXPECT_EQ(caught<LibraryStoreError>([&] {
                  store.withDatabase([&](LibraryDatabase&) {
                      ++opened;
                      throw LibraryStoreError::sqlite(SQLITE_CORRUPT_VTAB, "database disk image is malformed");
                  });
              }).kind(),
              LibraryStoreError::Case::unreadableFile);
    const auto* first = store.withDatabase([](LibraryDatabase& database) { return &database; });
    // Once open, the same error passes through unchanged.
    EXPECT_EQ(caught<LibraryStoreError>([&] {
                  store.withDatabase([](LibraryDatabase&) { throw LibraryStoreError::sqlite(SQLITE_CORRUPT, "malformed"); });
              }),
              LibraryStoreError::sqlite(SQLITE_CORRUPT, "malformed"));
    EXPECT_EQ(store.withDatabase([](LibraryDatabase& database) { return &database; }), first);
    EXPECT_EQ(opened, 1);
}

TEST(LibraryStore, AbbreviatesTheHomeFolder) {
    struct Case {
        std::string path, home, expected;
    };
    for (const auto& c : std::vector<Case>{{"/home/ann/lib/Backups", "/home/ann", "~/lib/Backups"},
                                           {"/home/ann/lib/Backups", "/home/ann/", "~/lib/Backups"},
                                           {"/home/anna/Backups", "/home/ann", "/home/anna/Backups"},
                                           {"/home/ann", "/home/ann", "~"},
                                           {"/srv/Backups", "", "/srv/Backups"},
                                           {"/srv/Backups", "/", "/srv/Backups"}}) {
        EXPECT_EQ(LibraryStoreError::abbreviatingHome(c.path, c.home), c.expected) << c.path << " " << c.home;
    }
}

TEST(LibraryStore, FailedMigrationIsKeptUntilARestore) {
    TempFolder folder;
    const auto url = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(url, 12);
    auto steps = LibraryDatabase::migrations();
    std::atomic<int> attempts = 0;
    steps[16] = [&](SQLiteDatabase& db) {
        ++attempts;
        db.execute("SELECT * FROM no_such_table");
    };
    LibraryStore store(url, systemNow, steps);
    const auto first = caught<LibraryStoreError>([&] { store.open(); });
    EXPECT_EQ(first.primaryCode(), SQLITE_ERROR);
    const std::string afterFailure = librarytest::fileBytes(url);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(caught<LibraryStoreError>([&] { store.open(); }), first);
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(librarytest::fileBytes(url) == afterFailure);

    // Tidying and listing work in the failed state; a restore of the version-12 copy lets
    // the next operation open the file (it fails again here, at the same step).
    EXPECT_TRUE(store.tidyBackups());
    const auto backups = store.backups().list();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0].schema, 12);
    store.restore(backups[0]);
    EXPECT_EQ(caught<LibraryStoreError>([&] { store.open(); }), first);
    EXPECT_EQ(attempts, 2);
}

TEST(LibraryStore, WriteBehindAnotherConnectionsLongWriteGivesUpBusy) {
    TempFolder folder;
    const auto url = folder.path() / "library.sqlite";
    LibraryStore holder(url), waiter(url);
    holder.open();
    waiter.open();
    std::promise<void> writing, release;
    auto longWrite = holder.off([&](LibraryStore& s) {
        s.withDatabase([&](LibraryDatabase& database) {
            database.write([&] {
                database.connection().run(insertItem, {Value::text("/held")});
                writing.set_value();
                release.get_future().wait();
            });
        });
    });
    writing.get_future().wait();
    const auto error = caught<LibraryStoreError>([&] {
        waiter.withDatabase([](LibraryDatabase& database) {
            database.write([&] { database.connection().run(insertItem, {Value::text("/waited")}); });
        });
    });
    EXPECT_EQ(error.primaryCode(), 5);  // SQLITE_BUSY, after the connection's wait
    release.set_value();
    longWrite.get();
    // Nothing of the refused write remains, and the same write goes through now.
    EXPECT_EQ(itemCount(waiter), 1);
    waiter.withDatabase([](LibraryDatabase& database) {
        database.write([&] { database.connection().run(insertItem, {Value::text("/waited")}); });
    });
    EXPECT_EQ(itemCount(holder), 2);
}

TEST(LibraryStore, KeptMigrationFailureIsTheSameErrorEveryTime) {
    // Even an error that would read as damage while opening is kept and repeated as it was.
    TempFolder folder;
    const auto url = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(url, 20);
    auto steps = LibraryDatabase::migrations();
    steps[22] = [](SQLiteDatabase&) { throw LibraryStoreError::sqlite(SQLITE_CORRUPT, "database disk image is malformed"); };
    LibraryStore store(url, systemNow, steps);
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(caught<LibraryStoreError>([&] { store.open(); }),
                  LibraryStoreError::sqlite(SQLITE_CORRUPT, "database disk image is malformed"));
    }
}

TEST(LibraryStore, TidyingDoesNotWaitForTheQueue) {
    TempFolder folder;
    LibraryStore store(folder.path() / "library.sqlite");
    store.open();
    std::promise<void> tidied;
    std::promise<void> bodyStarted;
    auto longOperation = store.off([&](LibraryStore& s) {
        s.withDatabase([&](LibraryDatabase&) {
            bodyStarted.set_value();
            tidied.get_future().wait();  // holds the queue until the tidy is done
        });
    });
    bodyStarted.get_future().wait();
    EXPECT_TRUE(store.tidyBackups());
    tidied.set_value();
    longOperation.get();
}

}  // namespace
}  // namespace nivlet::library_store_test
