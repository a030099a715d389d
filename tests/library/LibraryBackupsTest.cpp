/*
 * Checks the dated copies of a library: how they are named, listed, pruned and restored, and what
 * stays on disk when a step fails or is killed. The tests that touch the disk put the library in a
 * temporary folder, with its copies in a Backups folder beside it. Clocks can be handed in as
 * lambdas, which makes names and ages exact, and a replaceable mover lets a test fail or stop a
 * chosen rename. Some tests go through LibraryStore, which opens and closes the library itself,
 * others use LibraryBackups directly. Rows in import_items tell which file is live.
 */
#include "library/LibraryBackups.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "library/LibraryFiles.h"
#include "library/LibraryStore.h"
#include "support/Caught.h"
#include "support/LibraryFixtures.h"
#include "support/TempFolder.h"

namespace nivlet::library_backups_test {
namespace {

namespace fs = std::filesystem;
using librarytest::currentVersion;
using librarytest::newerVersion;
using librarytest::settingVersion;
using test::TempFolder;
using Value = SQLiteDatabase::Value;

// Dates count seconds, so a day can be added to one or multiplied directly.
constexpr Date day = 86'400;
// The half second shows where a time is cut to whole seconds: a name or a listing gives 818906400,
// while a backup just made keeps 818906400.5. A double holds both exactly, so the tests compare
// them for equality.
constexpr Date start = 818'906'400.5;  // 2026-12-14T02:00:00.5Z

// Keeps the order of the backups, so a comparison with its result checks the sorting as well as
// the names.
std::vector<std::string> namesOf(const std::vector<LibraryBackup>& backups) {
    std::vector<std::string> names;
    for (const auto& backup : backups) names.push_back(backup.path.filename().string());
    return names;
}

// Reads the library's contents as the list of its item locations. withDatabase opens the library
// when it is not open yet, so this also works right after a restore has closed it.
std::vector<std::string> title(LibraryStore& store) {
    return store.withDatabase([](LibraryDatabase& database) {
        std::vector<std::string> out;
        // Ordered by id, so the rows come back in the order addItem put them in and the expected
        // lists can be written that way.
        SQLiteDatabase::Rows rows(database.connection(), "SELECT location FROM import_items ORDER BY id");
        while (rows.next()) out.push_back(*rows.text(0));
        return out;
    });
}

// Adds one row that marks the library's state at this moment. A restore that brings back an
// earlier copy shows by the later markers being gone.
void addItem(LibraryStore& store, const std::string& location) {
    store.withDatabase([&](LibraryDatabase& database) {
        database.write([&] {
            database.connection().run(
                "INSERT INTO import_items (kind, location, state, added_at) VALUES ('file', ?, 'done', 0)",
                {Value::text(location)});
        });
    });
}

using test::caught;

// Counts from the start of 2001 in UTC. Writing drops the fraction, so reading the text back gives
// start - 0.5 and not start.
TEST(LibraryBackups, DatesAreWrittenInBasicFormInUTC) {
    EXPECT_EQ(LibraryBackups::dateText(0), "20010101T000000Z");
    EXPECT_EQ(LibraryBackups::dateText(start), "20261214T020000Z");
    EXPECT_EQ(LibraryBackups::parseDate("20261214T020000Z"), start - 0.5);
    // Parsing is strict. Refused here are a missing Z, the form with dashes and colons, month 13,
    // 30 February, a letter among the digits, empty text and a small t.
    for (const char* bad : {"20261214T020000", "2026-12-14T02:00:00Z", "20261314T020000Z", "20260230T020000Z",
                            "2026121XT020000Z", "", "20261214t020000Z"}) {
        EXPECT_EQ(LibraryBackups::parseDate(bad), std::nullopt) << bad;
    }
}

TEST(LibraryBackups, NamesTakenInTheSameSecondGetNumbers) {
    TempFolder folder;
    // The clock stands still, so the three backups below ask for the same name and must be told
    // apart by a number.
    LibraryStore store(folder.path() / "library.sqlite", [] { return start; });
    addItem(store, "/a");
    std::vector<LibraryBackup> made;
    for (int i = 0; i < 3; ++i) made.push_back(store.backUp());
    const std::string base = "library-20261214T020000Z-v" + std::to_string(currentVersion);
    // The first copy has no number and counting begins at 2.
    EXPECT_EQ(namesOf(made), (std::vector<std::string>{base + ".sqlite", base + "-2.sqlite", base + "-3.sqlite"}));
    EXPECT_EQ(made[0].date, start);  // the full time; the listing reads whole seconds from the name
    const auto listed = store.backups().list();
    ASSERT_EQ(listed.size(), 3u);
    // The dates are equal, so the greater path goes first. After the common base the names go on
    // with '.' or '-', and '.' is the greater character, so the unnumbered copy leads; then -3
    // comes before -2.
    EXPECT_EQ(namesOf(listed), (std::vector<std::string>{base + ".sqlite", base + "-3.sqlite", base + "-2.sqlite"}));
    EXPECT_EQ(listed.front().path, made[0].path);
    EXPECT_EQ(listed.front().date, start - 0.5);
    // The same file gives unequal values, because the date takes part in the comparison and the
    // listed one has lost its half second. Code that looks for a fresh backup in a listing has to
    // compare paths.
    EXPECT_NE(listed.front(), made[0]);
    for (const auto& backup : made) {
        EXPECT_EQ(LibraryBackups::validate(backup.path), currentVersion);
        // A copy holds the same contents as the library, so only its owner may read it, and the
        // folder below is closed to others in the same way.
        EXPECT_EQ(librarytest::modeOf(backup.path), 0600);
    }
    EXPECT_EQ(librarytest::modeOf(folder.path() / "Backups"), 0700);
}

TEST(LibraryBackups, ListingKeepsOnlyBackupNamesNewestFirst) {
    TempFolder folder;
    LibraryBackups backups(folder.path() / "library.sqlite");
    backups.ensureFolder();
    const auto inFolder = [&](const std::string& name) { return backups.folder() / name; };
    // The first four names fit the pattern. The others each miss it: a partial copy, a version
    // without its v, a date with dashes, a log ending after .sqlite, and an unrelated file. The
    // files hold a single "x", so listing goes by names and does not look inside.
    for (const char* name :
         {"library-20261214T020000Z-v29.sqlite", "library-20261214T020000Z-v29-2.sqlite",
          "library-20261201T000000Z-v12.sqlite", "library-20261215T000000Z-v28.sqlite",
          ".partial-6F9619FF-8B86-D011-B42D-00C04FC964FF", "library-20261215T000000Z-28.sqlite",
          "library-2026-12-15-v28.sqlite", "library-20261215T000000Z-v28.sqlite-wal", "notes.txt"}) {
        librarytest::writeFile(inFolder(name), "x");
    }
    // A folder of replaced files lies among the copies but must not be offered as one.
    fs::create_directory(inFolder("replaced-20261214T020000Z-ABCDEF12"));
    const auto listed = backups.list();
    // Equal dates go by the greater path first, so a name without a number comes first.
    EXPECT_EQ(namesOf(listed),
              (std::vector<std::string>{"library-20261215T000000Z-v28.sqlite", "library-20261214T020000Z-v29.sqlite",
                                        "library-20261214T020000Z-v29-2.sqlite", "library-20261201T000000Z-v12.sqlite"}));
    // The schema number comes from the name too: v12 gives 12.
    EXPECT_EQ(listed[3].schema, 12);
    // Listing where no Backups folder exists gives an empty list and does not throw.
    EXPECT_TRUE(LibraryBackups(folder.path() / "elsewhere" / "library.sqlite").list().empty());
}

TEST(LibraryBackups, PrunesWhatIsOlderThanFourteenDays) {
    TempFolder folder;
    // Names hold whole seconds. With the half second left in, a file named for exactly 14 days ago
    // would count as half a second older than that and fall on the wrong side of the limit.
    const Date now = start + 0.5;  // whole seconds, so ages below are exact
    LibraryBackups backups(folder.path() / "library.sqlite", [&] { return now; });
    backups.ensureFolder();
    const auto name = [](Date date) { return "library-" + LibraryBackups::dateText(date) + "-v29.sqlite"; };
    // The limit itself is kept: an age of 14 * 86400 = 1209600 seconds stays, and one second more
    // goes.
    const std::string exactly = name(now - 14 * day), older = name(now - 14 * day - 1), recent = name(now - day);
    for (const auto& file : {exactly, older, recent}) librarytest::writeFile(backups.folder() / file, "x");
    const std::string oldReplaced = "replaced-" + LibraryBackups::dateText(now - 15 * day) + "-ABCDEF12";
    const std::string newReplaced = "replaced-" + LibraryBackups::dateText(now - day) + "-ABCDEF12";
    // Replaced folders are aged by the date in their name as well. The last two names have no date
    // that can be read, so their age is unknown and they must stay.
    for (const auto& dir : {oldReplaced, newReplaced, std::string("replaced-someday-ABCDEF12"),
                            std::string("replaced-")}) {
        // The inner folder makes each of these non-empty, so pruning has to remove a whole tree
        // and not just an empty folder.
        fs::create_directories(backups.folder() / dir / "inside");
    }
    backups.prune();
    EXPECT_EQ(namesOf(backups.list()), (std::vector<std::string>{recent, exactly}));
    EXPECT_FALSE(fs::exists(backups.folder() / oldReplaced));
    EXPECT_TRUE(fs::exists(backups.folder() / newReplaced));
    EXPECT_TRUE(fs::exists(backups.folder() / "replaced-someday-ABCDEF12"));
    EXPECT_TRUE(fs::exists(backups.folder() / "replaced-"));
}

// Three daily copies of a library, newest first, the library closed again.
std::vector<std::string> threeDailyCopies(const fs::path& path) {
    // Declared before the store, whose clock refers to it, so that it outlives the store.
    Date now = start;
    LibraryStore store(path, [&] { return now; });
    addItem(store, "/a");
    std::vector<std::string> made;
    // Each copy goes in at the front while the clock moves on a day, which gives the newest-first
    // order of a listing.
    for (int copy = 0; copy < 3; ++copy, now += day) made.insert(made.begin(), store.backUp().path.filename());
    return made;
}

// Tidying a month after the last backup, when every copy is older than the pruning age.
TEST(LibraryBackups, TidyNeverRemovesTheCopiesOfALibraryThatCannotBeRead) {
    // When the live library cannot be read, its copies may be all that is left of it, so tidying
    // must report false and leave even those past the pruning age. The cases cover a file that is
    // plain text, one that is damaged inside, an empty one and a missing one.
    const struct {
        const char* live;
        std::function<void(const fs::path&)> harm;
    } cases[] = {
        {"not a database", [](const fs::path& path) { librarytest::writeFile(path, "this is no longer a database"); }},
        {"pages overwritten",
         [](const fs::path& path) {
             std::string bytes = librarytest::fileBytes(path);
             // Makes sure there is something to overwrite past byte 4096. A failed ASSERT leaves
             // only this lambda, not the test.
             ASSERT_GT(bytes.size(), 8192u);
             // The first 4096 bytes stay, SQLite's file header among them, so the file still looks
             // like a database and the damage shows only when its pages are read.
             std::fill(bytes.begin() + 4096, bytes.end(), '\xA5');
             librarytest::writeFile(path, bytes);
         }},
        {"empty", [](const fs::path& path) { librarytest::writeFile(path, ""); }},
        {"missing", [](const fs::path& path) { fs::remove(path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.live);
        TempFolder folder;
        const auto path = folder.path() / "library.sqlite";
        const auto made = threeDailyCopies(path);
        // Closing must have folded the log into the database. A log left here could still supply
        // pages, and the harm done to the main file would not be the only thing tested.
        ASSERT_FALSE(fs::exists(path.string() + "-wal"));
        c.harm(path);
        // The copies date from days 0, 1 and 2, so on day 33 they are 33, 32 and 31 days old, well
        // past the 14 day limit.
        LibraryStore store(path, [] { return start + 33 * day; });
        EXPECT_FALSE(store.tidyBackups());
        EXPECT_EQ(namesOf(store.backups().list()), made);
    }
}

TEST(LibraryBackups, TidyKeepsTheNewestCopyWhenAllAreOld) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    const auto made = threeDailyCopies(path);
    LibraryStore store(path, [] { return start + 33 * day; });
    // The second round starts with one old copy and nothing newer. It must survive again, or
    // repeated tidying would end with no copy at all.
    for (int tidy = 0; tidy < 2; ++tidy) {
        EXPECT_TRUE(store.tidyBackups());
        EXPECT_EQ(namesOf(store.backups().list()), std::vector<std::string>{made.front()});
    }
    EXPECT_EQ(title(store), std::vector<std::string>{"/a"});
}

TEST(LibraryBackups, RestoreRoundTrip) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    Date now = start;
    LibraryStore store(path, [&] { return now; });
    addItem(store, "/before");
    const auto copy = store.backUp();
    addItem(store, "/after");
    EXPECT_EQ(title(store), (std::vector<std::string>{"/before", "/after"}));

    // Moves the clock to 02:01:00, so the folder of replaced files gets a date that differs from
    // the one in the copy's name.
    now += 60;
    store.restore(copy);
    EXPECT_EQ(title(store), std::vector<std::string>{"/before"});
    EXPECT_EQ(librarytest::modeOf(path), 0600);
    // The replaced live file waits in a dated folder until pruning removes it (closing the
    // library folded its log into it first).
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(store.backups().folder())) {
        const auto name = entry.path().filename().string();
        // rfind with position 0 tests for a prefix. The text after the date is not known
        // beforehand, so only the part up to it is compared.
        if (name.rfind("replaced-20261214T020100Z-", 0) == 0) {
            for (const auto& file : fs::directory_iterator(entry.path())) kept.push_back(file.path().filename());
        }
    }
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, std::vector<std::string>{"library.sqlite"});
    // The copy waits under a .restoring- name beside the library before it takes the library's
    // place, and none may remain once the restore is done.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        EXPECT_NE(entry.path().filename().string().rfind(".restoring-", 0), 0u);
    }
}

