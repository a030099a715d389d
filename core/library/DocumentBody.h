#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "model/BlockCounts.h"
#include "model/Document.h"
#include "platform/Bytes.h"

namespace nivlet {

// The stored form of a document, made before a full write: its JSON, compressed when that
// pays, with the per-block counts and the block hash stored beside it.
struct DocumentBody {
    // The `encoding` column of document_bodies.
    enum class Encoding : std::int64_t {
        json = 0,       // the JSON as written
        lzfseJSON = 1,  // the JSON as one LZFSE stream
    };

    // JSON shorter than this is stored as it is; from here on it is compressed when that
    // makes it strictly shorter.
    static constexpr std::size_t compressionThreshold = 1025;

    // The largest JSON a body may hold: what loading decompresses at most. A save checks it,
    // so nothing is stored that could not be read back.
    static constexpr std::size_t maxJsonSize = std::size_t{512} << 20;

    Encoding encoding = Encoding::json;
    Bytes data;
    BlockCounts counts;
    std::string blocksHash;
    std::size_t jsonSize = 0;  // the JSON's length before compression

    // Throws the encoder's error when the document cannot be written as JSON, or when its JSON
    // is longer than `maxJson` bytes.
    explicit DocumentBody(const Document& document, std::size_t maxJson = maxJsonSize);

    // The stored bytes for a document's JSON: plain below the threshold or when compression
    // does not make it shorter (or fails), else LZFSE.
    static std::pair<Encoding, Bytes> stored(const std::string& json);

    // The document a stored body holds; absent for a missing body, an encoding that is
    // neither 0 nor 1, a damaged stream or JSON that is not a document. Never throws for
    // what the bytes hold. `jsonSize`, when given, receives the length of the JSON read.
    static std::optional<Document> document(std::int64_t encoding, const std::optional<Bytes>& data,
                                            std::size_t* jsonSize = nullptr);
};

// The text of a document as the full-text index holds it: one line per block (an image's
// alternative text, a table's rows with cells joined by a space, any other block's run text).
std::string searchText(const Document& document);

}  // namespace nivlet
