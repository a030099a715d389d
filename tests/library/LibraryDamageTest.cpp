// Libraries the store refuses to open: each is reported plainly and left exactly as it was.

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "library/LibraryFiles.h"
#include "library/LibraryStore.h"
#include "support/Caught.h"
#include "support/LibraryFixtures.h"
#include "support/TempFolder.h"

namespace nivlet::library_damage_test {
namespace {

namespace fs = std::filesystem;
using librarytest::currentVersion;
using librarytest::newerVersion;
using librarytest::settingVersion;
using test::caught;
using test::TempFolder;

// Joined as text, since the path operator / would make the ending a component of its own.
fs::path withEnding(const fs::path& path, const char* ending) {
    return fs::path(path.string() + ending);
}

// The bytes of the database and its log, to show that nothing was written.
std::string filesOf(const fs::path& path) {
    // The log is added behind a marker, so even an empty log that appears later changes the
    // result. The -shm index is left out: it holds no saved data, and merely reading a library in
    // WAL mode may change it.
    std::string bytes = librarytest::fileBytes(path);
    if (fs::exists(withEnding(path, "-wal"))) bytes += "|wal|" + librarytest::fileBytes(withEnding(path, "-wal"));
    return bytes;
}

// A current library with one document, closed, then changed by `damage` on a raw connection.
void makeDamagedLibrary(const fs::path& path, const std::function<void(SQLiteDatabase&)>& damage) {
    {
        // The block closes the store before the raw connection below opens the same file.
        LibraryStore store(path);
        store.save(LibraryEntry(Document(UUID::random(), "Kept", Source(), 0, {}), 0, std::nullopt, std::nullopt));
    }
    SQLiteDatabase db(path);
    damage(db);
}

// A refused library must give the same error each time and stay byte for byte as it was, with no
// migration begun and no backup made of it.
TEST(LibraryDamage, DamagedLibrariesAreReportedAndLeftUntouched) {
    struct Case {
        const char* what;
        std::function<void(SQLiteDatabase&)> damage;
        // Null for the cases where the damage done through SQL is enough.
        const char* spoiledTable = nullptr;  // whose first page becomes noise afterwards
    };
    // The inner lambda holds v by value, as it is called long after this one has returned.
    const auto version = [](int v) {
        return [v](SQLiteDatabase& db) { db.execute(settingVersion(v)); };
    };
    // The lowered versions claim a schema older than the tables really are, so a migration would
    // meet tables that are already there. Version 0 must not pass for a new library either.
    const std::vector<Case> cases = {
        {"a negative version", version(-7)},
        {"the lowest version", version(-2'147'483'647 - 1)},
        // Lowered by two: the last step only makes the full-text tables again, which a current
        // library takes as well as the one before.
        {"a current library lowered by two", version(currentVersion - 2)},
        {"a current library lowered to 1", version(1)},
        {"a current library lowered to 0", version(0)},
        {"a missing table", [](SQLiteDatabase& db) { db.execute("DROP TABLE highlights"); }},
        {"a damaged page in rollback-journal mode",
         [](SQLiteDatabase& db) { db.execute("PRAGMA journal_mode = DELETE"); }, "document_bodies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const auto path = folder.path() / "library.sqlite";
        makeDamagedLibrary(path, c.damage);
        if (c.spoiledTable != nullptr) {
            std::int64_t page = 0, size = 0;
            {
                // Asks SQLite where the table begins, and closes the connection before the file is
                // changed underneath.
                SQLiteDatabase db(path);
                page = *db.integerValue("SELECT rootpage FROM sqlite_schema WHERE name = ?",
                                        {SQLiteDatabase::Value::text(c.spoiledTable)});
                size = *db.integerValue("PRAGMA page_size");
            }
            std::string bytes = librarytest::fileBytes(path);
            // SQLite numbers pages from 1, so page 5 with a size of 4096 begins at byte 4 * 4096 =
            // 16384. Exactly one page is overwritten.
            std::fill_n(bytes.begin() + (page - 1) * size, size, '\xA5');
            librarytest::writeFile(path, bytes);
        }
        // Starts without a log or index, so a log that a refused opening leaves behind would show
        // in filesOf.
        for (const char* ending : {"-wal", "-shm"}) fs::remove(withEnding(path, ending));
        const std::string before = filesOf(path);

        // The second attempt uses a new store, which shows that the first refusal left nothing
        // that lets the library open later.
        for (int attempt = 0; attempt < 2; ++attempt) {
            LibraryStore store(path);
            EXPECT_EQ(caught<LibraryStoreError>([&] { store.open(); }),
                      LibraryStoreError::unreadableFile(folder.path() / "Backups"));
        }
        EXPECT_TRUE(filesOf(path) == before);
        EXPECT_FALSE(fs::exists(folder.path() / "Backups")) << "a damaged library was backed up";
    }
}

// Opening a database in WAL mode and closing it again normally folds the log into the file. For a
// library from a newer program even that counts as a change and must not happen.
TEST(LibraryDamage, NewerLibraryWithPendingLogIsLeftUntouched) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    {
        SQLiteDatabase db(path);
        db.execute("PRAGMA journal_mode = WAL; CREATE TABLE future (x); INSERT INTO future VALUES (1);");
        // Set after the switch to WAL mode, so the version goes to the log, and the store has to
        // take the log into account to see it.
        db.execute(settingVersion(newerVersion));
        // Without this the closing brace would fold the log into the database and remove it.
        db.setCheckpointOnClose(false);
    }
    ASSERT_GT(fs::file_size(withEnding(path, "-wal")), 0u);
    const std::string before = filesOf(path);
    LibraryStore store(path);
    EXPECT_EQ(caught<LibraryStoreError>([&] { store.open(); }), LibraryStoreError::newerSchema(newerVersion, currentVersion));
    EXPECT_TRUE(filesOf(path) == before);
}

// SQLite takes an empty file for a new database. With dated copies beside it the file is more
// likely a library that lost its contents, so the store must refuse it and not begin afresh.
TEST(LibraryDamage, EmptyFileBesideDatedCopiesIsNoNewLibrary) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    {
        LibraryStore store(path);
        store.backUp();
    }
    fs::resize_file(path, 0);
    LibraryStore store(path);
    EXPECT_EQ(caught<LibraryStoreError>([&] { store.open(); }),
              LibraryStoreError::unreadableFile(folder.path() / "Backups"));
    EXPECT_EQ(fs::file_size(path), 0u);

    // A library file the reader removed is made anew, copies or not.
    fs::remove(path);
    // A missing file differs from an empty one: here a new library is made although the copies are
    // still there.
    LibraryStore(path).open();

    // Without copies, an empty file is where a new library begins.
    TempFolder other;
    librarytest::writeFile(other.path() / "library.sqlite", "");
    LibraryStore fresh(other.path() / "library.sqlite");
    fresh.open();
}

// The store must look at what lies at the path before SQLite opens it, because SQLite would follow
// a link. This holds for the log as well as the database, and the error names the one at fault.
TEST(LibraryDamage, WhatIsNoPlainFileIsRefusedInAPlainSentence) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& path, const fs::path& elsewhere)> make;
        std::string sentence;
    };
    // The pipe has no writer, so simply opening it for reading would wait without end. The log
    // case makes a real library first, so only its log is out of order.
    const std::vector<Case> cases = {
        {"a link to a library", [](const fs::path& path, const fs::path& elsewhere) {
             { LibraryStore(elsewhere).open(); }
             fs::create_symlink(elsewhere, path);
         }, " is a symbolic link; the library is opened only as a plain file, never through a link"},
        {"a dangling link", [](const fs::path& path, const fs::path& elsewhere) { fs::create_symlink(elsewhere, path); },
         " is a symbolic link; the library is opened only as a plain file, never through a link"},
        {"a folder", [](const fs::path& path, const fs::path&) { fs::create_directory(path); },
         " is a folder, not a library file"},
        {"a named pipe", [](const fs::path& path, const fs::path&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         " is a named pipe, not a library file"},
        {"a link as the log", [](const fs::path& path, const fs::path& elsewhere) {
             { LibraryStore(path).open(); }
             librarytest::writeFile(elsewhere, "someone else's file");
             fs::create_symlink(elsewhere, withEnding(path, "-wal"));
         }, " is a symbolic link; the library is opened only as a plain file, never through a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const auto path = folder.path() / "library.sqlite";
        const auto elsewhere = folder.path() / "elsewhere.sqlite";
        c.make(path, elsewhere);
        // Found out before the store runs, since the expected sentence must name the log and not
        // the database in that case.
        const bool linkedLog = fs::is_symlink(withEnding(path, "-wal"));
        const std::string elsewhereBefore = fs::is_regular_file(elsewhere) ? librarytest::fileBytes(elsewhere) : "";
        LibraryStore store(path);
        const auto error = caught<LibraryFileError>([&] { store.open(); });
        const fs::path named = linkedLog ? withEnding(path, "-wal") : path;
        EXPECT_EQ(std::string(error.what()),
                  LibraryStoreError::abbreviatingHome(named, std::getenv("HOME") ?: "") + c.sentence);
        // Nothing may be written through a link. For the dangling one no earlier bytes exist, so a
        // target created with any content would fail the comparison.
        if (fs::is_regular_file(elsewhere)) {
            EXPECT_TRUE(librarytest::fileBytes(elsewhere) == elsewhereBefore);
        }
    }
}

// What opening `path` reports, from a child process that runs as the unprivileged user "nobody":
// the superuser may write any file, so only another user shows a library it cannot write.
std::string openingAsAnotherUser(const fs::path& path) {
    // Carries the child's message back, as memory written after the fork is not shared.
    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        constexpr uid_t nobody = 65534;
        std::string said = "could not become another user";
        // The order matters: once setuid has given up the superuser's rights, the groups can no
        // longer be changed. The change cannot be undone either, which is why it happens in a
        // child.
        if (::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
            try {
                LibraryStore(path).open();
                said = "opened";
            } catch (const LibraryFileError& error) {
                // Only this type passes its text on unchanged. Other errors get a prefix, so they
                // cannot match the expected sentence by accident.
                said = error.what();
            } catch (const std::exception& error) {
                said = std::string("another error: ") + error.what();
            }
        }
        [[maybe_unused]] const auto written = ::write(pipe[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string said;
    char buffer[512];
    // Reads until the pipe ends. That takes the parent's own writing end being closed as well, or
    // read would wait for ever.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
}

TEST(LibraryDamage, LibraryThatCannotBeWrittenSaysSo) {
    TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    { LibraryStore(path).open(); }
    // Both branches below expect this one sentence, whether the library belongs to someone else or
    // is merely marked read-only.
    const std::string expected =
        "The library " + LibraryStoreError::abbreviatingHome(path, std::getenv("HOME") ?: "") +
        " cannot be opened for writing: its disk or folder is read-only, or the file is not yours";
    // Permission bits do not hold back the superuser, so the two cases need different ways to make
    // the library unwritable.
    if (::geteuid() == 0) {
        // Someone else's library in someone else's folder, both readable by all.
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
        // Mode 0644: the other user can read the file, so the refusal comes from writing alone.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::others_read);
        EXPECT_EQ(openingAsAnotherUser(path), expected);
    } else {
        // For an ordinary user it is enough to take away the owner's own right to write.
        fs::permissions(path, fs::perms::owner_read);
        LibraryStore store(path);
        EXPECT_EQ(std::string(caught<LibraryFileError>([&] { store.open(); }).what()), expected);
    }
}

}  // namespace
}  // namespace nivlet::library_damage_test
