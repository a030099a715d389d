#pragma once

#include <set>
#include <vector>

#include "model/Document.h"
#include "platform/UUID.h"

namespace nivlet {

class SQLiteDatabase;

// Pages a writer model made from the library (source kind research) and the documents they
// rest on: those their claims cite and those their writer read.
namespace ResearchPages {

// Every research page whose stored body reads as a document, in the order the database gives
// them; the others are left out. Runs inside the caller's transaction, if any.
std::vector<Document> pages(SQLiteDatabase& connection);

// The library documents the document's claims cite.
std::set<UUID> citedDocuments(const Document& document);
// Those, and the documents its generated-page record says its writer read.
std::set<UUID> documentsReliedOn(const Document& document);

// The pages that rely on one of `seeds`, directly or through other pages of `pages`.
std::set<UUID> pagesRelying(const std::set<UUID>& seeds, const std::vector<Document>& pages);

}  // namespace ResearchPages
}  // namespace nivlet