// No store is involved and the library has no -wal or -shm file, so the restore must cope with
// their absence and move the database alone.
TEST(LibraryBackups, RestoreWithoutLogFilesMovesOnlyTheDatabase) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    librarytest::makeLibraryAt(path, currentVersion);
    LibraryBackups backups(path, [] { return start; });
    backups.ensureFolder();
    fs::copy_file(path, backups.folder() / "library-20261201T000000Z-v29.sqlite");
    backups.restore(*backups.backup("library-20261201T000000Z-v29.sqlite"));
    std::vector<std::string> moved;
    for (const auto& entry : fs::directory_iterator(backups.folder())) {
        if (entry.is_directory())
            for (const auto& file : fs::directory_iterator(entry.path())) moved.push_back(file.path().filename());
    }
    EXPECT_EQ(moved, std::vector<std::string>{"library.sqlite"});
}

// A restore accepts only a plain, undamaged library file that lies directly in the Backups folder
// and is not newer than this program. A refusal must leave the live library's bytes as they were.
TEST(LibraryBackups, RestoreRefusesCopiesThatAreNotOurs) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    LibraryStore store(path, [] { return start; });
    addItem(store, "/live");
    const auto good = store.backUp();
    const auto folderOfCopies = store.backups().folder();

    // A newer library's copy.
    const auto newer = folderOfCopies / ("library-20261201T000000Z-v" + std::to_string(newerVersion) + ".sqlite");
    {
        // The block closes this connection before the file is offered for restoring.
        SQLiteDatabase db(newer);
        db.execute("CREATE TABLE t (x); " + settingVersion(newerVersion));
    }
    // A file whose check finds damage: a good copy with its second page overwritten.
    const auto damaged = folderOfCopies / "library-20261201T000000Z-v28.sqlite";
    {
        std::string bytes = librarytest::fileBytes(good.path);
        // SQLite keeps its page size in bytes 16 and 17 of the header, high byte first: 0x10 and
        // 0x00 give 4096. The casts stop a byte of 0x80 or more from turning negative where char
        // is signed.
        const std::size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
        // Leaves the first page with the header intact, so only a check of the contents can find
        // the damage.
        for (std::size_t i = pageSize; i < 2 * pageSize && i < bytes.size(); ++i) bytes[i] = '\x5a';
        librarytest::writeFile(damaged, bytes);
    }
    const auto text = folderOfCopies / "library-20261201T000000Z-v27.sqlite";
    librarytest::writeFile(text, "not a database");
    // A sound SQLite file with a table but no library version set. Being readable as a database is
    // not enough to be restored.
    const auto empty = folderOfCopies / "library-20261201T000000Z-v26.sqlite";
    { SQLiteDatabase db(empty); db.execute("CREATE TABLE t (x)"); }
    // A symbolic link in the folder, and a good copy outside it.
    const auto link = folderOfCopies / "library-20261201T000000Z-v25.sqlite";
    // The link leads to a good copy, so what is refused is the link and not the contents.
    fs::create_symlink(good.path, link);
    const auto outside = folder.path() / "library-20261201T000000Z-v29.sqlite";
    fs::copy_file(good.path, outside);

    // A refused restore has closed the library; from here on its files must not change.
    EXPECT_THROW(store.restore(LibraryBackup{text, 0, 27}), LibraryBackupError);
    // Read only after the first refusal: closing the library can fold its log into the file, which
    // would otherwise look like a change made by the restore.
    const std::string before = librarytest::fileBytes(path);
    struct Case {
        fs::path path;
        std::string sentence;
    };
    for (const auto& c : std::vector<Case>{
             {damaged, "library-20261201T000000Z-v28.sqlite is not a readable copy of the library"},
             {text, "library-20261201T000000Z-v27.sqlite is not a readable copy of the library"},
             {empty, "library-20261201T000000Z-v26.sqlite is not a readable copy of the library"},
             {link, "library-20261201T000000Z-v25.sqlite is not a readable copy of the library"},
             {outside, "library-20261201T000000Z-v29.sqlite is not a readable copy of the library"},
             {folderOfCopies / ".." / good.path.filename(), good.path.filename().string() +
                                                               " is not a readable copy of the library"},
             {folderOfCopies / "missing.sqlite", "missing.sqlite is not a readable copy of the library"}}) {
        // The schema passed here claims the current version for each path, so the refusal has to
        // come from the file or its place and not from this number.
        const auto error = caught<LibraryBackupError>([&] { store.restore(LibraryBackup{c.path, 0, currentVersion}); });
        EXPECT_EQ(std::string(error.what()), c.sentence) << c.path;
    }
    // A newer copy is no damaged one, so it gets an error of its own that names both versions.
    EXPECT_EQ(caught<LibraryStoreError>([&] { store.restore(LibraryBackup{newer, 0, newerVersion}); }),
              LibraryStoreError::newerSchema(newerVersion, currentVersion));
    // Compared inside EXPECT_TRUE, so a failure does not print whole database files.
    EXPECT_TRUE(librarytest::fileBytes(path) == before);
    // Comes last because it opens the library again, after the bytes have been compared.
    EXPECT_EQ(title(store), std::vector<std::string>{"/live"});
}

