#pragma once

#include <istream>
#include <optional>
#include <string>

#include "library/Forgetting.h"
#include "library/LibraryStore.h"

namespace nivlet::tools {

inline constexpr const char* forgetUsage =
    "  forget DOCUMENT forget the document with the pages, highlights and notes built on it, in\n"
    "                  the library, its search index, its log, its image copies and every backup;\n"
    "                  names the document (id, kind, when added, where from), shows what goes\n"
    "                  with it and asks for \"yes\" on the standard input first\n"
    "  forget --everything\n"
    "                  empty the library and remove every backup, the same way\n";

// One line for each backup a forget had to delete.
void showDeletedBackups(const ForgetReport& report);

// `forget DOCUMENT` or `forget --everything` (no `document`): the counts and what forgetting
// reaches, the reader's answer read from `answers`, then the forget and any backup it had to
// delete.
int forget(LibraryStore& store, const std::optional<std::string>& document, std::istream& answers);

}  // namespace nivlet::tools
