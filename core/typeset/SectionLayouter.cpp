/*
 * Lays one section of a reading plan out as a column of boxes stacked downwards. The section's
 * tokens are grouped into runs by block, each run is classified as text or card, and a single
 * typesetter measures it at the current y. The typesetter appends text lines straight to the
 * layout being built, while the boxes are added by the caller, so the two must advance in step. A
 * list marker is measured before its box, because the item's text starts at the marker's right
 * edge, and gets its baseline afterwards, from the first line set. A last pass maps tokens to
 * their boxes, lines and words.
 */
#include "typeset/SectionLayouter.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>

#include "reading/BlockShape.h"
#include "reading/FigureSize.h"
#include "reading/ListMarker.h"
#include "reading/ReadingPlan.h"
#include "typeset/Engine.h"

namespace nivlet::SectionLayouter {

namespace {

using Box = SectionLayout::Box;
using BoxKind = SectionLayout::Box::Kind;
using Role = BoxText::Role;

// How a text box is set: its role, label and where its text starts.
struct TextSetting {
    Role role;
    std::optional<BoxText::LabelStyle> labelStyle;
    // Counted from the start of the text; 0 goes with an absent `labelStyle`.
    std::int64_t labelLength = 0;
    // Distance from the column's left edge; the width left for the text shrinks by the same
    // amount.
    double left = 0;
};

// For a list item this is not final: the marker inside `kind` is filled in by `layout`, and the
// text's `left` is replaced from that marker in `Typesetter::box`.
struct Classified {
    BoxKind kind;
    std::optional<TextSetting> text;  // absent for cards
};

// Tests the shapes in turn and returns at the first match; a block that matches none of them
// becomes a separator.
Classified classifyBlock(const ReadingPlan& plan, std::int64_t block, const LayoutStyle& style) {
    const Document& document = plan.document;
    const Block& b = document.blocks[static_cast<std::size_t>(block)];
    const BlockShape shape(b);
    // Callouts and quotes start their text past the rule and its inset: a rule of 3 and an inset
    // of 12 put it at 15.
    const double quoteLeft = style.quoteRule + style.quoteInset;
    if (const auto* item = shape.as<BlockShape::ListItem>()) {
        TextSetting text{Role::Kind::body, std::nullopt, 0, 0};
        if (item->label) text.labelStyle = BoxText::LabelStyle::key, text.labelLength = item->labelLength;
        return {BoxKind::Item{}, text};
    }
    if (const auto* callout = shape.as<BlockShape::Callout>()) {
        return {BoxKind::Callout{callout->label},
                TextSetting{Role::Kind::body, BoxText::LabelStyle::label, callout->labelLength, quoteLeft}};
    }
    if (shape.is<BlockShape::Quote>()) return {BoxKind::Quote{}, TextSetting{Role::Kind::body, std::nullopt, 0, quoteLeft}};
    if (shape.is<BlockShape::Prose>()) return {BoxKind::Prose{}, TextSetting{Role::Kind::body, std::nullopt, 0, 0}};
    if (shape.is<BlockShape::Heading>()) {
        // The shape may say heading where the block's own kind is not one; the level is then taken
        // as 1.
        const auto* heading = b.kind.as<Block::Kind::Heading>();
        const Role role = isSubheading(document, block) ? Role::Kind::subheading : Role::Kind::heading;
        return {BoxKind::Heading{heading != nullptr ? heading->level : 1}, TextSetting{role, std::nullopt, 0, 0}};
    }
    if (shape.is<BlockShape::DataTable>()) return {BoxKind::Table{BoxKind::TableForm::grid}, std::nullopt};
    if (shape.is<BlockShape::ProseTable>()) return {BoxKind::Table{BoxKind::TableForm::definitions}, std::nullopt};
    if (shape.is<BlockShape::Command>()) return {BoxKind::Code{true}, std::nullopt};
    if (shape.is<BlockShape::Code>()) return {BoxKind::Code{false}, std::nullopt};
    if (shape.is<BlockShape::Image>()) return {BoxKind::Image{}, std::nullopt};
    if (const auto* embed = shape.as<BlockShape::Embed>()) return {BoxKind::Embed{embed->embed}, std::nullopt};
    return {BoxKind::Separator{}, std::nullopt};
}

// The previous box is tested first, so a heading right after a heading gets the paragraph gap and
// not the larger one. With a paragraph gap of 10 and a heading gap of 24, prose then heading are
// 24 apart, heading then heading 10.
double gapBetween(const BoxKind& previous, const BoxKind& next, const LayoutStyle& style) {
    if (previous.isHeading()) return next.isHeading() ? style.paragraphGap : style.headingBelow;
    if (next.isHeading()) return std::max(style.paragraphGap, style.headingGap);
    if (previous.isItem() && next.isItem()) return style.itemGap;
    return style.paragraphGap;
}

SectionLayout::Marker listMarker(const ReadingPlan& plan, const BlockRun& run, Engine& engine) {
    const Block& block = plan.document.blocks[static_cast<std::size_t>(run.block)];
    // The run opens its item when its first token's range begins at 0. Otherwise it continues the
    // item: text and check mark stay empty, but depth and frame are still set, so the text keeps
    // its indent.
    const bool starts = !run.tokens.empty() &&
                        plan.tokens[static_cast<std::size_t>(run.tokens.lower)].range.location == 0;
    SectionLayout::Marker m;
    // An item with a check state gets no marker text, since `checked` stands in for it.
    m.text = starts && !block.checked ? ListMarker::text(block) : std::string();
    m.ordered = ListMarker::isOrdered(block);
    m.checked = starts ? block.checked : std::nullopt;
    m.depth = ListMarker::depth(block);
    const LayoutStyle& style = engine.style();
    const double size = style.body.size;
    // Marker width depends on how wide a digit is in the body font, so a "0" is really typeset and
    // measured.
    BoxText zero({BoxText::Piece("0", Role::Kind::body, Marks(), std::nullopt)}, std::nullopt, BoxText::Alignment::leading);
    const double digit = engine.width(engine.attributedString(zero));
    // The y of 0 is provisional; `layout` moves the frame to the box's top once that is known.
    m.frame = Rect(ListMarker::column(size) * static_cast<double>(m.depth), 0,
                   ListMarker::width(run.block, plan.document.blocks, size, digit), style.line);
    return m;
}

// The code lines of a block's text: pieces split at line feeds, a trailing one adding a line.
double codeLines(const std::string& text) {
    // "a\nb" has one line feed and gives 2; an empty text gives 1, so an empty code block is still
    // one line high.
    return static_cast<double>(std::count(text.begin(), text.end(), '\n') + 1);
}

bool trimsAway(char16_t u) {
    return u == 0x2028 || u_isUWhiteSpace(u) || u == u'\n' || u == u'\r' || u == 0x85;
}

// The first of the lines that ends after the unit `at`. The lines of one text follow each other
// without gaps, so a search finds it: a long paragraph costs its words or chips times the log of
// its lines, not times its lines.
std::vector<TextLine>::const_iterator firstLineEndingAfter(const std::vector<TextLine>& lines, std::int32_t at) {
    // With lines covering units 0 to 10 and 10 to 18, unit 10 finds the second line, because an
    // end equal to `at` counts as before it. A unit past the last line gives `end()`, which
    // callers must check.
    return std::partition_point(lines.begin(), lines.end(),
                                [at](const TextLine& line) { return line.range.end() <= at; });
}

class Typesetter {
public:
    // Keeps references to the plan, the marks and the output, which must outlive it. The engine is
    // its own, so fonts resolved for one box are reused for the next.
    Typesetter(const ReadingPlan& plan, const LayoutStyle& style, double width, const std::map<std::int64_t, std::string>& marks,
               SectionLayout& out)
        : plan_(plan), engine_(style), width_(width), marks_(marks), out_(out) {}

