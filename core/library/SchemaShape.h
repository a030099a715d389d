#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace nivlet {

class SQLiteDatabase;

// The tables of a library and the names of their columns: enough to tell whether a file's
// schema is the one its version number claims, before a migration builds on it.
using SchemaShape = std::map<std::string, std::set<std::string>>;

namespace LibrarySchema {

// The ordinary and virtual tables of the connection's main database (SQLite's own and the
// full-text indexes' shadow tables left out), each with its columns.
SchemaShape shapeOf(SQLiteDatabase& connection);

// The shape a library has at `version` (0 to the current one), as the migrations leave it;
// worked out once per process by replaying them on a database in memory, so only a library
// about to be migrated asks for it.
const SchemaShape& shapeAt(std::int64_t version);

// The shape of a current library, written out: opening one, as every command does, costs no
// replay. Equal to `shapeAt(LibraryDatabase::supportedVersion)`; a new migration changes both.
const SchemaShape& currentShape();

// Whether `shape` is what a library at `version` holds. An older library must match
// exactly, since the missing steps build on it; a current one may hold more, as nothing
// is built on it.
bool fits(const SchemaShape& shape, std::int64_t version);

}  // namespace LibrarySchema
}  // namespace nivlet
