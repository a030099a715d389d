#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/Block.h"
#include "model/Document.h"
#include "platform/UUID.h"

namespace nivlet {

// What citation work needs of a library document: its id, title, address and blocks.
struct CitableDocument {
    UUID id;
    std::string title;
    std::optional<std::string> url;  // the web or file address of its source
    std::vector<Block> blocks;

    CitableDocument(UUID id, std::string title, std::optional<std::string> url, std::vector<Block> blocks)
        : id(id), title(std::move(title)), url(std::move(url)), blocks(std::move(blocks)) {}
    explicit CitableDocument(const Document& document)
        : CitableDocument(document.id, document.title, document.source.url, document.blocks) {}

    auto fields() const { return std::tie(id, title, url, blocks); }
    bool operator==(const CitableDocument& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
