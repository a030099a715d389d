#pragma once

#include <string>
#include <vector>

#include "library/LibraryEntry.h"
#include "library/LibraryStore.h"

namespace nivlet::bench {

// Saves `count` short notes of five paragraphs each, one in fifty about the harbour's tide
// gauge, so that a search for it finds a few documents among many.
inline void saveHarbourNotes(LibraryStore& store, int count, Date when) {
    for (int d = 0; d < count; ++d) {
        std::vector<Block> blocks;
        for (int b = 1; b <= 5; ++b)
            blocks.emplace_back("b" + std::to_string(b), Block::Kind::paragraph(),
                                std::vector<Run>{Run("Paragraph " + std::to_string(b) + " of note " + std::to_string(d) +
                                                     (d % 50 == 0 ? ": the harbour tide gauge rose." : ": bread and flour."))});
        store.save(LibraryEntry(Document(UUID::random(), "Note " + std::to_string(d), Source(Source::Kind::file), when,
                                         std::move(blocks)),
                                0, std::nullopt, std::nullopt));
    }
}

}  // namespace nivlet::bench
