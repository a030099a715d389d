/*
 * Answers questions about written pages by scanning the library through the store. The two scans
 * run inside one database read within withDatabase and go through stored highlights and research
 * pages, so their cost grows with the library. The source lookup loads single entries instead and
 * keeps its answers in a map of its own, which does not notice later changes to the library.
 */
#include "library/PageSources.h"

#include <algorithm>
#include <map>
#include <memory>

#include "library/LibraryStore.h"
#include "library/ResearchPages.h"

namespace nivlet::PageSources {

std::vector<UUID> pagesWrittenFrom(LibraryStore& store, const std::string& path) {
    return store.withDatabase([&](LibraryDatabase& database) {
        return database.read([&] {
            std::vector<UUID> ids;
            for (const Document& page : ResearchPages::pages(database.connection()))
                if (page.generated && page.generated->path == path) ids.push_back(page.id);
            return ids;
        });
    });
}

bool isReliedOn(LibraryStore& store, const UUID& document) {
    return store.withDatabase([&](LibraryDatabase& database) {
        return database.read([&] {
            for (const Highlight& highlight : database.highlights(std::nullopt)) {
                const std::vector<UUID> documents = highlight.documents();
                if (std::find(documents.begin(), documents.end(), document) != documents.end()) return true;
            }
            // Pages are loaded only when no highlight matched, so a highlighted document is
            // answered without reading them.
            const std::vector<Document> pages = ResearchPages::pages(database.connection());
            return std::any_of(pages.begin(), pages.end(), [&](const Document& page) {
                return ResearchPages::citedDocuments(page).contains(document);
            });
        });
    });
}

std::function<std::optional<Source>(const UUID&)> sourceLookup(LibraryStore& store) {
    // Shared ownership lets every copy of the returned function use one map, which lives as long
    // as the last copy.
    auto known = std::make_shared<std::map<UUID, std::optional<Source>>>();
    return [&store, known](const UUID& id) -> std::optional<Source> {
        if (const auto found = known->find(id); found != known->end()) return found->second;
        std::optional<Source> source;
        try {
            if (const auto entry = store.loadEntry(id)) source = entry->document.source;
        } catch (const std::exception&) {
            // A document that cannot be read has no source to judge.
        }
        known->emplace(id, source);
        return source;
    };
}

}  // namespace nivlet::PageSources
