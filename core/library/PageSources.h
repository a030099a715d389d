#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/Source.h"
#include "platform/UUID.h"

namespace nivlet {

class LibraryStore;

// What the freshness of written pages asks of the library: the pages written from a path,
// whether anything relies on a document, and where documents came from. Each call runs on
// the store's queue and must not be made from it.
namespace PageSources {

// The research pages whose generated-page record names exactly this path, in the order the
// library lists research pages. Throws the store's errors.
std::vector<UUID> pagesWrittenFrom(LibraryStore& store, const std::string& path);

// Whether a highlight (of the document, or citing it) or a research page's claims rely on the
// document. Throws the store's errors.
bool isReliedOn(LibraryStore& store, const UUID& document);

// A lookup of documents' sources that asks the store at most once per id and remembers the
// answers, nothing included (a document not in the library, or one that cannot be read). It
// holds `store` by reference: the store must outlive it. One caller at a time; never throws.
std::function<std::optional<Source>(const UUID&)> sourceLookup(LibraryStore& store);

}  // namespace PageSources
}  // namespace nivlet
