/*
 * Covers the wrapper around an SQLite connection: binding and reading values, cached statements, a
 * remembered count, scripts and errors. Statements are shared by their exact text, so one use must
 * leave nothing behind for the next, whether it failed or stopped early. The remembered count has
 * to agree with what a fresh query would give. The tests work on files in temporary folders of
 * their own and compare failures by SQLite's primary result code.
 */
#include "library/SQLiteDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "library/LibraryStoreError.h"
#include "support/LibraryFixtures.h"
#include "support/TempFolder.h"

namespace nivlet::sq_lite_database_test {
namespace {

using test::TempFolder;
using Value = SQLiteDatabase::Value;

// Gives the primary code of the error that the action throws. An action that throws nothing fails
// the test and yields -1, which is no SQLite result code; an exception of another type passes
// through.
int primaryCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const LibraryStoreError& error) {
        EXPECT_EQ(error.kind(), LibraryStoreError::Case::sqlite);
        return error.primaryCode();
    }
    ADD_FAILURE() << "no LibraryStoreError";
    return -1;
}

TEST(SQLiteDatabase, BindsAndReadsEveryKindOfValue) {
    TempFolder folder;
    SQLiteDatabase db(folder.path() / "values.sqlite");
    EXPECT_EQ(db.userVersion(), 0);
    db.execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB)");
    // The length is given because a string built from the literal alone would end at the NUL.
    const std::string withNul("a\0b", 3);
    // The integer needs more than 32 bits, so a narrowing on the way in or out would show.
    db.run("INSERT INTO t VALUES (?, ?, ?, ?)",
           {Value::integer(-9'000'000'000'000), Value::real(0.25), Value::text(withNul), Value::blob(Bytes{})});
    db.run("INSERT INTO t VALUES (?, ?, ?, ?)", {Value::null(), Value::null(), Value::null(), Value::null()});
    // The cast from a blob stores the byte ff in a text value without checking that it is valid
    // UTF-8.
    db.run("INSERT INTO t VALUES (1, 1, CAST(x'61ff62' AS TEXT), x'0102')");

    SQLiteDatabase::Rows rows(db, "SELECT i, r, s, b, typeof(b), length(s) FROM t ORDER BY rowid");
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.integer(0), -9'000'000'000'000);
    EXPECT_EQ(rows.real(1), 0.25);
    EXPECT_EQ(rows.text(2), withNul);  // the whole text, NUL included
    EXPECT_EQ(rows.blob(3), Bytes{});   // a zero-length blob, not NULL
    EXPECT_EQ(rows.text(4), "blob");
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.optionalInteger(0), std::nullopt);
    EXPECT_EQ(rows.optionalReal(1), std::nullopt);
    EXPECT_EQ(rows.text(2), std::nullopt);
    EXPECT_EQ(rows.blob(3), std::nullopt);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text(2), "a\xEF\xBF\xBD" "b");  // an invalid byte reads as U+FFFD
    EXPECT_EQ(rows.blob(3), (Bytes{1, 2}));
    EXPECT_FALSE(rows.next());
}

TEST(SQLiteDatabase, CachesStatementsByExactText) {
    TempFolder folder;
    SQLiteDatabase db(folder.path() / "cache.sqlite");
    auto first = db.prepare("SELECT 1");
    EXPECT_EQ(db.prepare("SELECT 1"), first);
    // The second space makes another text and so another statement, although the SQL means the
    // same.
    EXPECT_NE(db.prepare("SELECT  1"), first);
    EXPECT_EQ(db.cachedStatementCount(), 2u);

    // A failed prepare leaves nothing behind; text without a statement fails with code 0.
    EXPECT_EQ(primaryCodeOf([&] { db.prepare("SELECT * FROM missing"); }), SQLITE_ERROR);
    EXPECT_EQ(primaryCodeOf([&] { db.prepare("-- only a comment"); }), SQLITE_OK);
    EXPECT_EQ(primaryCodeOf([&] { db.prepare(""); }), SQLITE_OK);
    // The three failures above were not cached.
    EXPECT_EQ(db.cachedStatementCount(), 2u);
}

TEST(SQLiteDatabase, StatementIsCleanAfterAFailedStep) {
    TempFolder folder;
    SQLiteDatabase db(folder.path() / "reuse.sqlite");
    db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)");
    // One text for all the runs below, so they share a single cached statement, and a failure in
    // one could disturb the next.
    const std::string insert = "INSERT INTO t (id, name) VALUES (?, ?)";
    db.run(insert, {Value::integer(1), Value::text("one")});
    // The first failure is the repeated id, the second the NULL in a NOT NULL column. Both happen
    // while the statement is running, after its values were bound.
    EXPECT_EQ(primaryCodeOf([&] { db.run(insert, {Value::integer(1), Value::text("again")}); }), SQLITE_CONSTRAINT);
    EXPECT_EQ(primaryCodeOf([&] { db.run(insert, {Value::integer(2), Value::null()}); }), SQLITE_CONSTRAINT);
    db.run(insert, {Value::integer(2), Value::text("two")});
    // Bindings were cleared: a statement run without arguments sees NULLs, not old values.
    EXPECT_EQ(primaryCodeOf([&] { db.run(insert); }), SQLITE_CONSTRAINT);
    // Ids 1 and 2 went in; the failed inserts left no row.
    EXPECT_EQ(db.integerValue("SELECT count(*) FROM t"), 2);
    // Reading rows that stop early leaves the statement reset for its next user.
    {
        // Goes out of scope after one row. Without a reset, the next reader of this text would
        // carry on at id 2 instead of starting again at 1.
        SQLiteDatabase::Rows rows(db, "SELECT id FROM t ORDER BY id");
        ASSERT_TRUE(rows.next());
    }
    SQLiteDatabase::Rows rows(db, "SELECT id FROM t ORDER BY id");
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.integer(0), 1);
}

