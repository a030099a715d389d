#include "library/ResearchPages.h"

#include <algorithm>

#include "library/DocumentBody.h"
#include "library/SQLiteDatabase.h"

namespace nivlet::ResearchPages {

std::vector<Document> pages(SQLiteDatabase& connection) {
    std::vector<Document> out;
    SQLiteDatabase::Rows rows(connection,
                              "SELECT b.encoding, b.data FROM documents d JOIN document_bodies b ON b.document_key = "
                              "d.key WHERE d.source_kind = 'research'");
    while (rows.next()) {
        if (rows.isNull(1)) continue;
        if (auto document = DocumentBody::document(rows.integer(0), rows.blob(1))) out.push_back(std::move(*document));
    }
    return out;
}

std::set<UUID> citedDocuments(const Document& document) {
    std::set<UUID> out;
    if (!document.claims) return out;
    for (const Claim& claim : *document.claims)
        for (const SourceRef& source : claim.sources)
            if (source.passage && source.passage->document) out.insert(*source.passage->document);
    return out;
}

std::set<UUID> documentsReliedOn(const Document& document) {
    std::set<UUID> out = citedDocuments(document);
    if (document.generated && document.generated->documents)
        for (const auto& read : *document.generated->documents) out.insert(read.id);
    return out;
}

std::set<UUID> pagesRelying(const std::set<UUID>& seeds, const std::vector<Document>& pages) {
    std::set<UUID> result;
    std::set<UUID> targets = seeds;
    for (;;) {
        std::vector<UUID> joined;
        for (const Document& page : pages) {
            if (result.contains(page.id)) continue;
            const std::set<UUID> reliedOn = documentsReliedOn(page);
            if (std::any_of(reliedOn.begin(), reliedOn.end(), [&](const UUID& id) { return targets.contains(id); }))
                joined.push_back(page.id);
        }
        if (joined.empty()) return result;
        for (const UUID& id : joined) {
            result.insert(id);
            targets.insert(id);
        }
    }
}

}  // namespace nivlet::ResearchPages
