#pragma once

#include <string>
#include <vector>

#include "model/Document.h"

namespace nivlet {

// The name of a document's content: SHA-256, as 64 lower-case hexadecimal digits, of a
// canonical byte stream made from its blocks and nothing else (not its title, source, dates
// or stored plans). Stored with every document and compared across runs and versions, so
// every byte of the stream is fixed.
std::string blocksHash(const Document& document);
std::string blocksHash(const std::vector<Block>& blocks);

}  // namespace nivlet
