#include "model/GeneratedPage.h"

namespace nivlet {

ordered_json GeneratedPage::DocumentRead::toJson() const {
    ordered_json out = ordered_json::object();
    out["id"] = id.string();
    out["title"] = title;
    return out;
}

GeneratedPage::DocumentRead GeneratedPage::DocumentRead::fromJson(const ordered_json& value) {
    Json::asObject(value, "a document read");
    return DocumentRead{Json::requiredUUID(value, "id"), Json::requiredString(value, "title")};
}

std::string GeneratedPage::readLine() const {
    std::vector<std::string> parts;
    if (folder) parts.push_back(*folder);
    if (documents && !documents->empty())
        parts.push_back(documents->size() == 1 ? std::string("1 document")
                                               : std::to_string(documents->size()) + " documents");
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? " and " : "") + parts[i];
    return out;
}

ordered_json GeneratedPage::toJson() const {
    ordered_json out = ordered_json::object();
    out["question"] = question;
    if (folder) out["folder"] = *folder;
    if (path) out["path"] = *path;
    if (documents) {
        ordered_json list = ordered_json::array();
        for (const auto& d : *documents) list.push_back(d.toJson());
        out["documents"] = std::move(list);
    }
    out["provider"] = provider;
    out["model"] = model;
    out["format"] = format;
    out["startedAt"] = Json::finite(startedAt, "\"startedAt\"");
    return out;
}

GeneratedPage GeneratedPage::fromJson(const ordered_json& value) {
    Json::asObject(value, "a generated page");
    std::optional<std::vector<DocumentRead>> documents;
    if (const auto* list = Json::optionalArray(value, "documents")) documents = Json::list(*list, DocumentRead::fromJson);
    return GeneratedPage(Json::requiredString(value, "question"), Json::optionalString(value, "folder"),
                         Json::optionalString(value, "path"), Json::requiredString(value, "provider"),
                         Json::requiredString(value, "model"), Json::requiredString(value, "format"),
                         Json::requiredDouble(value, "startedAt"), std::move(documents));
}

}  // namespace nivlet
