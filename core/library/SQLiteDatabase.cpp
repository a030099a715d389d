#include "library/SQLiteDatabase.h"

#include <sqlite3.h>

#include "library/CJKTokenizer.h"
#include "library/LibraryStoreError.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

// Resets a statement and clears its bindings when the scope ends, so the cached statement
// is clean for its next user whichever way this one leaves.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

}  // namespace

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& path, Access access) {
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    switch (access) {
        case Access::readWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
        case Access::readWrite: flags |= SQLITE_OPEN_READWRITE; break;
        case Access::readOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
    if (result != SQLITE_OK || handle == nullptr) {
        std::string message = handle != nullptr ? sqlite3_errmsg(handle) : "Out of memory";
        sqlite3_close_v2(handle);
        throw LibraryStoreError::sqlite(result, std::move(message));
    }
    // The library's full-text tables name this tokenizer: without it they cannot be read or written.
    if (const int registered = CJKTokenizer::registerOn(handle); registered != SQLITE_OK) {
        std::string message = sqlite3_errmsg(handle);
        sqlite3_close_v2(handle);
        throw LibraryStoreError::sqlite(registered, std::move(message));
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, 5000);
    // Ordinary SQL may never deliberately corrupt the file (writable schema, journal off,
    // shadow-table writes).
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (access == Access::readOnly) {
        // A copy from elsewhere runs none of its own schema's functions or virtual tables.
        // The library itself keeps the default: its full-text delete triggers use virtual
        // tables, which this SQLite allows in a trigger only with a trusted schema.
        sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    }
    handle_ = handle;
}

SQLiteDatabase::~SQLiteDatabase() {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(handle_);
}

void SQLiteDatabase::fail(int code) const {
    throw LibraryStoreError::sqlite(code, errorMessage());
}

std::string SQLiteDatabase::errorMessage() const {
    return sqlite3_errmsg(handle_);
}

void SQLiteDatabase::execute(const std::string& sql) {
    char* error = nullptr;
    const int result = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error);
    if (result != SQLITE_OK) {
        std::string message = error != nullptr ? error : errorMessage();
        sqlite3_free(error);
        throw LibraryStoreError::sqlite(result, std::move(message));
    }
    sqlite3_free(error);
}

SQLiteDatabase::Statement SQLiteDatabase::prepare(const std::string& sql) {
    if (auto found = statements_.find(sql); found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v3(handle_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (result != SQLITE_OK || statement == nullptr) {
        sqlite3_finalize(statement);
        fail(result);
    }
    statements_.emplace(sql, statement);
    return statement;
}

void SQLiteDatabase::bind(const Value& value, int index, Statement statement) {
    const int result = std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
                return sqlite3_bind_int64(statement, index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(statement, index, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            } else if constexpr (std::is_same_v<T, Bytes>) {
                // An empty buffer is a zero-length blob, never NULL.
                if (v.empty()) return sqlite3_bind_zeroblob(statement, index, 0);
                return sqlite3_bind_blob64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT);
            } else {
                return sqlite3_bind_null(statement, index);
            }
        },
        value.storage());
    if (result != SQLITE_OK) fail(result);
}

void SQLiteDatabase::run(const std::string& sql, const std::vector<Value>& arguments) {
    Statement statement = prepare(sql);
    ResetOnExit reset{statement};
    for (std::size_t i = 0; i < arguments.size(); ++i) bind(arguments[i], static_cast<int>(i + 1), statement);
    int result;
    do {
        result = sqlite3_step(statement);
    } while (result == SQLITE_ROW);
    if (result != SQLITE_DONE) fail(result);
}

std::int64_t SQLiteDatabase::userVersion() {
    Statement statement = prepare("PRAGMA user_version");
    ResetOnExit reset{statement};
    int result = sqlite3_step(statement);
    if (result == SQLITE_DONE) return 0;
    if (result != SQLITE_ROW) fail(result);
    const std::int64_t version = sqlite3_column_int64(statement, 0);
    do {
        result = sqlite3_step(statement);
    } while (result == SQLITE_ROW);
    if (result != SQLITE_DONE) fail(result);
    return version;
}

