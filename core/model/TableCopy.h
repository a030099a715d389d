#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/TableDetail.h"

namespace nivlet::TableCopy {

// Tab-separated text: tabs and line feeds in cells become spaces; rows joined by line feeds.
std::string tabbed(const std::vector<std::vector<std::string>>& rows);

// One HTML table: the first row as the head, every row cut or padded to the head's width, cells
// styled from the detail while its runs still spell the cell, links only to http and https.
std::string html(const std::vector<std::vector<std::string>>& rows, const std::optional<TableDetail>& detail);

}  // namespace nivlet::TableCopy
