#include <algorithm>
#include <cmath>
#include <string_view>
#include <variant>

#include "import/PDFPageReader.h"
#include "import/PDFText.h"
#include "platform/Text.h"

namespace nivlet::PDFPageReader {

namespace {

bool inRange(const Segment& s, const ColumnRange& range) {
    return s.line.frame.minX() >= range.lower - 2 && s.line.frame.maxX() <= range.upper + 2;
}

std::vector<const Segment*> inRangeSegments(const std::vector<Segment>& row, const ColumnRange& range) {
    std::vector<const Segment*> out;
    for (const Segment& s : row)
        if (inRange(s, range)) out.push_back(&s);
    return out;
}

const Segment* firstInRange(const std::vector<Segment>& row, const ColumnRange& range) {
    for (const Segment& s : row)
        if (inRange(s, range)) return &s;
    return nullptr;
}

// The words of a text, in order: its stretches between white space.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    PDFText::eachScalar(text, [&](UChar32 c) {
        if (Text::isWhiteSpace(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            char bytes[U8_MAX_LENGTH];
            std::int32_t length = 0;
            U8_APPEND_UNSAFE(bytes, length, c);
            word.append(bytes, std::size_t(length));
        }
    });
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Whether the cells hold the row's words whole and each once: a row whose text starts left of
// the first column, or has a word across a column edge, would lose or split words in its cells.
bool keepsWords(const std::vector<const Segment*>& segments, const std::vector<std::string>& cells) {
    std::vector<std::string> expected, read;
    for (const Segment* s : segments)
        for (std::string& w : wordsOf(s->line.text())) expected.push_back(std::move(w));
    for (const std::string& cell : cells)
        for (std::string& w : wordsOf(cell)) read.push_back(std::move(w));
    return expected == read;
}

// Whether a line of a single chunk lies inside one column. A character is read into the cell
// that holds its middle, so the line may reach a quarter of its size over an edge.
bool withinOneColumn(const PDFLine& line, const std::vector<double>& anchors) {
    const double left = line.frame.minX() + 0.25 * line.size, right = line.frame.maxX() - 0.25 * line.size;
    if (left < anchors.front() - 2) return false;
    return std::none_of(anchors.begin() + 1, anchors.end(), [&](double anchor) { return left < anchor - 2 && anchor - 2 < right; });
}

// The table rows start...end make with these column anchors, continuation lines merged into the
// row above; or the index of the first row that does not fit the columns.
std::variant<PDFTable, std::size_t> readStretch(const Rows& rows, std::size_t start, std::size_t end, const ColumnRange& range,
                                                const std::vector<double>& anchors, TextProbe& probe) {
    PDFRect tableFrame = PDFRect::null();
    std::vector<std::vector<std::string>> placed;
    for (std::size_t i = start; i <= end; ++i) {
        const std::vector<const Segment*> segments = inRangeSegments(rows[i], range);
        if (!isTableRow(rows[i], range) &&
            !std::all_of(segments.begin(), segments.end(), [&](const Segment* s) { return withinOneColumn(s->line, anchors); }))
            return i;
        PDFRect rowFrame = PDFRect::null();
        for (const Segment* s : segments) rowFrame = rowFrame.unionWith(s->line.frame);
        std::vector<std::string> cells;
        for (std::size_t k = 0; k < anchors.size(); ++k) {
            double x0 = anchors[k] - 2;
            double x1 = k + 1 < anchors.size() ? anchors[k + 1] - 2 : range.upper + 2;
            PDFRect rect{x0, rowFrame.minY() + 0.25 * rowFrame.height, x1 - x0, 0.5 * rowFrame.height};
            cells.push_back(cellText(probe.textIn(rect).value_or("")));
        }
        if (!keepsWords(segments, cells)) return i;
        tableFrame = tableFrame.unionWith(rowFrame);
        if (!cells.front().empty() || placed.empty()) {
            placed.push_back(std::move(cells));
            continue;
        }
        std::vector<std::string>& above = placed.back();
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (cells[k].empty()) continue;
            above[k] = above[k].empty() ? cells[k] : above[k] + " " + cells[k];
        }
    }
    return PDFTable{tableFrame, std::move(placed)};
}

// A table needs two rows, and two of them with more than one filled cell. A first column that
// holds only list markers ("•", "–", "1.") is a list whose text stands at a tab stop.
bool accepted(const PDFTable& table) {
    std::size_t wide = std::count_if(table.rows.begin(), table.rows.end(), [](const std::vector<std::string>& row) {
        return std::count_if(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); }) > 1;
    });
    const bool markers = std::all_of(table.rows.begin(), table.rows.end(), [](const std::vector<std::string>& row) {
        return row.front().empty() || PDFText::isListMarker(row.front());
    });
    return table.rows.size() >= 2 && wide >= 2 && !markers;
}

}  // namespace

std::string cellText(const std::string& probed) {
    icu::UnicodeString u = Text::toUTF16(probed);
    std::string joined;
    icu::UnicodeString piece;
    auto flush = [&] {
        if (piece.isEmpty()) return;
        if (!joined.empty()) joined += ' ';
        joined += Text::toUTF8(piece);
        piece.remove();
    };
    for (std::int32_t i = 0; i < u.length(); ++i) {
        char16_t c = u.charAt(i);
        if (c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029) flush();
        else piece.append(c);
    }
    flush();
    std::size_t b = joined.find_first_not_of(" \t"), e = joined.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : joined.substr(b, e - b + 1);
}

