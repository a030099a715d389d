#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/Block.h"
#include "platform/Text.h"

namespace nivlet {

// Which words an edit removed from a block and which stretches of the blocks replacing it it
// added. Words are compared as whole strings (canonically equal texts are the same word) by a
// longest common subsequence; marks and the inside of words take no part.
struct WordDiff {
    // A run of old words, `first` to `last` inclusive.
    struct Span {
        std::int64_t first = 0;
        std::int64_t last = 0;
        bool operator==(const Span&) const = default;
    };

    // The comparison table holds (old words + 1) × (new words + 1) counts. Past this many cells
    // the pair is not compared: every old word counts as removed and every new word as added,
    // so two long blocks cost bounded memory instead of gigabytes.
    static constexpr std::int64_t maxCells = 50'000'000;

    std::vector<Span> removed;                   // runs of old word indices, rising, each as long as possible
    std::vector<std::vector<Text::Range>> added;  // per new block: UTF-16 stretches of its text covering added words

    // `old` is the block as it was (absent for an insertion); any kind contributes its words.
    // Of the new blocks only paragraphs, headings, list items and quotes contribute words.
    WordDiff(const std::optional<Block>& old, const std::vector<Block>& blocks);

    bool operator==(const WordDiff&) const = default;
};

}  // namespace nivlet
