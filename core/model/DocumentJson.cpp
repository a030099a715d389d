// The stored body of a document: its JSON written straight into one string. Blocks make up
// nearly all of a body, so they and the document's own members are written here member by
// member; the rarer stored parts (plans, salience, claims, sessions, revisions) are written
// from their trees. The bytes are those of `toJson()` written compactly.

#include <cmath>

#include "model/CompactJson.h"
#include "model/Document.h"

namespace nivlet {

namespace {

void write(CompactJson& json, const Run& run) {
    json.beginObject();
    json.key("text");
    json.string(run.text);
    json.key("marks");
    json.integer(run.marks.rawValue);
    if (run.url) {
        json.key("url");
        json.string(*run.url);
    }
    json.endObject();
}

void write(CompactJson& json, const std::vector<Run>& runs) {
    json.beginArray();
    for (const Run& run : runs) write(json, run);
    json.endArray();
}

void write(CompactJson& json, const Block::Kind& kind) {
    using K = Block::Kind;
    json.beginObject();
    json.key(kind.name());
    json.beginObject();
    if (const auto* heading = kind.as<K::Heading>()) {
        json.key("level");
        json.integer(heading->level);
    } else if (const auto* item = kind.as<K::ListItem>()) {
        json.key("depth");
        json.integer(item->depth);
        if (item->ordinal) {
            json.key("ordinal");
            json.integer(*item->ordinal);
        }
    } else if (const auto* code = kind.as<K::Code>()) {
        if (code->language) {
            json.key("language");
            json.string(*code->language);
        }
    } else if (const auto* table = kind.as<K::Table>()) {
        json.key("rows");
        json.beginArray();
        for (const auto& row : table->rows) {
            json.beginArray();
            for (const std::string& cell : row) json.string(cell);
            json.endArray();
        }
        json.endArray();
    } else if (const auto* image = kind.as<K::Image>()) {
        json.key("alt");
        json.string(image->alt);
    } else if (const auto* embed = kind.as<K::EmbedSource>()) {
        json.key("_0");
        json.string(rawValue(embed->embed));
    }
    json.endObject();
    json.endObject();
}

void write(CompactJson& json, const TableDetail& table) {
    json.beginObject();
    json.key("cells");
    json.beginArray();
    for (const auto& row : table.cells) {
        json.beginArray();
        for (const auto& cell : row) write(json, cell);
        json.endArray();
    }
    json.endArray();
    json.key("alignments");
    json.beginArray();
    for (const auto& alignment : table.alignments) {
        if (alignment)
            json.string(rawValue(*alignment));
        else
            json.null();
    }
    json.endArray();
    json.endObject();
}

// A size that is not finite is left out: one bad measurement must not make a document unsavable.
void optionalSize(CompactJson& json, std::string_view name, const std::optional<double>& size) {
    if (!size || !std::isfinite(*size)) return;
    json.key(name);
    json.number(*size);
}

void write(CompactJson& json, const ImageAsset& asset) {
    json.beginObject();
    json.key("source");
    json.string(asset.source);
    if (asset.file) {
        json.key("file");
        json.string(*asset.file);
    }
    optionalSize(json, "width", asset.width);
    optionalSize(json, "height", asset.height);
    json.endObject();
}

void write(CompactJson& json, const Block& block) {
    json.beginObject();
    json.key("id");
    json.string(block.id);
    json.key("kind");
    write(json, block.kind);
    json.key("runs");
    write(json, block.runs);
    if (block.checked) {
        json.key("checked");
        json.boolean(*block.checked);
    }
    if (block.table) {
        json.key("table");
        write(json, *block.table);
    }
    if (block.asset) {
        json.key("asset");
        write(json, *block.asset);
    }
    json.endObject();
}

void write(CompactJson& json, const Source& source) {
    json.beginObject();
    json.key("kind");
    json.string(rawValue(source.kind));
    if (source.app) {
        json.key("app");
        json.string(*source.app);
    }
    if (source.url) {
        json.key("url");
        json.string(*source.url);
    }
    if (source.partial) {
        json.key("partial");
        json.boolean(*source.partial);
    }
    if (source.record) {
        json.key("record");
        json.tree(source.record->toJson());
    }
    json.endObject();
}

template <class Stored>
void optionalTree(CompactJson& json, std::string_view name, const std::optional<Stored>& record) {
    if (!record) return;
    json.key(name);
    json.tree(record->toJson());
}

// The JSON's length within a few per cent, so that the string is allocated about once.
std::size_t expectedSize(const Document& document) {
    std::size_t size = 256 + document.title.size();
    for (const Block& block : document.blocks) {
        size += 64 + block.id.size();
        for (const Run& run : block.runs) size += 32 + run.text.size() + (run.url ? run.url->size() + 8 : 0);
        if (block.table || block.kind.is<Block::Kind::Table>()) size += 4096;
    }
    return size;
}

}  // namespace

std::string Document::encoded() const {
    std::string out;
    out.reserve(expectedSize(*this));
    CompactJson json(out);
    json.beginObject();
    json.key("id");
    json.string(id.string());
    json.key("title");
    json.string(title);
    json.key("source");
    write(json, source);
    json.key("createdAt");
    json.number(Json::finite(createdAt, "\"createdAt\""));
    json.key("blocks");
    json.beginArray();
    for (const Block& block : blocks) write(json, block);
    json.endArray();
    optionalTree(json, "sectionPlan", sectionPlan);
    optionalTree(json, "salience", salience);
    optionalTree(json, "generated", generated);
    if (claims) {
        json.key("claims");
        json.beginArray();
        for (const Claim& claim : *claims) json.tree(claim.toJson());
        json.endArray();
    }
    if (secretsConfirmed) {
        json.key("secretsConfirmed");
        json.boolean(*secretsConfirmed);
    }
    if (blocksMinted) {
        json.key("blocksMinted");
        json.integer(*blocksMinted);
    }
    if (editedAt) {
        json.key("editedAt");
        json.number(Json::finite(*editedAt, "\"editedAt\""));
    }
    optionalTree(json, "session", session);
    optionalTree(json, "revision", revision);
    json.endObject();
    return out;
}

}  // namespace nivlet