bool isTableRow(const std::vector<Segment>& row, const ColumnRange& range) {
    std::vector<const Segment*> segments = inRangeSegments(row, range);
    if (segments.empty()) return false;
    std::size_t chunks = 0;
    for (const Segment* s : segments) chunks += std::max<std::size_t>(1, s->line.starts.size());
    if (chunks < 2) return false;
    return std::all_of(segments.begin(), segments.end(), [](const Segment* s) { return s->line.mono < 0.5; });
}

std::optional<std::vector<double>> columnAnchors(const std::vector<std::vector<const Segment*>>& rows) {
    double largest = 0;
    bool any = false;
    for (const auto& row : rows)
        for (const Segment* s : row) largest = any ? std::max(largest, s->line.size) : s->line.size, any = true;
    double tolerance = any ? 0.8 * largest : 8.0;

    struct Cluster {
        double x;
        std::vector<std::size_t> rows;  // ascending, each once
    };
    std::vector<Cluster> clusters;
    for (std::size_t d = 0; d < rows.size(); ++d) {
        for (const Segment* s : rows[d]) {
            std::vector<double> xs = s->line.starts.empty() ? std::vector<double>{s->line.frame.minX()} : s->line.starts;
            for (double x : xs) {
                auto hit = std::find_if(clusters.begin(), clusters.end(), [&](const Cluster& c) { return std::abs(c.x - x) <= tolerance; });
                if (hit == clusters.end()) clusters.push_back({x, {d}});
                else if (hit->rows.back() != d) hit->rows.push_back(d);
            }
        }
    }
    std::vector<double> anchors;
    for (const Cluster& c : clusters)
        if (2 * c.rows.size() >= rows.size()) anchors.push_back(c.x);
    if (anchors.size() < 2) return std::nullopt;
    std::sort(anchors.begin(), anchors.end());
    return anchors;
}

std::vector<PDFTable> tables(const ColumnRange& range, Rows& rows, TextProbe& probe) {
    std::vector<PDFTable> found;
    // Every misfit row makes the stretch be walked again, so a page of many rows that alternate
    // with misfits would cost the square of its rows. The search visits a bounded number of rows
    // per page, far more than any real page needs; past it the rest stay ordinary lines.
    std::size_t visitsLeft = 64 * rows.size() + 8192;
    auto visit = [&](std::size_t count) {
        if (count > visitsLeft) return false;
        visitsLeft -= count;
        return true;
    };
    std::size_t N = 0;
    while (N < rows.size() && visit(1)) {
        if (!isTableRow(rows[N], range)) {
            ++N;
            continue;
        }
        std::size_t start = N;
        if (N > 0) {
            std::vector<const Segment*> above = inRangeSegments(rows[N - 1], range);
            const Segment* r = firstInRange(rows[N], range);
            if (above.size() == 1 && r) {
                const PDFLine& h = above.front()->line;
                if (r->line.frame.minY() - h.frame.maxY() < 0.8 * r->line.frame.height && h.size <= 1.1 * r->line.size &&
                    !isCaption(h.text()))
                    start = N - 1;
            }
        }
        std::size_t end = N;
        while (end + 1 < rows.size() && visit(1)) {
            std::size_t next = end + 1;
            const Segment* a = firstInRange(rows[next], range);
            const Segment* b = firstInRange(rows[end], range);
            if (!a || !b) break;
            if (!(a->line.frame.minY() - b->line.frame.maxY() < 1.2 * b->line.frame.height &&
                  std::abs(a->line.size - b->line.size) < 1.0))
                break;
            if (isTableRow(rows[next], range)) {
                end = next;
                continue;
            }
            if (inRangeSegments(rows[next], range).size() == 1 && start < end) {
                end = next;
                continue;
            }
            break;
        }

        // A row that does not fit the columns is no row of the table: the stretch ends above it
        // (or starts below it), and the columns are found again without it. Each round drops a
        // row, so this ends.
        std::optional<PDFTable> table;
        while (start <= end && end - start >= 2 && visit(2 * (end - start + 1))) {
            std::vector<std::vector<const Segment*>> tableRows;
            for (std::size_t i = start; i <= end; ++i)
                if (isTableRow(rows[i], range)) tableRows.push_back(inRangeSegments(rows[i], range));
            if (tableRows.size() < 2) break;
            std::optional<std::vector<double>> anchors = columnAnchors(tableRows);
            if (!anchors) break;
            std::variant<PDFTable, std::size_t> read = readStretch(rows, start, end, range, *anchors, probe);
            if (PDFTable* whole = std::get_if<PDFTable>(&read)) {
                if (accepted(*whole)) table = std::move(*whole);
                break;
            }
            const std::size_t misfit = std::get<std::size_t>(read);
            if (misfit == start) ++start;
            else end = misfit - 1;
        }
        if (table) {
            found.push_back(std::move(*table));
            for (std::size_t i = start; i <= end; ++i)
                std::erase_if(rows[i], [&](const Segment& s) { return inRange(s, range); });
        }
        N = std::max(N, end) + 1;
    }
    std::erase_if(rows, [](const std::vector<Segment>& row) { return row.empty(); });
    return found;
}

}  // namespace nivlet::PDFPageReader