// When the restored copy cannot take the library's place, the database, its log and its index must
// return from the replaced folder, and the first error must reach the caller.
TEST(LibraryBackups, FailedFinalMovePutsEverythingBack) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    {
        LibraryStore store(path, [] { return start; });
        addItem(store, "/copy");
        store.backUp();
    }
    {
        // Leave a live library with its log files, as a crash would.
        LibraryStore store(path);
        addItem(store, "/live");
    }
    // Written once the store is closed. Nothing opens the library as a database afterwards, so
    // plain text will do to recognise the two files.
    librarytest::writeFile(fs::path(path.string() + "-wal"), "wal bytes");
    librarytest::writeFile(fs::path(path.string() + "-shm"), "shm bytes");
    const std::string live = librarytest::fileBytes(path);

    LibraryBackups backups(path, [] { return start + 5; });
    backups.setMover([&](const fs::path& from, const fs::path& to) {
        // Lets the live files be moved aside and fails once something is to be moved to the
        // library's own path. The mover goes on refusing that target, so putting the database back
        // must not depend on it.
        if (to == path) throw fs::filesystem_error("cannot move", from, to, std::make_error_code(std::errc::io_error));
        fs::rename(from, to);
    });
    EXPECT_THROW(backups.restore(backups.list().front()), fs::filesystem_error);
    EXPECT_TRUE(librarytest::fileBytes(path) == live);
    EXPECT_TRUE(librarytest::fileBytes(fs::path(path.string() + "-wal")) == "wal bytes");
    EXPECT_TRUE(librarytest::fileBytes(fs::path(path.string() + "-shm")) == "shm bytes");
    std::vector<std::string> left;
    // Collects both folders in one list, so a forgotten .restoring- copy or replaced folder would
    // show as an extra name.
    for (const auto& entry : fs::directory_iterator(folder.path())) left.push_back(entry.path().filename());
    for (const auto& entry : fs::directory_iterator(backups.folder())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    const std::string copy = "library-20261214T020000Z-v" + std::to_string(currentVersion) + ".sqlite";
    EXPECT_EQ(left, (std::vector<std::string>{"Backups", copy, "library.sqlite", "library.sqlite-shm", "library.sqlite-wal"}));
}

