#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "reading/TableGrid.h"
#include "typeset/Engine.h"
#include "typeset/SectionLayouter.h"

namespace nivlet::SectionLayouter {

namespace {

using Alignment = BoxText::Alignment;
using Kind = BoxText::Role::Kind;

std::string upperCased(const std::string& text) {
    icu::UnicodeString units = Text::toUTF16(text);
    units.toUpper(icu::Locale::getRoot());
    return Text::toUTF8(units);
}

std::string withLineBreaks(std::string text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        text.replace(at, 1, BoxText::lineBreak);
        at += BoxText::lineBreak.size();
    }
    return text;
}

Alignment alignmentOf(TableDetail::Alignment a) {
    switch (a) {
    case TableDetail::Alignment::leading: return Alignment::leading;
    case TableDetail::Alignment::center: return Alignment::center;
    case TableDetail::Alignment::trailing: return Alignment::trailing;
    }
    return Alignment::leading;
}

bool hasText(const BoxText& text) {
    return std::any_of(text.pieces.begin(), text.pieces.end(), [](const auto& p) { return !p.text.empty(); });
}

double firstBaseline(const Engine::Lines& set) { return set.lines.empty() ? 0 : set.lines.front().baseline; }

// The words of a cell's text: its stretches between white space and line breaks.
std::vector<Text::Range> wordsOf(const std::u16string& text) {
    std::vector<Text::Range> words;
    std::int32_t start = -1;
    for (std::int32_t i = 0; i <= static_cast<std::int32_t>(text.size()); ++i) {
        const bool space = i == static_cast<std::int32_t>(text.size()) || u_isWhitespace(text[static_cast<std::size_t>(i)]) ||
                           text[static_cast<std::size_t>(i)] == u'\n';
        if (space && start >= 0) {
            words.push_back(Text::Range{start, i - start});
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

}  // namespace

std::vector<double> columnWidths(Engine& engine, const std::vector<std::vector<BoxText>>& cells,
                                 const std::vector<Alignment>& alignments, double width) {
    const std::size_t n = alignments.size();
    if (n == 0) return {};
    const double gap = engine.style().table.columnGap;
    double available = width - static_cast<double>(n - 1) * gap;
    if (available <= static_cast<double>(n)) available = static_cast<double>(n);

    std::vector<double> natural(n, 1);
    std::vector<double> least(n, 1);
    for (const auto& row : cells) {
        for (std::size_t i = 0; i < n && i < row.size(); ++i) {
            // One unconstrained layout gives the cell's width and, from its carets, each word's.
            const AttributedText text = engine.attributedString(row[i]);
            const Engine::Lines set = engine.lines(text, Engine::unlimited);
            for (const TextLine& line : set.lines) natural[i] = std::max(natural[i], std::ceil(line.rect.width) + 1);
            for (const Text::Range& word : wordsOf(text.text())) {
                for (const TextLine& line : set.lines) {
                    if (word.location < line.range.location || word.location >= line.range.end()) continue;
                    least[i] = std::max(least[i], std::ceil(line.x(word.end()) - line.x(word.location)) + 1);
                }
            }
        }
    }
    return fitColumns(natural, least, alignments, available);
}

std::vector<double> fitColumns(const std::vector<double>& natural, const std::vector<double>& least,
                               const std::vector<Alignment>& alignments, double available) {
    const std::size_t n = natural.size();
    std::vector<double> floor(n);
    for (std::size_t i = 0; i < n; ++i) floor[i] = std::min({0.45 * available, least[i], natural[i]});
    const double naturalSum = std::accumulate(natural.begin(), natural.end(), 0.0);
    const double floorSum = std::accumulate(floor.begin(), floor.end(), 0.0);
    std::vector<double> widths = natural;

    if (naturalSum <= available) {
        if (naturalSum < 0.6 * available) return widths;
        const double spare = available - naturalSum;
        double flexible = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (alignments[i] != Alignment::trailing) flexible += natural[i];
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (flexible == 0) {
                widths[i] += spare / static_cast<double>(n);
            } else if (alignments[i] != Alignment::trailing) {
                widths[i] += spare * natural[i] / flexible;
            }
        }
        return widths;
    }
    if (available <= floorSum) {
        for (std::size_t i = 0; i < n; ++i) widths[i] = floor[i] * available / floorSum;
        return widths;
    }
    // Columns narrower than an equal share keep their natural width; the rest share what is left.
    std::vector<std::size_t> open(n);
    std::iota(open.begin(), open.end(), 0);
    double rest = available;
    while (true) {
        const double share = rest / static_cast<double>(open.size());
        std::vector<std::size_t> kept;
        std::vector<std::size_t> still;
        for (std::size_t i : open) (natural[i] <= share ? kept : still).push_back(i);
        if (kept.empty() || still.empty()) break;
        for (std::size_t i : kept) rest -= natural[i];
        open = std::move(still);
    }
    double openFloors = 0;
    double openNatural = 0;
    for (std::size_t i : open) openFloors += floor[i], openNatural += natural[i];
    if (rest >= openFloors) {
        for (std::size_t i : open) widths[i] = natural[i] * rest / openNatural;
        double deficit = 0;
        double slackSum = 0;
        std::vector<bool> below(n, false);
        for (std::size_t i : open) {
            if (widths[i] < floor[i]) {
                below[i] = true;
                deficit += floor[i] - widths[i];
            }
        }
        if (deficit > 0) {
            for (std::size_t i : open) {
                if (!below[i]) slackSum += widths[i] - floor[i];
            }
            for (std::size_t i : open) {
                if (below[i]) {
                    widths[i] = floor[i];
                } else {
                    widths[i] -= (widths[i] - floor[i]) * deficit / std::max(1.0, slackSum);
                }
            }
        }
        return widths;
    }
    double room = 0;
    for (std::size_t i = 0; i < n; ++i) room += natural[i] - floor[i];
    for (std::size_t i = 0; i < n; ++i) {
        widths[i] = floor[i] + (natural[i] - floor[i]) * (available - floorSum) / std::max(1.0, room);
    }
    return widths;
}

TableLayout gridTable(Engine& engine, const Block& block, const std::vector<std::vector<std::string>>& rows, double top,
                      double width) {
    TableLayout table;
    std::size_t n = 0;
    for (const auto& row : rows) n = std::max(n, row.size());
    if (n == 0) return table;
    const LayoutStyle::Table& style = engine.style().table;

    const std::vector<bool> numeric = TableGrid::numericColumns(rows);
    std::vector<Alignment> alignments(n, Alignment::leading);
    for (std::size_t i = 0; i < n; ++i) {
        const auto given = block.table ? block.table->alignment(static_cast<std::int64_t>(i)) : std::nullopt;
        if (given) {
            alignments[i] = alignmentOf(*given);
        } else if (i < numeric.size() && numeric[i]) {
            alignments[i] = Alignment::trailing;
        }
    }

    std::vector<std::vector<BoxText>> cells(rows.size(), std::vector<BoxText>(n));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool total = r > 0 && !rows[r].empty() && TableGrid::isTotal(rows[r]);
        for (std::size_t i = 0; i < n; ++i) {
            const std::string text = i < rows[r].size() ? rows[r][i] : std::string();
            BoxText& cell = cells[r][i];
            cell.alignment = alignments[i];
            if (r == 0) {
                cell.pieces.emplace_back(upperCased(text), Kind::head, Marks(), std::nullopt);
                cell.line = style.header;
                continue;
            }
            auto runs = block.table ? block.table->runs(static_cast<std::int64_t>(r), static_cast<std::int64_t>(i), text)
                                    : std::nullopt;
            if (!runs) runs = std::vector<Run>{Run(text)};
            for (const Run& run : *runs) {
                const Marks marks = total ? run.marks | Marks::strong : run.marks;
                cell.pieces.emplace_back(withLineBreaks(run.text), Kind::cell, marks, std::nullopt);
            }
            cell.line = style.row;
        }
    }

    const std::vector<double> widths = columnWidths(engine, cells, alignments, width);
    std::vector<double> xs(n, 0);
    for (std::size_t i = 1; i < n; ++i) xs[i] = xs[i - 1] + widths[i - 1] + style.columnGap;
    const double tableWidth = std::accumulate(widths.begin(), widths.end(), 0.0) + static_cast<double>(n - 1) * style.columnGap;

    double y = top;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const bool header = r == 0;
        const double textTop = header ? y : y + style.pad;
        double content = header ? style.header : style.row;
        for (std::size_t i = 0; i < n; ++i) {
            const double h = engine.lines(engine.attributedString(cells[r][i]), widths[i]).height;
            content = std::max(content, h);
            if (!hasText(cells[r][i])) continue;
            table.cells.push_back(SectionLayout::Cell{header ? std::nullopt : std::optional<std::int64_t>(r - 1),
                                                      static_cast<std::int64_t>(i), Rect(xs[i], textTop, widths[i], h),
                                                      cells[r][i]});
        }
        if (header) {
            y += content + style.pad;
        } else {
            table.rows.emplace_back(0, y, tableWidth, content + 2 * style.pad);
            y += content + 2 * style.pad;
        }
    }
    table.height = y - top;
    return table;
}

