#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "library/SQLiteDatabase.h"

namespace nivlet::librarytest {

// Builds a library as an older build left it: migrations 1…version run on `path` with
// foreign keys on, then legacy rows typical of that version are inserted.
void makeLibraryAt(const std::filesystem::path& path, std::int64_t version);

// The schema as SQLite reports it through pragmas (tables, columns with types, null and
// default rules, keys, indexes with their columns, foreign keys, triggers), one line each
// and sorted, so two libraries compare equal whatever text created them.
std::string schemaOf(SQLiteDatabase& database);

std::string fileBytes(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);
int modeOf(const std::filesystem::path& path);

}  // namespace nivlet::librarytest