TEST(LibraryBackups, LeftoversOfInterruptedWorkAreRemovedAtTheNextStart) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    // Without a Backups folder, the restoring copies beside the library still go.
    librarytest::writeFile(folder.path() / ".restoring-1", "x");
    // The absence of the Backups folder must neither throw nor end the work early.
    LibraryBackups(path).removeLeftovers();
    EXPECT_FALSE(fs::exists(folder.path() / ".restoring-1"));

    LibraryStore store(path, [] { return start; });
    const auto kept = store.backUp();
    librarytest::writeFile(store.backups().folder() / ".partial-2", "x");
    librarytest::writeFile(folder.path() / ".restoring-3", "x");
    // A leftover may be a folder as well as a file, and both kinds must go.
    fs::create_directory(folder.path() / ".restoring-4");
    EXPECT_TRUE(store.tidyBackups());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(store.backups().folder())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{kept.path.filename()});
    EXPECT_FALSE(fs::exists(folder.path() / ".restoring-3"));
    EXPECT_FALSE(fs::exists(folder.path() / ".restoring-4"));
}

// A new copy is written under a temporary name and then moved to its final one. Here that move
// fails, and the temporary file must go with it.
TEST(LibraryBackups, FailedBackupLeavesNothingBehind) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    LibraryStore store(path, [] { return start; });
    store.open();
    LibraryBackups backups(path, [] { return start; });
    backups.setMover([](const fs::path& from, const fs::path& to) {
        throw fs::filesystem_error("cannot move", from, to, std::make_error_code(std::errc::io_error));
    });
    EXPECT_THROW(store.withDatabase([&](LibraryDatabase& database) { backups.backUp(database.connection(), currentVersion); }),
                 fs::filesystem_error);
    // is_empty throws for a folder that does not exist, so this also shows that the Backups folder
    // is there.
    EXPECT_TRUE(fs::is_empty(backups.folder()));
}

