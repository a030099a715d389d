#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/Bytes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nivlet {

// One connection to one database file, with every statement it prepared kept for reuse
// under its exact SQL text. Every failure is thrown as LibraryStoreError::sqlite with the
// extended result code. Not thread-safe: its owner serialises all use.
class SQLiteDatabase {
public:
    using Statement = sqlite3_stmt*;

    // A value bound to a statement parameter.
    class Value {
    public:
        using Storage = std::variant<std::int64_t, double, std::string, Bytes, std::monostate>;

        static Value integer(std::int64_t value) { return Value(Storage(std::in_place_index<0>, value)); }
        static Value real(double value) { return Value(Storage(std::in_place_index<1>, value)); }
        static Value text(std::string value) { return Value(Storage(std::in_place_index<2>, std::move(value))); }
        static Value blob(Bytes value) { return Value(Storage(std::in_place_index<3>, std::move(value))); }
        static Value null() { return Value(Storage(std::in_place_index<4>)); }
        static Value optionalText(const std::optional<std::string>& value) { return value ? text(*value) : null(); }
        static Value optionalReal(const std::optional<double>& value) { return value ? real(*value) : null(); }

        const Storage& storage() const { return storage_; }
        bool operator==(const Value&) const = default;

    private:
        explicit Value(Storage storage) : storage_(std::move(storage)) {}
        Storage storage_;
    };

    // No access follows a symbolic link at the file's own name.
    enum class Access {
        readWriteCreate,  // the library: created when missing
        readWrite,        // an existing library, never created
        readOnly,         // a copy being checked: never written
    };

    explicit SQLiteDatabase(const std::filesystem::path& path, Access access = Access::readWriteCreate);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Runs an SQL text of one or more statements without parameters or result rows.
    void execute(const std::string& sql);
    // The cached statement for this exact text, prepared on first use.
    Statement prepare(const std::string& sql);
    void bind(const Value& value, int index, Statement statement);
    // Prepares (or reuses), binds and steps one statement to its end, discarding rows.
    void run(const std::string& sql, const std::vector<Value>& arguments = {});
    std::int64_t userVersion();
    // The blob of a column: absent for NULL, empty for a zero-length blob.
    static std::optional<Bytes> blob(int column, Statement statement);

    // Whether closing the connection, as the last one on the file, folds the write-ahead log
    // back into the database (SQLite's default). Off, the file's bytes stay as they are.
    void setCheckpointOnClose(bool checkpoint);
    // How long a statement waits for another connection's lock before SQLITE_BUSY (5000 ms
    // from the start).
    void setBusyTimeout(int milliseconds);
    // True when SQLite could open the file for reading only.
    bool isReadOnly() const;

    // True while a transaction is open on the connection.
    bool inTransaction() const;
    std::int64_t lastInsertRowID() const;
    // The connection's text for its last failure.
    std::string errorMessage() const;
    sqlite3* handle() const { return handle_; }
    std::size_t cachedStatementCount() const { return statements_.size(); }

    // Reads the rows of one cached statement by the protocol every reader follows: bind,
    // step, read columns, and reset with cleared bindings on every way out.
    class Rows {
    public:
        Rows(SQLiteDatabase& database, const std::string& sql, const std::vector<Value>& arguments = {});
        ~Rows();
        Rows(const Rows&) = delete;
        Rows& operator=(const Rows&) = delete;

        // Steps to the next row; false when the rows are over. A failed step is thrown.
        bool next();

        bool isNull(int column) const;
        std::int64_t integer(int column) const;
        double real(int column) const;
        // NULL reads as absent; invalid UTF-8 becomes U+FFFD.
        std::optional<std::string> text(int column) const;
        // The same without a copy: a view of the stored text, valid until the next step, or of
        // `room` when the text needed its invalid bytes replaced.
        std::optional<std::string_view> textView(int column, std::string& room) const;
        std::optional<Bytes> blob(int column) const { return SQLiteDatabase::blob(column, statement_); }
        std::optional<std::int64_t> optionalInteger(int column) const;
        std::optional<double> optionalReal(int column) const;

        Statement statement() const { return statement_; }

    private:
        SQLiteDatabase& database_;
        Statement statement_;
    };

    // The first column of the first row, or absent when there is no row or it is NULL.
    std::optional<std::int64_t> integerValue(const std::string& sql, const std::vector<Value>& arguments = {});
    // The same for a statement without parameters that only reads the file, remembered while the
    // file holds the same data: it runs again after any commit, by this connection or another.
    // A value is remembered only inside a read transaction that has written nothing, so what a
    // write not yet committed (and perhaps rolled back) shows is never kept.
    std::optional<std::int64_t> rememberedIntegerValue(const std::string& sql);

    [[noreturn]] void fail(int code) const;

private:
    // The file's data version while the connection reads a snapshot and has not written in it.
    std::optional<std::uint32_t> snapshotVersion() const;

    sqlite3* handle_ = nullptr;
    std::unordered_map<std::string, Statement> statements_;
    // What `rememberedIntegerValue` read, by SQL text, and the data version it was read at.
    std::unordered_map<std::string, std::optional<std::int64_t>> remembered_;
    std::uint32_t rememberedVersion_ = 0;
};

}  // namespace nivlet
