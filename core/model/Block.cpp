#include "model/Block.h"

namespace nivlet {


static constexpr std::array<std::string_view, 9> caseNames{
    "paragraph", "heading", "listItem", "quote", "code", "table", "separator", "image", "embed"};

std::string_view Block::Kind::name() const { return caseNames[value.index()]; }

ordered_json Block::Kind::toJson() const {
    ordered_json values = ordered_json::object();
    if (auto* h = as<Heading>()) {
        values["level"] = h->level;
    } else if (auto* l = as<ListItem>()) {
        values["depth"] = l->depth;
        if (l->ordinal) values["ordinal"] = *l->ordinal;
    } else if (auto* c = as<Code>()) {
        if (c->language) values["language"] = *c->language;
    } else if (auto* t = as<Table>()) {
        values["rows"] = t->rows;
    } else if (auto* i = as<Image>()) {
        values["alt"] = i->alt;
    } else if (auto* e = as<EmbedSource>()) {
        values["_0"] = rawValue(e->embed);
    }
    return EnumCoder::encode(name(), std::move(values));
}

Block::Kind Block::Kind::fromJson(const ordered_json& json) {
    const EnumCoder::Case c = EnumCoder::decode(json, caseNames);
    const ordered_json& v = c.values;
    switch (c.index) {
    case 0: return Paragraph{};
    case 1: return Heading{Json::requiredInt(v, "level")};
    case 2: return ListItem{Json::requiredInt(v, "depth"), Json::optionalInt(v, "ordinal")};
    case 3: return Quote{};
    case 4: return Code{Json::optionalString(v, "language")};
    case 5:
        return Table{Json::list(Json::requiredArray(v, "rows"),
                                [](const ordered_json& row) { return Json::stringList(row, "a table row"); })};
    case 6: return Separator{};
    case 7: return Image{Json::requiredString(v, "alt")};
    default: return EmbedSource{Json::asEnum<Block::Embed>(EnumCoder::unlabelled(c), "\"_0\"")};
    }
}

std::string Block::text() const {
    if (runs.size() == 1) return runs.front().text;
    std::string out;
    for (const Run& run : runs) out += run.text;
    return out;
}

bool Block::isReadable() const {
    return kind.is<Kind::Paragraph>() || kind.is<Kind::Heading>() || kind.is<Kind::ListItem>() ||
           kind.is<Kind::Quote>();
}

ordered_json Block::toJson() const {
    ordered_json out = ordered_json::object();
    out["id"] = id;
    out["kind"] = kind.toJson();
    ordered_json list = ordered_json::array();
    for (const Run& run : runs) list.push_back(run.toJson());
    out["runs"] = std::move(list);
    if (checked) out["checked"] = *checked;
    if (table) out["table"] = table->toJson();
    if (asset) out["asset"] = asset->toJson();
    return out;
}

Block Block::fromJson(const ordered_json& value) {
    Json::asObject(value, "a block");
    Block block;
    block.id = Json::requiredString(value, "id");
    block.kind = Kind::fromJson(Json::required(value, "kind"));
    block.runs = Json::list(Json::requiredArray(value, "runs"), Run::fromJson);
    block.checked = Json::optionalBool(value, "checked");
    if (const auto* t = Json::optional(value, "table")) block.table = TableDetail::fromJson(*t);
    if (const auto* a = Json::optional(value, "asset")) block.asset = ImageAsset::fromJson(*a);
    return block;
}

}  // namespace nivlet
