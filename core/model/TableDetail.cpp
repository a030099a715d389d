#include "model/TableDetail.h"

namespace nivlet {

std::optional<TableDetail::Alignment> TableDetail::alignment(std::int64_t column) const {
    if (column < 0 || column >= static_cast<std::int64_t>(alignments.size())) return std::nullopt;
    return alignments[static_cast<std::size_t>(column)];
}

std::optional<std::vector<Run>> TableDetail::runs(std::int64_t row, std::int64_t column, const std::string& text) const {
    if (row < 0 || row >= static_cast<std::int64_t>(cells.size()) || column < 0) return std::nullopt;
    const auto& cellsOfRow = cells[static_cast<std::size_t>(row)];
    if (column >= static_cast<std::int64_t>(cellsOfRow.size())) return std::nullopt;
    const auto& cell = cellsOfRow[static_cast<std::size_t>(column)];
    std::string spelled;
    for (const Run& run : cell) spelled += run.text;
    if (!Text::canonicallyEqual(spelled, text)) return std::nullopt;
    return cell;
}

ordered_json TableDetail::toJson() const {
    ordered_json rows = ordered_json::array();
    for (const auto& row : cells) {
        ordered_json columns = ordered_json::array();
        for (const auto& cell : row) {
            ordered_json runsOfCell = ordered_json::array();
            for (const Run& run : cell) runsOfCell.push_back(run.toJson());
            columns.push_back(std::move(runsOfCell));
        }
        rows.push_back(std::move(columns));
    }
    ordered_json aligned = ordered_json::array();
    for (const auto& a : alignments) aligned.push_back(a ? ordered_json(rawValue(*a)) : ordered_json(nullptr));
    ordered_json out = ordered_json::object();
    out["cells"] = std::move(rows);
    out["alignments"] = std::move(aligned);
    return out;
}

TableDetail TableDetail::fromJson(const ordered_json& value) {
    Json::asObject(value, "a table detail");
    TableDetail detail;
    detail.cells = Json::list(Json::requiredArray(value, "cells"), [](const ordered_json& row) {
        return Json::list(Json::asArray(row, "a row of cells"), [](const ordered_json& cell) {
            return Json::list(Json::asArray(cell, "a cell"), Run::fromJson);
        });
    });
    detail.alignments = Json::list(Json::requiredArray(value, "alignments"), [](const ordered_json& a) {
        return a.is_null() ? std::optional<Alignment>() : std::optional(Json::asEnum<Alignment>(a, "an alignment"));
    });
    return detail;
}

}  // namespace nivlet