TEST(LibraryBackups, RestoreAfterAFailedMigrationOpensTheRestoredFile) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    // A good current copy, then a broken old library in its place.
    {
        LibraryStore store(path, [] { return start; });
        addItem(store, "/from the copy");
        store.backUp();
    }
    // The log and index belong to the database being replaced, and must not lie beside the version
    // 12 library made next.
    for (const char* ending : {"", "-wal", "-shm"}) fs::remove(path.string() + ending);
    librarytest::makeLibraryAt(path, 12);
    auto steps = LibraryDatabase::migrations();
    // The replaced step reads a table that does not exist, so bringing the version 12 library up
    // to date fails.
    steps[20] = [](SQLiteDatabase& db) { db.execute("SELECT * FROM no_such_table"); };
    LibraryStore store(path, [] { return start + 60; }, steps);
    EXPECT_THROW(store.open(), LibraryStoreError);
    const auto copies = store.backups().list();
    ASSERT_EQ(copies.size(), 2u);  // the copy made before this migration comes first
    // Taken at start + 60 and therefore newer than the first copy. It holds the library as it was
    // before any step ran.
    EXPECT_EQ(copies[0].schema, 12);
    // This copy is at the current version already, so opening it needs no migration and the broken
    // step is not reached.
    store.restore(copies[1]);
    EXPECT_EQ(title(store), std::vector<std::string>{"/from the copy"});
}

