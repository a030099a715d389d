#include "DocumentNames.h"

#include <vector>

#include "Shown.h"
#include "citations/SourceFreshness.h"
#include "model/DocumentType.h"
#include "platform/Calendar.h"

namespace nivlet::tools {

namespace {

// A file by its path, anything else by its address, else by the application it came from.
std::optional<std::string> placeFrom(const Source& source) {
    if (source.url) return SourceFreshness::filePath(*source.url).value_or(*source.url);
    return source.app;
}

}  // namespace

std::string documentLine(const LibrarySummary& summary) {
    const auto from = placeFrom(summary.source);
    return summary.id.string() + "  " + std::string(rawValue(documentType(summary.source))) + "  added " +
           Calendar::current().format(summary.createdAt, "yMMMdjmm") + (from ? "  from " + shown(*from) : "");
}

std::optional<LibrarySummary> documentNamed(LibraryStore& store, const std::string& name, std::ostream& errors) {
    std::vector<LibrarySummary> titled;
    if (const auto id = UUID::parse(name)) {
        if (auto summary = store.summary(*id)) return summary;
    } else {
        for (auto& summary : store.summaries()) {
            if (summary.title == name) titled.push_back(std::move(summary));
        }
    }
    if (titled.size() == 1) return std::move(titled.front());
    if (titled.empty()) {
        errors << "nivlet-library: no document is named " << shown(name) << "\n";
    } else {
        errors << "nivlet-library: " << titled.size() << " documents are titled " << shown(name)
               << "; name one by its id:\n";
        for (const auto& summary : titled) errors << "  " << documentLine(summary) << "\n";
    }
    return std::nullopt;
}

}  // namespace nivlet::tools
