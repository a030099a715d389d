#include "IndexBackfill.h"

#include <iostream>
#include <string>

#include <unistd.h>

#include "library/PassageIndex.h"

namespace nivlet::tools {

namespace {

// Items indexed to a turn of the store's queue, and between two updates of the count.
constexpr std::int64_t budget = 32;

}  // namespace

void indexForSearch(LibraryStore& store) {
    const PassageIndexProgress before = PassageIndex::passageProgress(store);
    if (before.isDone()) return;
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    const auto settled = [](const PassageIndexProgress& p) { return p.indexed + p.failed; };
    const PassageIndexProgress after = PassageIndex::backfillAll(store, budget, [&](const PassageIndexProgress& now) {
        if (terminal)
            std::cerr << "\rindexing for search: " << settled(now) - settled(before) << " of "
                      << before.total - settled(before) << "\x1B[K" << std::flush;
        return true;
    });
    if (terminal) std::cerr << "\r\x1B[K" << std::flush;
    const std::int64_t indexed = after.indexed - before.indexed;
    const std::int64_t failed = after.failed - before.failed;
    std::cerr << "nivlet-library: indexed " << indexed << (indexed == 1 ? " document or note" : " documents and notes")
              << " for search";
    if (failed > 0) std::cerr << "; " << failed << " could not be read";
    std::cerr << "\n";
}

}  // namespace nivlet::tools
