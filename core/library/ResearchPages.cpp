#include "library/ResearchPages.h"

#include <map>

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
    // Each page filed under every document it relies on, then followed outwards from the seeds:
    // every page is read once, however long a chain of pages built on pages.
    std::map<UUID, std::vector<UUID>> relying;
    for (const Document& page : pages)
        for (const UUID& id : documentsReliedOn(page)) relying[id].push_back(page.id);
    std::set<UUID> result;
    std::vector<UUID> targets(seeds.begin(), seeds.end());
    while (!targets.empty()) {
        const UUID target = targets.back();
        targets.pop_back();
        const auto found = relying.find(target);
        if (found == relying.end()) continue;
        for (const UUID& page : found->second)
            if (result.insert(page).second) targets.push_back(page);
    }
    return result;
}

}  // namespace nivlet::ResearchPages
