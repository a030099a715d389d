/*
 * Derives the other forms of a library entry from the document and the reader's place in it: the
 * count of words read, a summary for listings, and JSON that can be read back. The summary takes
 * its read count from the same function other callers use, so the two agree.
 */
#include "library/LibraryEntry.h"

#include "library/BlockHash.h"

namespace nivlet {

std::int64_t LibraryEntry::wordsRead() const {
    // The finish date wins over the position: a finished entry whose position is 0 still counts
    // all its words.
    return finishedAt ? document.wordCount() : document.words(position);
}

LibrarySummary LibraryEntry::summary() const {
    LibrarySummary out;
    out.id = document.id;
    out.title = document.title;
    out.source = document.source;
    out.createdAt = document.createdAt;
    out.wordCount = document.wordCount();
    out.tokenCount = document.tokenCount();
    out.position = position;
    out.wordsRead = wordsRead();
    out.lastOpenedAt = lastOpenedAt;
    out.finishedAt = finishedAt;
    out.hasSectionPlan = document.sectionPlan.has_value();
    out.blocksHash = blocksHash(document);
    return out;
}

ordered_json LibraryEntry::toJson() const {
    ordered_json out = ordered_json::object();
    out["document"] = document.toJson();
    out["position"] = position;
    if (lastOpenedAt) out["lastOpenedAt"] = Json::finite(*lastOpenedAt, "lastOpenedAt");
    if (finishedAt) out["finishedAt"] = Json::finite(*finishedAt, "finishedAt");
    return out;
}

LibraryEntry LibraryEntry::fromJson(const ordered_json& value) {
    Json::asObject(value, "a library entry");
    // The document and the position must be present; either date may be missing, which matches
    // toJson leaving out an unset one.
    return LibraryEntry(Document::fromJson(Json::required(value, "document")), Json::requiredInt(value, "position"),
                        Json::optionalDouble(value, "lastOpenedAt"), Json::optionalDouble(value, "finishedAt"));
}

}  // namespace nivlet
