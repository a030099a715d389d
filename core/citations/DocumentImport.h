#pragma once

#include <optional>
#include <string>

#include "model/Document.h"
#include "platform/Bytes.h"

namespace nivlet::DocumentImport {

// The document the importer makes of exactly these bytes, read as a file with this extension
// (no dot), with or without text recognition; nothing when the import fails or takes longer
// than `limit` seconds, in which case the reader process is stopped. The bytes are written
// to a private file of their own first, so nothing can swap in other content between the
// caller's hash of them and the import. Blocks the caller; never throws.
std::optional<Document> ofBytes(const Bytes& bytes, const std::string& extension, bool recognizeText, double limit);

}  // namespace nivlet::DocumentImport