std::optional<Bytes> SQLiteDatabase::blob(int column, Statement statement) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    const void* data = sqlite3_column_blob(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    if (size <= 0 || data == nullptr) return Bytes{};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return Bytes(bytes, bytes + size);
}

void SQLiteDatabase::setCheckpointOnClose(bool checkpoint) {
    sqlite3_db_config(handle_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr);
}

void SQLiteDatabase::setBusyTimeout(int milliseconds) {
    sqlite3_busy_timeout(handle_, milliseconds);
}

bool SQLiteDatabase::isReadOnly() const {
    return sqlite3_db_readonly(handle_, "main") == 1;
}

bool SQLiteDatabase::inTransaction() const {
    return sqlite3_get_autocommit(handle_) == 0;
}

std::int64_t SQLiteDatabase::lastInsertRowID() const {
    return sqlite3_last_insert_rowid(handle_);
}

std::optional<std::int64_t> SQLiteDatabase::integerValue(const std::string& sql, const std::vector<Value>& arguments) {
    Rows rows(*this, sql, arguments);
    if (!rows.next()) return std::nullopt;
    return rows.optionalInteger(0);
}

std::optional<std::int64_t> SQLiteDatabase::rememberedIntegerValue(const std::string& sql) {
    // A deferred transaction takes its snapshot at its first read; the header's schema version
    // is the cheapest such read, so the snapshot's data version can be compared first.
    if (inTransaction() && sqlite3_txn_state(handle_, "main") == SQLITE_TXN_NONE) integerValue("PRAGMA schema_version");
    if (snapshotVersion() == rememberedVersion_)
        if (const auto found = remembered_.find(sql); found != remembered_.end()) return found->second;
    auto value = integerValue(sql);
    if (const auto version = snapshotVersion()) {
        if (*version != rememberedVersion_) {
            remembered_.clear();
            rememberedVersion_ = *version;
        }
        remembered_[sql] = value;
    }
    return value;
}

std::optional<std::uint32_t> SQLiteDatabase::snapshotVersion() const {
    if (sqlite3_txn_state(handle_, "main") != SQLITE_TXN_READ) return std::nullopt;
    unsigned int version = 0;
    if (sqlite3_file_control(handle_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) return std::nullopt;
    return version;
}

SQLiteDatabase::Rows::Rows(SQLiteDatabase& database, const std::string& sql, const std::vector<Value>& arguments)
    : database_(database), statement_(database.prepare(sql)) {
    try {
        for (std::size_t i = 0; i < arguments.size(); ++i)
            database.bind(arguments[i], static_cast<int>(i + 1), statement_);
    } catch (...) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        throw;
    }
}

SQLiteDatabase::Rows::~Rows() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SQLiteDatabase::Rows::next() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    database_.fail(result);
}

bool SQLiteDatabase::Rows::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SQLiteDatabase::Rows::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

double SQLiteDatabase::Rows::real(int column) const {
    return sqlite3_column_double(statement_, column);
}

std::optional<std::int64_t> SQLiteDatabase::Rows::optionalInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

std::optional<double> SQLiteDatabase::Rows::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

std::optional<std::string> SQLiteDatabase::Rows::text(int column) const {
    std::string room;
    const auto view = textView(column, room);
    if (!view) return std::nullopt;
    return view->data() == room.data() ? std::move(room) : std::string(*view);
}

std::optional<std::string_view> SQLiteDatabase::Rows::textView(int column, std::string& room) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (data == nullptr) return std::nullopt;
    const std::string_view stored(data, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
    if (Text::isValidUTF8(stored)) return stored;
    room = Text::validUTF8(stored);
    return std::string_view(room);
}

}  // namespace nivlet
