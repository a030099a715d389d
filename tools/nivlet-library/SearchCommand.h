#pragma once

#include <string>
#include <vector>

#include "library/LibraryStore.h"

namespace nivlet::tools {

// `search [--read] [--in ID]... [--limit N] WORDS...`: the ranked passages of one widened
// search, each with its query words marked, whether and how the search was widened and the
// words no passage holds.
int searchPassages(LibraryStore& store, const std::vector<std::string>& arguments);

}  // namespace nivlet::tools
