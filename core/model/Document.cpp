#include "model/Document.h"

namespace nivlet {

ordered_json Document::toJson() const {
    ordered_json out = ordered_json::object();
    out["id"] = id.string();
    out["title"] = title;
    out["source"] = source.toJson();
    out["createdAt"] = Json::finite(createdAt, "\"createdAt\"");
    ordered_json list = ordered_json::array();
    for (const Block& b : blocks) list.push_back(b.toJson());
    out["blocks"] = std::move(list);
    if (sectionPlan) out["sectionPlan"] = sectionPlan->toJson();
    if (salience) out["salience"] = salience->toJson();
    if (generated) out["generated"] = generated->toJson();
    if (claims) {
        ordered_json c = ordered_json::array();
        for (const Claim& claim : *claims) c.push_back(claim.toJson());
        out["claims"] = std::move(c);
    }
    if (secretsConfirmed) out["secretsConfirmed"] = *secretsConfirmed;
    if (blocksMinted) out["blocksMinted"] = *blocksMinted;
    if (editedAt) out["editedAt"] = Json::finite(*editedAt, "\"editedAt\"");
    if (session) out["session"] = session->toJson();
    if (revision) out["revision"] = revision->toJson();
    return out;
}

Document Document::fromJson(const ordered_json& value) {
    Json::asObject(value, "a document");
    Document d;
    d.id = Json::requiredUUID(value, "id");
    d.title = Json::requiredString(value, "title");
    d.source = Source::fromJson(Json::required(value, "source"));
    d.createdAt = Json::requiredDouble(value, "createdAt");
    d.blocks = Json::list(Json::requiredArray(value, "blocks"), Block::fromJson);
    if (const auto* v = Json::optional(value, "sectionPlan")) d.sectionPlan = SectionPlan::fromJson(*v);
    if (const auto* v = Json::optional(value, "salience")) d.salience = Salience::fromJson(*v);
    if (const auto* v = Json::optional(value, "generated")) d.generated = GeneratedPage::fromJson(*v);
    if (const auto* v = Json::optionalArray(value, "claims")) d.claims = Json::list(*v, Claim::fromJson);
    d.secretsConfirmed = Json::optionalBool(value, "secretsConfirmed");
    d.blocksMinted = Json::optionalInt(value, "blocksMinted");
    d.editedAt = Json::optionalDouble(value, "editedAt");
    if (const auto* v = Json::optional(value, "session")) d.session = PageSession::fromJson(*v);
    if (const auto* v = Json::optional(value, "revision")) d.revision = Revision::fromJson(*v);
    return d;
}

Document Document::decoded(std::string_view body) {
    const auto value = Json::parseOrdered(body);
    if (!value) throw DecodingError("The given data was not valid JSON.");
    return fromJson(*value);
}

}  // namespace nivlet
