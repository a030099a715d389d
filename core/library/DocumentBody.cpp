#include "library/DocumentBody.h"

#include "library/BlockHash.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Lzfse.h"

namespace nivlet {

DocumentBody::DocumentBody(const Document& document, std::size_t maxJson) {
    const std::string json = document.encoded();
    if (json.size() > maxJson)
        throw EncodingError("Unable to encode the document: its JSON of " + std::to_string(json.size()) +
                            " bytes is longer than the " + std::to_string(maxJson) + " bytes a document may hold.");
    jsonSize = json.size();
    std::tie(encoding, data) = stored(json);
    counts = BlockCounts(document);
    blocksHash = nivlet::blocksHash(document);
}

std::pair<DocumentBody::Encoding, Bytes> DocumentBody::stored(const std::string& json) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(json.data());
    if (json.size() >= compressionThreshold) {
        try {
            Bytes compressed = Lzfse::encode(std::span<const std::uint8_t>(bytes, json.size()));
            if (compressed.size() < json.size()) return {Encoding::lzfseJSON, std::move(compressed)};
        } catch (const std::exception&) {
            // A body that cannot be compressed is stored as plain JSON; nothing is lost.
        }
    }
    return {Encoding::json, Bytes(bytes, bytes + json.size())};
}

std::optional<Document> DocumentBody::document(std::int64_t encoding, const std::optional<Bytes>& data,
                                               std::size_t* jsonSize) {
    if (!data) return std::nullopt;
    auto decoded = [&](const Bytes& json) {
        if (jsonSize) *jsonSize = json.size();
        return Document::decoded(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    };
    try {
        switch (encoding) {
            case static_cast<std::int64_t>(Encoding::json): return decoded(*data);
            case static_cast<std::int64_t>(Encoding::lzfseJSON): return decoded(Lzfse::decode(*data, maxJsonSize));
            default: return std::nullopt;
        }
    } catch (const Error&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string searchText(const Document& document) {
    std::string out;
    bool first = true;
    for (const Block& block : document.blocks) {
        if (!first) out += '\n';
        first = false;
        if (const auto* image = block.kind.as<Block::Kind::Image>()) {
            out += image->alt;
        } else if (const auto* table = block.kind.as<Block::Kind::Table>()) {
            bool firstRow = true;
            for (const auto& row : table->rows) {
                if (!firstRow) out += '\n';
                firstRow = false;
                bool firstCell = true;
                for (const auto& cell : row) {
                    if (!firstCell) out += ' ';
                    firstCell = false;
                    out += cell;
                }
            }
        } else {
            for (const Run& run : block.runs) out += run.text;
        }
    }
    return out;
}

}  // namespace nivlet
