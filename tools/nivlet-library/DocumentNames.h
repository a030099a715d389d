#pragma once

// DOCUMENT as the reader gives it to nivlet-library: an id, or a title that names one document.

#include <optional>
#include <ostream>
#include <string>

#include "library/LibraryStore.h"

namespace nivlet::tools {

// The document `name` names: the one with that id, else the one with that exact title. When
// none does, or several documents have that title, it says so on `errors` (the several listed
// with their ids, so that the reader can name one) and gives nothing: a title never picks one
// of several, since a command may change or erase the document it names.
std::optional<LibrarySummary> documentNamed(LibraryStore& store, const std::string& name, std::ostream& errors);

// What tells a document from others of its title: "ID  KIND  added DATE  from PLACE" (no
// "from" when it has no address or application).
std::string documentLine(const LibrarySummary& summary);

}  // namespace nivlet::tools
