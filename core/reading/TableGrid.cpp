#include "reading/TableGrid.h"

#include "platform/ICUPattern.h"
#include "platform/Text.h"

namespace nivlet::TableGrid {

namespace {

bool isNumber(std::string_view cell) {
    // Currency signs, a run of digits, dots and commas holding a digit, white space and one
    // unit. The runs are taken whole (possessive): nothing after them can match what they
    // consume, so this matches exactly what the plain pattern does without backtracking through
    // a long run of digits.
    static const ICUPattern number(R"((?i)^[$€£]*+(?=[\d.,]*\d)[\d.,]++\s*+(%|[KMGT]?B|h|min|s|ms)?$)");
    try {
        return number.search(cell);
    } catch (const ICUPattern::Unfinished&) {
        return false;
    }
}

std::string_view cellText(std::string_view cell) { return Text::trimmed(cell, Text::isSpaceOrTab); }

}  // namespace

std::vector<bool> numericColumns(Rows rows) {
    if (rows.empty() || rows.front().empty()) return {};
    std::vector<bool> out(rows.front().size());
    for (std::size_t c = 0; c < out.size(); ++c) {
        bool sawNumber = false, sawOther = false;
        for (const auto& row : rows.subspan(1)) {
            const std::string_view cell = c < row.size() ? cellText(row[c]) : std::string_view();
            if (cell.empty()) continue;
            if (isNumber(cell)) sawNumber = true;
            else sawOther = true;
            if (sawOther) break;
        }
        out[c] = sawNumber && !sawOther;
    }
    return out;
}

bool isTotal(const std::vector<std::string>& row) {
    return !row.empty() && Text::lowercased(cellText(row.front())) == "total";
}

}  // namespace nivlet::TableGrid