// A remembered count must follow every commit, by its own connection or another, in either
// journal mode, and never keep what a write showed before it was rolled back.
TEST(SQLiteDatabase, RemembersAValueOnlyWhileTheFileIsUnchanged) {
    // Both modes are tried because they leave different traces: in WAL mode a commit goes to a
    // separate log and need not touch the main file, so a sign of change that works in one mode
    // can be missed in the other.
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        TempFolder folder;
        SQLiteDatabase db(folder.path() / "remembered.sqlite");
        db.execute(std::string("PRAGMA journal_mode = ") + journal + "; CREATE TABLE t (x); INSERT INTO t VALUES (1), (2)");
        SQLiteDatabase other(folder.path() / "remembered.sqlite");
        const std::string count = "SELECT count(*) FROM t";
        // A deferred transaction takes its snapshot at the first read, so the two calls inside
        // must agree whatever other connections commit.
        const auto inRead = [&] {
            db.execute("BEGIN DEFERRED");
            const auto first = db.rememberedIntegerValue(count);
            EXPECT_EQ(db.rememberedIntegerValue(count), first);  // the same snapshot
            db.execute("COMMIT");
            return first;
        };
        EXPECT_EQ(inRead(), 2);
        // Nothing was written since the last call, so the remembered value may serve.
        EXPECT_EQ(inRead(), 2);
        // A commit by the other connection: the remembered 2 is now out of date.
        other.run("INSERT INTO t VALUES (3)");
        EXPECT_EQ(inRead(), 3);
        db.run("INSERT INTO t VALUES (4)");
        EXPECT_EQ(inRead(), 4);

        db.execute("BEGIN IMMEDIATE");
        // Four rows are committed, and the fifth is visible to this connection alone until the
        // transaction ends.
        db.run("INSERT INTO t VALUES (5)");
        EXPECT_EQ(db.rememberedIntegerValue(count), 5);  // the write's own view
        db.execute("ROLLBACK");
        // The 5 seen during the write must not have been kept, as the rollback took that row away.
        EXPECT_EQ(inRead(), 4);
        EXPECT_EQ(db.rememberedIntegerValue(count), 4);  // outside a transaction too

        // A table made again under the same name, by another connection.
        other.execute("DROP TABLE t; CREATE TABLE t (y); INSERT INTO t VALUES (1)");
        // The SQL text is unchanged, but the table behind it is new and holds one row.
        EXPECT_EQ(inRead(), 1);
    }
}

TEST(SQLiteDatabase, ExecuteStopsAtTheFirstFailureAndKeepsWhatRan) {
    TempFolder folder;
    SQLiteDatabase db(folder.path() / "script.sqlite");
    // The second statement fails because the table exists by then. The script is not wrapped in a
    // transaction, so the first table stays and the third statement is not reached.
    EXPECT_EQ(primaryCodeOf([&] { db.execute("CREATE TABLE kept (x); CREATE TABLE kept (x); CREATE TABLE never (x);"); }),
              SQLITE_ERROR);
    EXPECT_EQ(db.integerValue("SELECT count(*) FROM sqlite_schema WHERE name = 'kept'"), 1);
    EXPECT_EQ(db.integerValue("SELECT count(*) FROM sqlite_schema WHERE name = 'never'"), 0);
}

TEST(SQLiteDatabase, FileThatIsNotADatabaseOpensAndFailsOnFirstUse) {
    TempFolder folder;
    const auto file = folder.path() / "text.sqlite";
    // The file must have content, because SQLite takes an empty file for a new database.
    librarytest::writeFile(file, std::string(4096, 'x'));
    // Opening does not read the header; the error comes with the first statement that needs the
    // file.
    SQLiteDatabase db(file);
    EXPECT_EQ(primaryCodeOf([&] { db.userVersion(); }), SQLITE_NOTADB);
    EXPECT_EQ(primaryCodeOf([&] { db.prepare("SELECT * FROM sqlite_schema"); }), SQLITE_NOTADB);
    // The failed attempts must leave the user's file as it was, byte for byte.
    EXPECT_TRUE(librarytest::fileBytes(file) == std::string(4096, 'x'));
}

TEST(SQLiteDatabase, OpenFailureIsReportedWithItsCode) {
    TempFolder folder;
    // SQLite creates a missing file but not a missing folder.
    EXPECT_EQ(primaryCodeOf([&] { SQLiteDatabase db(folder.path() / "missing" / "deeper.sqlite"); }), SQLITE_CANTOPEN);
    // With read-only access a missing file is not created either, so this fails although the
    // folder exists.
    EXPECT_EQ(primaryCodeOf([&] { SQLiteDatabase db(folder.path() / "absent.sqlite", SQLiteDatabase::Access::readOnly); }),
              SQLITE_CANTOPEN);
}

TEST(SQLiteDatabase, ErrorSentenceCarriesCodeAndMessage) {
    const auto error = LibraryStoreError::sqlite(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: t.id");
    EXPECT_STREQ(error.what(), "Library database error 2067: UNIQUE constraint failed: t.id");
    // The extended code holds the primary one in its low byte: 2067 = 8 × 256 + 19, and 19 is
    // SQLITE_CONSTRAINT.
    EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
    EXPECT_EQ(error, LibraryStoreError::sqlite(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: t.id"));
    // Equality compares the full code, so the same message with just the primary code is a
    // different error.
    EXPECT_FALSE(error == LibraryStoreError::sqlite(SQLITE_CONSTRAINT, "UNIQUE constraint failed: t.id"));
}

}  // namespace
}  // namespace nivlet::sq_lite_database_test
