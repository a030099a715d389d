// Typesets one section of a Markdown file at a column width and draws it to PNG, so that a person
// can look at what the typesetter made: glyphs in black, boxes in grey, lines in blue, word
// rectangles in green, inline-code chips and list markers in orange, table rows and pictures in purple.
//
//   nivlet-typeset FILE.md OUT.png [--width POINTS] [--section N] [--scale PIXELS_PER_POINT]

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "Canvas.h"
#include "GlyphPainter.h"
#include "model/Document.h"
#include "model/MarkdownImporter.h"
#include "reader/ReadingPlan.h"
#include "support/CorpusFiles.h"
#include "typeset/SectionLayouter.h"
#include "typeset/TypesetStyle.h"

namespace {

using namespace nivlet;
using tool::Colour;

constexpr Colour ink{20, 20, 20};
constexpr Colour boxColour{150, 150, 150};
constexpr Colour lineColour{90, 140, 230};
constexpr Colour wordColour{60, 170, 90};
constexpr Colour chipColour{240, 140, 30};
constexpr Colour tableColour{160, 80, 200};

int usage() {
    std::fprintf(stderr, "usage: nivlet-typeset FILE.md OUT.png [--width POINTS] [--section N] [--scale PIXELS_PER_POINT]\n");
    return 2;
}

void drawText(tool::Canvas& canvas, tool::GlyphPainter& painter, Engine& engine, const BoxText& text, const Rect& frame,
              double margin) {
    const Engine::Lines set = engine.lines(engine.attributedString(text), frame.width);
    for (const TextLine& line : set.lines) painter.draw(canvas, line, frame.x + margin, frame.y + margin, ink);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string input = argv[1];
    const std::string output = argv[2];
    double width = 600;
    long section = 0;
    double scale = 2;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        char* end = nullptr;
        const double value = std::strtod(argv[i + 1], &end);
        if (end == argv[i + 1] || *end != '\0' || !(value >= 0 && value < 100000)) return usage();
        if (flag == "--width") width = value;
        else if (flag == "--section") section = static_cast<long>(value);
        else if (flag == "--scale" && value > 0 && value <= 8) scale = value;
        else return usage();
    }
    try {
        const std::string markdown = test::readFile(input);
        const ReadingPlan plan(Document(UUID(), input, Source(Source::Kind::paste), 0, MarkdownImporter::blocks(markdown),
                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        const LayoutStyle style = test::typesetStyle();
        const SectionLayout set = SectionLayouter::layout(plan, section, style, width, {});
        std::printf("%zu sections; section %ld: %zu boxes, %zu lines, width %.0f, height %.1f\n", plan.sections.size(),
                    section, set.boxes.size(), set.lines.size(), set.width, set.height);

        const double margin = 16;
        tool::Canvas canvas(set.width + 2 * margin, set.height + 2 * margin, scale);
        tool::GlyphPainter painter;
        Engine engine(style);
        auto shifted = [margin](Rect r) { return Rect(r.x + margin, r.y + margin, r.width, r.height); };
        for (const SectionLayout::Box& box : set.boxes) {
            canvas.outline(shifted(box.frame), boxColour);
            if (const auto* item = box.kind.as<SectionLayout::Box::Kind::Item>()) canvas.outline(shifted(item->marker.frame), chipColour);
            if (box.text && box.textFrame) drawText(canvas, painter, engine, *box.text, *box.textFrame, margin);
            for (const Rect& chip : box.chips) canvas.outline(shifted(chip), chipColour);
            for (const Rect& row : box.rows) canvas.outline(shifted(row), tableColour);
            if (box.media) canvas.outline(shifted(*box.media), tableColour);
            for (const SectionLayout::Cell& cell : box.cells) {
                drawText(canvas, painter, engine, cell.text, cell.frame, margin);
                canvas.outline(shifted(cell.frame), wordColour);
            }
        }
        for (const SectionLayout::Line& line : set.lines) {
            canvas.outline(shifted(line.rect), lineColour);
            for (const SectionLayout::Word& word : line.words) canvas.outline(shifted(word.rect), wordColour);
        }
        canvas.writePng(output);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nivlet-typeset: %s\n", e.what());
        return 1;
    }
    return 0;
}