// Moving the files under an open connection would leave it saving into the replaced database, so
// the restore must find out about other users first and refuse.
TEST(LibraryBackups, RestoreIsRefusedWhileAnotherConnectionHasTheLibrary) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    LibraryStore reader(path, [] { return start; });
    addItem(reader, "/before");
    const auto copy = reader.backUp();
    addItem(reader, "/after");

    // A second store on the same path has a connection of its own and stands in for another
    // program.
    LibraryStore other(path, [] { return start + 60; });
    const auto error = caught<LibraryInUseError>([&] { other.restore(copy); });
    EXPECT_STREQ(error.what(),
                 "The library is open in another program, so it was not restored. Close that program (Nivlet or "
                 "another nivlet-library command), then restore again");
    // Nothing moved: the reader's later saves go into the live library, and nothing was left.
    addItem(reader, "/later");
    EXPECT_EQ(title(reader), (std::vector<std::string>{"/before", "/after", "/later"}));
    EXPECT_EQ(namesOf(reader.backups().list()), std::vector<std::string>{copy.path.filename()});
    // The copy is the only entry, so no replaced folder was made before the refusal.
    EXPECT_EQ(std::distance(fs::directory_iterator(reader.backups().folder()), fs::directory_iterator()), 1);
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".restoring-", 0), 0u) << entry.path();

    // The store's own connection is closed before it asks, so with no other one open the
    // restore goes ahead.
    reader.restore(copy);
    EXPECT_EQ(title(reader), std::vector<std::string>{"/before"});
}

