#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/Document.h"
#include "platform/Date.h"
#include "platform/GregorianDates.h"
#include "platform/UUID.h"

namespace nivlet {

class LibraryStore;

// A passage of another document, read before, that a sentence being read closely matches.
struct ReadBefore {
    std::int64_t sentence = 0;  // the index the caller gave with the sentence
    UUID document;
    std::string title;
    std::int64_t block = 0;
    std::string quote;  // the passage's best-matching sentence
    Date readAt = 0;    // when the reader read that block
    double strength = 0;  // the quote's match score, 2/3 to 1

    // "<sentence>/<document id>/<block>".
    std::string id() const;
    bool operator==(const ReadBefore&) const = default;
};

struct SentenceToMatch {
    std::int64_t index = 0;
    std::string text;
};

// For each sentence (in order, at most one each), a passage of another document that holds at
// least four of its words worth two thirds of their weight in one of its sentences, and whose
// block the reader has read. The document itself, what it cites or its writer read, and pages
// built on it are left out. Enters the store's queue once per database step, so it must not be
// called from there: it fails at once with SerialQueue::Reentered.
std::vector<ReadBefore> readBefore(LibraryStore& store, const std::vector<SentenceToMatch>& sentences,
                                   const Document& document, Date now, const GregorianDates& calendar);

}  // namespace nivlet
