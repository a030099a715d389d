#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/Block.h"
#include "platform/FontFace.h"
#include "platform/Geometry.h"
#include "reading/BoxText.h"
#include "reading/IndexSpan.h"
#include "reading/LayoutStyle.h"
#include "reading/SectionLayout.h"
#include "typeset/AttributedText.h"

namespace nivlet {

struct ReadingPlan;
struct Document;
class Engine;

// The reader's typesetter: one section of a reading plan, a style and a column width in; boxes,
// lines, word rectangles, chips and the place of every token out. Keeps nothing between calls.
namespace SectionLayouter {

// One block's stretch of the section's tokens; empty for a separator set between two blocks.
struct BlockRun {
    std::int64_t block = 0;
    IndexSpan tokens;
    bool operator==(const BlockRun&) const = default;
};

// A laid-out table: its body rows' rectangles, its cells and its height.
struct TableLayout {
    std::vector<Rect> rows;
    std::vector<SectionLayout::Cell> cells;
    double height = 0;
};

SectionLayout layout(const ReadingPlan& plan, std::int64_t section, const LayoutStyle& style, double width,
                     const std::map<std::int64_t, std::string>& marks);

// The font of a face, as the typesetter resolves it (no cache).
Font font(const LayoutFace& face);
// The text as the typesetter styles it, for drawing.
AttributedText attributedString(const BoxText& text, const LayoutStyle& style);
// The inline-code stretches of a box text (UTF-16), adjacent code pieces merged into one.
std::vector<Text::Range> chipRanges(const BoxText& text);

std::vector<BlockRun> blockRuns(const ReadingPlan& plan, std::int64_t section);
bool isSubheading(const Document& document, std::int64_t block);

TableLayout gridTable(Engine& engine, const Block& block, const std::vector<std::vector<std::string>>& rows, double top,
                      double width);
TableLayout definitionsTable(Engine& engine, const std::vector<std::vector<std::string>>& rows, double top, double width);
// Widths of a grid's columns: natural widths when they fit (spread when they nearly fill the
// column), each column's widest word as its floor when they do not.
std::vector<double> columnWidths(Engine& engine, const std::vector<std::vector<BoxText>>& cells,
                                 const std::vector<BoxText::Alignment>& alignments, double width);
// The fitting step of `columnWidths`: natural and least (widest word) widths of each column into
// an available width (the column less the gaps).
std::vector<double> fitColumns(const std::vector<double>& natural, const std::vector<double>& least,
                               const std::vector<BoxText::Alignment>& alignments, double available);

}  // namespace SectionLayouter

}  // namespace nivlet
