#pragma once

#include <optional>
#include <string>
#include <utility>

#include "library/Highlight.h"
#include "platform/UUID.h"

namespace nivlet::test {

// A reader's selection of `words` in a document, as the reader's app stores it.
inline Highlight selection(const std::optional<UUID>& document, std::string title, std::string text,
                           std::optional<WordRange> words, Date at) {
    Highlight out;
    out.id = UUID::random();
    out.kind = Highlight::Kind::selection;
    out.text = std::move(text);
    out.documentID = document;
    out.documentTitle = std::move(title);
    out.words = std::move(words);
    out.highlightedAt = at;
    return out;
}

}  // namespace nivlet::test