TableLayout definitionsTable(Engine& engine, const std::vector<std::vector<std::string>>& rows, double top, double width) {
    TableLayout table;
    if (rows.size() < 2) return table;
    const LayoutStyle::Table& style = engine.style().table;
    const double keyWidth = style.label;
    const double textLeft = style.label + style.gap;
    const double textWidth = std::max(1.0, width - textLeft);
    double y = top;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        if (r > 1) y += style.rowGap;
        const auto& row = rows[r];
        std::string joined;
        for (std::size_t i = 1; i < row.size(); ++i) {
            if (row[i].empty()) continue;
            if (!joined.empty()) joined += " \u00B7 ";
            joined += row[i];
        }
        const std::string keyText = row.empty() ? std::string() : row[0];
        BoxText key({BoxText::Piece(keyText, Kind::term, Marks(), std::nullopt)}, style.line, Alignment::leading);
        BoxText text({BoxText::Piece(joined, Kind::definition, Marks(), std::nullopt)}, style.line, Alignment::leading);
        const Engine::Lines keyLines = engine.lines(engine.attributedString(key), keyWidth);
        const Engine::Lines textLines = engine.lines(engine.attributedString(text), textWidth);
        // Whichever starts lower on its first line moves the other down until the baselines meet.
        const double d = firstBaseline(textLines) - firstBaseline(keyLines);
        const double keyTop = y + std::max(0.0, d);
        const double textTop = y + std::max(0.0, -d);
        const double bottom = std::max({keyTop + keyLines.height, textTop + textLines.height, y + style.line});
        const auto j = static_cast<std::int64_t>(r - 1);
        if (!keyText.empty()) table.cells.push_back(SectionLayout::Cell{j, 0, Rect(0, keyTop, keyWidth, keyLines.height), key});
        if (!joined.empty()) {
            table.cells.push_back(SectionLayout::Cell{j, 1, Rect(textLeft, textTop, textWidth, textLines.height), text});
        }
        table.rows.emplace_back(0, y, width, bottom - y);
        y = bottom;
    }
    table.height = y - top;
    return table;
}

}  // namespace nivlet::SectionLayouter