// Restores `backup` in a child process that stops dead before its rename number `moves`
// (counting from 0), as a kill would stop it.
void restoreKilledBefore(const fs::path& path, const LibraryBackup& backup, int moves) {
    const pid_t child = ::fork();
    if (child == 0) {
        LibraryBackups backups(path, [] { return start + 60; });
        int done = 0;
        backups.setMover([&](const fs::path& from, const fs::path& to) {
            // Status 0 means stopped at the wanted rename. The child ends with 1 if the restore
            // finishes or throws before that, so the parent can tell the two apart.
            if (done++ == moves) ::_exit(0);
            LibraryFiles::moveNoReplace(from, to);
        });
        try {
            backups.restore(backup);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A failed ASSERT returns from this helper only, and the calling test goes on.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the restore was not stopped at move " << moves;
}

// A restore moves the database, its log and its index aside and then puts the copy in place. Once
// the database has been moved the next start must finish the job, or bring the old files back if
// the copy is no longer good. Before that the live library simply stays.
TEST(LibraryBackups, RestoreStoppedBetweenItsMovesIsFinishedAtTheNextStart) {
    struct Case {
        int moves;             // renames done before the stop: the database, its log, its index
        bool tidyFirst;        // a tidy long after, before anything opens the library
        bool copyDamaged;      // the restoring copy went bad meanwhile
        std::vector<std::string> expected;
    };
    // "/live" is still in the log when the restore begins, so the kept list comes back only if
    // database and log are together again.
    const std::vector<std::string> restored{"/copy"}, kept{"/copy", "/live"};
    for (const auto& c : std::vector<Case>{{0, false, false, kept},
                                           {1, false, false, restored},
                                           {2, false, false, restored},
                                           {3, false, false, restored},
                                           {1, true, false, restored},
                                           {1, false, true, kept}}) {
        SCOPED_TRACE(::testing::Message() << "moves " << c.moves << " tidy " << c.tidyFirst << " damaged "
                                          << c.copyDamaged);
        TempFolder folder;
        const auto path = folder.path() / "library.sqlite";
        // Declared outside the block because the child needs it after the store has closed.
        LibraryBackup copy;
        {
            LibraryStore store(path, [] { return start; });
            addItem(store, "/copy");
            copy = store.backUp();
            addItem(store, "/live");
            // Left as a crash leaves it: the last save still in the log, beside its index.
            store.withDatabase([](LibraryDatabase& database) { database.connection().setCheckpointOnClose(false); });
        }
        ASSERT_TRUE(fs::exists(path.string() + "-wal"));
        ASSERT_TRUE(fs::exists(path.string() + "-shm"));
        restoreKilledBefore(path, copy, c.moves);
        // The database is the first file to be moved, so its path is empty after one rename or
        // more.
        EXPECT_EQ(fs::exists(path), c.moves == 0);
        if (c.copyDamaged) {
            for (const auto& entry : fs::directory_iterator(folder.path())) {
                if (entry.path().filename().string().rfind(".restoring-", 0) == 0)
                    librarytest::writeFile(entry.path(), "no longer a database");
            }
        }
        // The replaced files are by now older than 14 days. Tidying that pruned them before
        // dealing with the stopped restore could remove the only live database.
        LibraryStore store(path, [] { return start + 30 * day; });
        if (c.tidyFirst) {
            EXPECT_TRUE(store.tidyBackups());
        }
        EXPECT_EQ(title(store), c.expected);
        store.withDatabase([](LibraryDatabase& database) {
            // Counts the findings other than "ok". Pages from the old log, wrongly applied to the
            // restored copy, could show here even when the titles read correctly.
            EXPECT_EQ(database.connection().integerValue("SELECT count(*) FROM pragma_integrity_check "
                                                         "WHERE integrity_check != 'ok'"),
                      0);
        });
        // Whichever way the restore ended, one more tidy must leave no .restoring- copy beside the
        // library.
        EXPECT_TRUE(store.tidyBackups());
        for (const auto& entry : fs::directory_iterator(folder.path()))
            EXPECT_NE(entry.path().filename().string().rfind(".restoring-", 0), 0u) << entry.path();
    }
}

}  // namespace
}  // namespace nivlet::library_backups_test
