#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "citations/CollapsedText.h"

namespace nivlet {

// The text of the files library documents were imported from, as the library reads them, for
// finding again a quote taken from such a document. One check of a page keeps one of these,
// so a file cited many times is read and imported once, however the citations alternate
// between files; texts are kept by content, so two paths of the same bytes import once.
class DocumentTexts {
public:
    // How long one import may take before the file counts as having no text.
    static constexpr double timeLimit = 120;

    explicit DocumentTexts(double limit = timeLimit) : limit_(limit) {}

    // The text of the document the importer makes of the file at `path` now, with text
    // recognition as in the library's own import: every block's plain text as exported to
    // writers (table cells joined by " | ", an image's alt text), collapsed. Nothing when the
    // file cannot be read or does not import.
    const std::optional<CollapsedText>& of(const std::string& path);
    // Whether `quote` stands in that text; an empty quote never does.
    bool contains(const std::string& path, std::string_view quote);

    // How many imports this object ran.
    int imports() const { return imports_; }

private:
    double limit_;
    int imports_ = 0;
    std::map<std::string, std::string> hashes_;                  // path → content hash; absent: unread
    std::map<std::string, std::optional<CollapsedText>> texts_;  // content hash (or "" for unreadable) → text
};

}  // namespace nivlet
