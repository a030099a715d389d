#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nivlet::tool {

// How often the lexicon tagger agrees with an outside tagger (Lingua::EN::Tagger, run as its own
// Perl program) on the two questions the frames ask of a word: is it a function word, is it a verb.
struct Agreement {
    std::int64_t sentences = 0;
    std::int64_t words = 0;     // words both taggers saw, aligned by their text
    std::int64_t skipped = 0;   // words of ours the outside tagger split or joined otherwise
    // As the frames see it: a closed class, or one of the auxiliaries, modals and negations they list.
    std::int64_t functionSame = 0, functionOurs = 0, functionTheirs = 0, functionBoth = 0;
    // The class alone, without the frames' list (which both sides share).
    std::int64_t closedSame = 0, closedOurs = 0, closedTheirs = 0, closedBoth = 0;
    std::int64_t verbSame = 0, verbOurs = 0, verbTheirs = 0, verbBoth = 0;
};

// Tags the sentences with both taggers and counts. Throws when the outside tagger cannot run.
Agreement compareWithLingua(const std::vector<std::string>& sentences);

std::string report(const Agreement& agreement);

}  // namespace nivlet::tool
