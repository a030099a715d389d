#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Claim.h"
#include "model/Document.h"
#include "platform/Date.h"

namespace nivlet::PageCitations {

// A file reference as a page writer gives it in backticks: "worker/receipts.py:41-50".
struct Reference {
    std::string path;
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool operator==(const Reference&) const = default;
};

// The reference an inline code span holds: a path that names a folder or a file with an
// extension (so "localhost:8080" and "x:1" are none), a colon, and a line or a range of lines
// joined by "-" or "–"; nothing for any other code.
std::optional<Reference> reference(std::string_view code);

// The page's claims: one for each sentence of its paragraphs, list items and quotes that gives
// file references, ids "c1", "c2", … in page order, anchored to that sentence, with one source
// per reference checked against the project's linked folders (`folders`, their paths in the
// project's order) as they stand at `at`, before the page is kept. A reference names a file of
// the first folder, or with several folders of the one whose shelf label begins its path (the
// label is kept in the stored path); an absolute path names the folder that holds it. The cited
// lines as they stand are the source's quote and its record, so that later checks can tell
// whether they changed.
std::vector<Claim> checkedClaims(const Document& page, const std::vector<std::string>& folders, Date at);

}  // namespace nivlet::PageCitations