    // `index` must be the place the box will take in the layout's boxes, since its lines record it
    // before the box is added. Boxes must therefore be built in order and added straight after.
    Box box(const BlockRun& run, const Classified& kind, double top, std::int64_t index) {
        const Block& block = plan_.document.blocks[static_cast<std::size_t>(run.block)];
        const LayoutStyle& style = engine_.style();
        Box box;
        box.block = run.block;
        box.blockID = block.id;
        box.kind = kind.kind;
        box.tokens = run.tokens;
        // The box's lines are those appended between here and the end of the method; a card
        // appends none and gets an empty span.
        const auto lineStart = static_cast<std::int64_t>(out_.lines.size());
        double height = 0;
        if (kind.text) {
            TextSetting setting = *kind.text;
            // The item's marker must already be measured here: a marker at x 20 with width 16
            // starts the text at 36.
            if (auto* item = std::get_if<BoxKind::Item>(&box.kind.value)) setting.left = item->marker.frame.maxX();
            height = text(box, run, setting, top, index);
        } else if (const auto* table = box.kind.as<BoxKind::Table>()) {
            if (const auto* rows = block.kind.as<Block::Kind::Table>()) {
                TableLayout set = table->form == BoxKind::TableForm::grid
                                      ? gridTable(engine_, block, rows->rows, top, width_)
                                      : definitionsTable(engine_, rows->rows, top, width_);
                box.rows = std::move(set.rows);
                box.cells = std::move(set.cells);
                height = set.height;
            }
        } else if (box.kind.as<BoxKind::Code>()) {
            // Three lines of 18 with a padding of 12 give 3 × 18 + 2 × 12 = 78.
            height = codeLines(block.text()) * style.codeBlock.line + 2 * style.codeBlock.padding;
        } else if (const auto* embed = box.kind.as<BoxKind::Embed>()) {
            height = FigureSize::embed(embed->embed, block.text(), width_, style.line, std::floor(style.figureCap * width_),
                                       style.figureHeight);
            box.media = Rect(0, top, width_, height);
        } else if (box.kind.as<BoxKind::Image>()) {
            // Alternative text adds one line below the picture: a 200 high image with a line of 24
            // makes a box of 224, its media rectangle staying 200. An image without a size takes
            // one line and has no media rectangle.
            if (auto size = FigureSize::image(block.asset, width_, std::floor(style.figureCap * width_))) {
                box.media = Rect(0, top, size->width, size->height);
                const auto* image = block.kind.as<Block::Kind::Image>();
                height = size->height + (image != nullptr && !image->alt.empty() ? style.line : 0);
            } else {
                height = style.line;
            }
        } else {
            height = style.line;
        }
        // The frame spans the whole column even where the text or picture inside is narrower.
        box.frame = Rect(0, top, width_, height);
        box.lines = IndexSpan{lineStart, static_cast<std::int64_t>(out_.lines.size())};
        return box;
    }

