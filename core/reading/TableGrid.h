#pragma once

#include <span>
#include <string>
#include <vector>

namespace nivlet::TableGrid {

using Rows = std::span<const std::vector<std::string>>;

// One flag per cell of the header row: whether every non-empty body cell of that column is a
// number, optionally with currency signs before it and a unit after it ("$1,200", "12 KB",
// "3.5%", "40 ms"). A column without a non-empty body cell is not numeric.
std::vector<bool> numericColumns(Rows rows);

// Whether the row's first cell reads "Total", in any case, around white space.
bool isTotal(const std::vector<std::string>& row);

}  // namespace nivlet::TableGrid
