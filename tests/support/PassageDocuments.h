#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/Document.h"

namespace nivlet::test {

// A block of `kind` with one run of `text`, or none when the text is empty.
inline Block block(std::string id, Block::Kind kind, std::string text = "") {
    std::vector<Run> runs;
    if (!text.empty()) runs.push_back(Run(std::move(text)));
    // GCC 12 false positive: it takes the unset alternatives of the moved kind's variant for uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    return Block(std::move(id), std::move(kind), std::move(runs));
#pragma GCC diagnostic pop
}

inline Block para(std::string id, std::string text) {
    return block(std::move(id), Block::Kind::paragraph(), std::move(text));
}

inline Document documentOf(std::string title, std::vector<Block> blocks) {
    return Document(UUID::random(), std::move(title), Source(Source::Kind::file), 100, std::move(blocks));
}

// Every kind a passage is cut from, with the title and heading in decomposed form ("e" +
// U+0301) so that normalisation shows in what is stored.
inline Document tidesDocument() {
    using Kind = Block::Kind;
    return documentOf("Tide\u0301s", {
                                         para("b1", "  Before any heading.  "),
                                         block("b2", Kind::heading(1), " Cafe\u0301 tides "),
                                         para("b3", "Moons pull the sea."),
                                         block("b4", Kind::table({{"a", "b"}, {"c"}})),
                                         block("b5", Kind::image("A tide chart")),
                                         block("b6", Kind::separator()),
                                         block("b7", Kind::code(), "print(1)"),
                                     });
}

}  // namespace nivlet::test