    SectionLayout::Marker marker(const BlockRun& run) { return listMarker(plan_, run, engine_); }

private:
    double text(Box& box, const BlockRun& run, const TextSetting& setting, double top, std::int64_t index) {
        const double left = setting.left;
        // A deep indent in a narrow column could leave nothing or less; the engine is then given a
        // width of 1 and sets about one grapheme per line.
        const double textWidth = std::max(1.0, width_ - left);
        BoxText built(plan_, run.tokens, setting.role, setting.labelLength, setting.labelStyle, marks_);
        const AttributedText attributed = engine_.attributedString(built);
        // These lines are measured from the text's own origin, so `left` and `top` are added to
        // whatever is taken from them below.
        const Engine::Lines set = engine_.lines(attributed, textWidth);
        box.textFrame = Rect(left, top, textWidth, set.height);

        // Each word goes on the line holding its first unit, in token order.
        std::vector<std::vector<SectionLayout::Word>> words(set.lines.size());
        for (const auto& [t, r] : built.tokenRanges()) {
            if (t < run.tokens.lower || t >= run.tokens.upper) continue;
            const auto holding = firstLineEndingAfter(set.lines, r.location);
            // The search only guarantees that the line ends after the word's start; the second
            // test rejects a start lying before that line.
            if (holding == set.lines.end() || r.location < holding->range.location) continue;
            const TextLine& line = *holding;
            const double x0 = line.x(r.location);
            // A word cut across lines gets the rectangle of its first piece: units 8 to 14 on a
            // line ending at 10 are measured from 8 to 10.
            const double x1 = line.x(std::min(r.end(), line.range.end()));
            words[static_cast<std::size_t>(holding - set.lines.begin())].push_back(
                SectionLayout::Word{t, plan_.tokens[static_cast<std::size_t>(t)].sentence,
                                    Rect(left + x0, top + line.rect.y, std::max(0.0, x1 - x0), line.rect.height)});
        }
        // Lines that hold no word are kept too, so the box's line span matches the typeset lines
        // one for one.
        for (std::size_t k = 0; k < set.lines.size(); ++k) {
            const TextLine& line = set.lines[k];
            SectionLayout::Line out;
            out.box = index;
            out.rect = Rect(left + line.rect.x, top + line.rect.y, line.rect.width, line.rect.height);
            out.baseline = top + line.baseline;
            out.words = std::move(words[k]);
            out_.lines.push_back(std::move(out));
        }
        // Must come before `built` is moved into the box, as the chip ranges are read from it.
        box.chips = chips(built, attributed, set, left, top);
        box.text = std::move(built);
        return set.height;
    }

