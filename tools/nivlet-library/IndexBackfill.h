#pragma once

#include "library/LibraryStore.h"

namespace nivlet::tools {

// Indexes for search the documents and notes that are not indexed yet (all of them in a library
// brought up from a version whose index the upgrade emptied), before a command reads the
// library. On a terminal, "indexing for search: 120 of 3,000" goes by on standard error; when
// any was indexed, one line says how many. Each item is its own transaction: a run stopped by
// Ctrl-C keeps what it indexed, and the next command goes on from there.
void indexForSearch(LibraryStore& store);

}  // namespace nivlet::tools
