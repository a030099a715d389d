/*
 * Turns table rows into the two forms of a copy: tab-separated plain text and an HTML table. Only
 * the HTML form uses the optional detail, which supplies styled runs and column alignments. Each
 * HTML cell is built from its runs when there are some and from its plain text otherwise, and both
 * ways escape the text before adding tags.
 */
#include "model/TableCopy.h"

#include "platform/URL.h"

namespace nivlet::TableCopy {

namespace {

// The double quote is escaped too because the result also fills the href attribute. Working byte
// by byte leaves UTF-8 intact, since the bytes of a multi-byte character never equal an ASCII one.
std::string escapedCell(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string wrap(const char* tag, const std::string& inner) {
    return std::string("<") + tag + ">" + inner + "</" + tag + ">";
}

std::string runHTML(const Run& run) {
    // Escaping has to come before wrapping, or the tags themselves would be escaped. Each mark
    // wraps the result so far, so code is innermost: "x<1" with code and strong becomes
    // <strong><code>x&lt;1</code></strong>.
    std::string out = escapedCell(run.text);
    if (run.marks.contains(Marks::code)) out = wrap("code", out);
    if (run.marks.contains(Marks::emphasis)) out = wrap("em", out);
    if (run.marks.contains(Marks::strong)) out = wrap("strong", out);
    if (run.marks.contains(Marks::strike)) out = wrap("s", out);
    // Links from outside text may carry any scheme; a copy only links to web pages.
    if (run.marks.contains(Marks::link) && run.url && URL::isValid(*run.url)) {
        const auto scheme = URL::scheme(*run.url);
        if (scheme && (*scheme == "http" || *scheme == "https"))
            out = "<a href=\"" + escapedCell(*run.url) + "\">" + out + "</a>";
    }
    return out;
}

std::string cell(const std::vector<std::vector<std::string>>& rows, const std::optional<TableDetail>& detail,
                 std::size_t row, std::size_t column, const char* tag) {
    // `row` must exist, but a row may be shorter than the header; its missing cells are empty.
    const std::string text = column < rows[row].size() ? rows[row][column] : std::string();
    std::string content;
    std::optional<std::vector<Run>> runs;
    if (detail)
        runs = detail->runs(static_cast<std::int64_t>(row), static_cast<std::int64_t>(column), text);
    if (runs) {
        for (const Run& run : *runs) content += runHTML(run);
    } else {
        content = escapedCell(text);
    }
    std::string style;
    // The alignments may cover fewer columns than the table or leave one unset; such cells get no
    // style.
    if (detail && column < detail->alignments.size() && detail->alignments[column]) {
        // Indexed by the alignment's numeric value, so the order must match its enumeration.
        static constexpr const char* sides[] = {"left", "center", "right"};
        style = std::string(" style=\"text-align:") + sides[static_cast<int>(*detail->alignments[column])] + "\"";
    }
    return std::string("<") + tag + style + ">" + content + "</" + tag + ">";
}

}  // namespace

std::string tabbed(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) out += '\n';
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c) out += '\t';
            // A tab or line feed inside a cell would read as a new column or row, so each becomes
            // a space.
            for (const char ch : rows[r][c]) out += (ch == '\t' || ch == '\n') ? ' ' : ch;
        }
    }
    return out;
}

std::string html(const std::vector<std::vector<std::string>>& rows, const std::optional<TableDetail>& detail) {
    // The first row is read next, so it must exist.
    if (rows.empty()) return "";
    // The first row is the header and sets the width. With three header cells, a row of two gets
    // an empty third cell, and a row of four is written without its fourth.
    const std::size_t columns = rows.front().size();
    auto row = [&](std::size_t r, const char* tag) {
        std::string out = "<tr>";
        for (std::size_t c = 0; c < columns; ++c) out += cell(rows, detail, r, c, tag);
        return out + "</tr>";
    };
    std::string out = "<table><thead>" + row(0, "th") + "</thead><tbody>";
    for (std::size_t r = 1; r < rows.size(); ++r) out += row(r, "td");
    return out + "</tbody></table>";
}

}  // namespace nivlet::TableCopy