    // A chip that runs over several lines yields one rectangle per line it has visible text on.
    std::vector<Rect> chips(const BoxText& built, const AttributedText& attributed, const Engine::Lines& set, double left,
                            double top) {
        const LayoutFace& face = engine_.style().code;
        const Font& font = engine_.fonts().font(face);
        // A face of size 14 gives 3.92, rounded to 4; a size of 6 gives 2, the least allowed.
        const double pad = std::max(2.0, roundedHalfAway(face.size * 0.28));
        const std::u16string& units = attributed.text();
        std::vector<Rect> found;
        for (const Text::Range& chip : chipRanges(built)) {
            for (auto at = firstLineEndingAfter(set.lines, chip.location);
                 at != set.lines.end() && at->range.location < chip.end(); ++at) {
                const TextLine& line = *at;
                const std::int32_t from = std::max(chip.location, line.range.location);
                std::int32_t to = std::min(chip.end(), line.range.end());
                if (to <= from) continue;
                // White space at the end of a piece is left out, so a chip broken after "foo " is
                // drawn behind "foo" alone, and a piece of nothing but space gets no rectangle.
                // Half of a surrogate pair cannot be classified by itself and ends the trimming.
                while (to > from) {
                    const char16_t u = units[static_cast<std::size_t>(to - 1)];
                    if (U16_IS_SURROGATE(u) || !trimsAway(u)) break;
                    --to;
                }
                if (to <= from) continue;
                // Only the piece holding the chip's start is widened to the left; continuations
                // begin flush with their text.
                const double lead = from == chip.location ? pad : 0;
                const double x0 = line.x(from);
                const double x1 = line.x(to);
                // The rectangle reaches 2 above the ascender and 2 below the descender, which is
                // negative: 11 and -3 give a height of 18.
                found.emplace_back(left + x0 - lead, top + line.baseline - font.ascender() - 2, x1 - x0 + lead,
                                   font.ascender() - font.descender() + 4);
            }
        }
        return found;
    }

