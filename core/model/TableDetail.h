#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/Run.h"
#include "platform/EnumCoder.h"

namespace nivlet {

// The styled cells and column alignments of a table block; the block's kind holds the plain text.
struct TableDetail {
    enum class Alignment { leading, center, trailing };

    std::vector<std::vector<std::vector<Run>>> cells;      // row, column, runs
    std::vector<std::optional<Alignment>> alignments;      // one entry per column

    TableDetail() = default;
    TableDetail(std::vector<std::vector<std::vector<Run>>> cells, std::vector<std::optional<Alignment>> alignments)
        : cells(std::move(cells)), alignments(std::move(alignments)) {}

    // The alignment of a column; nothing for a column without an entry (or an absent entry).
    std::optional<Alignment> alignment(std::int64_t column) const;

    // The styled runs of one cell, only while they still spell the cell's plain `text`.
    std::optional<std::vector<Run>> runs(std::int64_t row, std::int64_t column, const std::string& text) const;

    auto fields() const { return std::tie(cells, alignments); }
    bool operator==(const TableDetail& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static TableDetail fromJson(const ordered_json& value);
};

template <>
struct EnumNames<TableDetail::Alignment> {
    static constexpr std::array<std::string_view, 3> names{"leading", "center", "trailing"};
};

}  // namespace nivlet
