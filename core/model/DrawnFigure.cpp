#include "model/DrawnFigure.h"

namespace nivlet {

ordered_json DrawnFigure::toJson() const {
    ordered_json out = ordered_json::object();
    out["title"] = title;
    out["note"] = note;
    out["caption"] = caption;
    out["source"] = source;
    out["sentences"] = sentences;
    return out;
}

DrawnFigure DrawnFigure::fromJson(const ordered_json& value) {
    const ordered_json& object = Json::asObject(value, "a figure");
    DrawnFigure figure;
    figure.title = Json::requiredString(object, "title");
    figure.note = Json::requiredString(object, "note");
    figure.caption = Json::requiredString(object, "caption");
    figure.source = Json::requiredString(object, "source");
    figure.sentences = Json::stringList(Json::requiredArray(object, "sentences"), "\"sentences\"");
    return figure;
}

}  // namespace nivlet
