#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "library/LibraryDatabase.h"
#include "library/SQLiteDatabase.h"

namespace nivlet::librarytest {

// The schema version this build makes, and one past it: a library saved by a newer build.
inline constexpr std::int64_t currentVersion = LibraryDatabase::supportedVersion;
inline constexpr std::int64_t newerVersion = currentVersion + 1;

// `PRAGMA user_version = <version>`, to set a library's schema version by hand.
inline std::string settingVersion(std::int64_t version) { return "PRAGMA user_version = " + std::to_string(version); }

// Builds a library as an older build left it: migrations 1…version run on `path` with
// foreign keys on, then legacy rows typical of that version are inserted.
void makeLibraryAt(const std::filesystem::path& path, std::int64_t version);

// Gives the three documents `makeLibraryAt` seeds stored bodies that read: one paragraph each,
// of `texts[0]`, `texts[1]` and `texts[2]` (the seeded bodies are empty JSON objects).
void giveReadableBodies(const std::filesystem::path& path, const std::vector<std::string>& texts);

// The schema as SQLite reports it through pragmas (tables, columns with types, null and
// default rules, keys, indexes with their columns, foreign keys, triggers), one line each
// and sorted, so two libraries compare equal whatever text created them.
std::string schemaOf(SQLiteDatabase& database);

std::string fileBytes(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& bytes);
int modeOf(const std::filesystem::path& path);

}  // namespace nivlet::librarytest
