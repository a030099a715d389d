#pragma once

#include <optional>
#include <string>
#include <vector>

#include "library/MarginThread.h"

namespace nivlet {

// The reader's own notes on a document, handed to a model or an agent beside search results,
// marked so that they are never cited as the document's text.
namespace ReaderNotes {

// The most notes of one document a block carries.
inline constexpr std::size_t perDocument = 12;
// The most characters of a note's text, and of its quote, a block shows.
inline constexpr std::size_t maxCharacters = 600;

// The head line and one line per note (the first `perDocument` notes with text, in the given
// order); none when no thread is a note with text. Unless the reader confirmed it, a note
// whose quote or text looks like it holds a credential is replaced by the withheld line.
std::optional<std::string> block(const std::vector<MarginThread>& threads, const std::string& title, bool confirmed);

}  // namespace ReaderNotes
}  // namespace nivlet