    const ReadingPlan& plan_;
    Engine engine_;
    double width_;
    const std::map<std::int64_t, std::string>& marks_;
    SectionLayout& out_;
};

}  // namespace

// Holds only in a document whose very first block is a level 1 heading; there, headings of level 2
// and deeper are subheadings. Without that opening title a level 2 heading is a plain heading. An
// index out of range gives false.
bool isSubheading(const Document& document, std::int64_t block) {
    if (document.blocks.empty()) return false;
    const auto* first = document.blocks.front().kind.as<Block::Kind::Heading>();
    if (first == nullptr || first->level != 1) return false;
    if (block < 0 || block >= static_cast<std::int64_t>(document.blocks.size())) return false;
    const auto* heading = document.blocks[static_cast<std::size_t>(block)].kind.as<Block::Kind::Heading>();
    return heading != nullptr && heading->level >= 2;
}

// `section` must be a valid index, which `layout` checks first. Separators hold no tokens, so they
// are picked up from the blocks passed over between token runs; other blocks without tokens are
// skipped. If tokens 0 and 1 lie in block 4, token 2 in block 6, and block 5 is a separator, the
// runs are 4 with [0, 2), 5 with [2, 2) and 6 with [2, 3).
std::vector<BlockRun> blockRuns(const ReadingPlan& plan, std::int64_t section) {
    std::vector<BlockRun> runs;
    const ReadingPlan::Section& s = plan.sections[static_cast<std::size_t>(section)];
    const std::int64_t a = s.tokens.lower;
    const std::int64_t b = s.tokens.upper;
    std::int64_t cursor = s.blocks.lower;
    for (std::int64_t t = a; t < b;) {
        const std::int64_t k = plan.tokens[static_cast<std::size_t>(t)].block;
        for (std::int64_t c = cursor; c < k; ++c) {
            if (plan.document.blocks[static_cast<std::size_t>(c)].kind.is<Block::Kind::Separator>()) {
                runs.push_back(BlockRun{c, IndexSpan{t, t}});
            }
        }
        std::int64_t end = t + 1;
        while (end < b && plan.tokens[static_cast<std::size_t>(end)].block == k) ++end;
        runs.push_back(BlockRun{k, IndexSpan{t, end}});
        cursor = k + 1;
        t = end;
    }
    return runs;
}

SectionLayout layout(const ReadingPlan& plan, std::int64_t section, const LayoutStyle& style, double width,
                     const std::map<std::int64_t, std::string>& marks) {
    SectionLayout out;
    out.section = section;
    // The width is floored to whole units and kept at 1 or more, so 320.7 lays out as 320. A
    // section out of range returns with this width and no boxes.
    out.width = std::max(1.0, std::floor(width));
    if (section < 0 || section >= static_cast<std::int64_t>(plan.sections.size())) return out;
    const IndexSpan tokens = plan.sections[static_cast<std::size_t>(section)].tokens;
    out.tokens = tokens;

    Typesetter typesetter(plan, style, out.width, marks, out);
    double y = 0;
    for (const BlockRun& run : blockRuns(plan, section)) {
        Classified kind = classifyBlock(plan, run.block, style);
        if (auto* item = std::get_if<BoxKind::Item>(&kind.kind.value)) item->marker = typesetter.marker(run);
        // Gaps go between boxes only: the first box starts at 0 and nothing is added below the
        // last.
        if (!out.boxes.empty()) y += gapBetween(out.boxes.back().kind, kind.kind, style);
        Box box = typesetter.box(run, kind, y, static_cast<std::int64_t>(out.boxes.size()));
        y = box.frame.maxY();
        if (auto* item = std::get_if<BoxKind::Item>(&box.kind.value)) {
            item->marker.frame.y = box.frame.y;
            // The marker shares the baseline of the item's first line; an item without lines puts
            // it one line height below the box's top.
            item->marker.baseline = box.lines.empty() ? box.frame.y + style.line
                                                      : out.lines[static_cast<std::size_t>(box.lines.lower)].baseline;
        }
        out.boxes.push_back(std::move(box));
    }
    out.height = y;

    // One entry per token of the section, found by its offset: with tokens from 40 on, token 43 is
    // entry 3. Tokens that no box holds stay empty.
    out.places.assign(static_cast<std::size_t>(std::max<std::int64_t>(0, tokens.count())), std::nullopt);
    auto place = [&](std::int64_t token, SectionLayout::Place p) {
        if (tokens.contains(token)) out.places[static_cast<std::size_t>(token - tokens.lower)] = p;
    };
    for (std::size_t i = 0; i < out.boxes.size(); ++i) {
        const Box& box = out.boxes[i];
        const auto boxIndex = static_cast<std::int64_t>(i);
        // Gives the box alone first; the words below then overwrite it with line and word. The
        // order matters, as tokens in cards, or without a word on a line, must keep at least their
        // box.
        for (std::int64_t t = box.tokens.lower; t < box.tokens.upper; ++t) place(t, {boxIndex, std::nullopt, std::nullopt});
        for (std::int64_t k = box.lines.lower; k < box.lines.upper; ++k) {
            const auto& words = out.lines[static_cast<std::size_t>(k)].words;
            for (std::size_t w = 0; w < words.size(); ++w) place(words[w].token, {boxIndex, k, static_cast<std::int64_t>(w)});
        }
    }
    return out;
}

}  // namespace nivlet::SectionLayouter
