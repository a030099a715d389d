// Typesets one section of a document at a column width and draws it to PNG, so that a person can
// look at what the typesetter made: glyphs in black, boxes in grey, lines in blue, word rectangles
// in green, inline-code chips and list markers in orange, table rows and pictures in purple. The
// file is read as the library imports it (Markdown, plain text, PDF, Word), and refused as the
// library refuses it.
//
//   nivlet-typeset FILE OUT.png [--width POINTS] [--section N] [--scale PIXELS_PER_POINT]

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "Canvas.h"
#include "CommandLine.h"
#include "GlyphPainter.h"
#include "import/Importer.h"
#include "model/Document.h"
#include "reading/ReadingPlan.h"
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

constexpr const char* usage =
    "usage: nivlet-typeset FILE OUT.png [--width POINTS] [--section N] [--scale PIXELS_PER_POINT]\n"
    "\n"
    "Typesets section N (from 0; 0 unless given) of FILE (Markdown, plain text, PDF or Word, read as\n"
    "the library imports it) at a column of POINTS (600 unless given) and draws it to OUT.png at\n"
    "PIXELS_PER_POINT (2 unless given, at most 8).\n";

struct Typesetting {
    std::string input;
    std::string output;
    double width = 600;
    std::int64_t section = 0;
    double scale = 2;
};

Typesetting request(tools::Arguments in) {
    Typesetting asked;
    std::vector<std::string> files;
    while (!in.done()) {
        if (const auto width = in.value("--width")) asked.width = tools::positiveNumber("--width", *width, 100000);
        else if (const auto section = in.value("--section")) asked.section = tools::wholeNumber("--section", *section, 0, 1000000);
        else if (const auto scale = in.value("--scale")) asked.scale = tools::positiveNumber("--scale", *scale, 8);
        else files.push_back(in.word());
    }
    if (files.size() != 2) throw tools::UsageFault{"give FILE and OUT.png"};
    asked.input = files[0];
    asked.output = files[1];
    return asked;
}

void drawText(tool::Canvas& canvas, tool::GlyphPainter& painter, Engine& engine, const BoxText& text, const Rect& frame,
              double margin) {
    const Engine::Lines set = engine.lines(engine.attributedString(text), frame.width);
    for (const TextLine& line : set.lines) painter.draw(canvas, line, frame.x + margin, frame.y + margin, ink);
}

int typeset(const Typesetting& asked) {
    const ReadingPlan plan(Importer::loadDocument(std::filesystem::path(asked.input)));
    const auto sections = static_cast<std::int64_t>(plan.sections.size());
    if (asked.section >= sections) {
        std::fprintf(stderr, "nivlet-typeset: %s has %lld section%s, counted from 0\n", tools::shown(asked.input).c_str(),
                     static_cast<long long>(sections), sections == 1 ? "" : "s");
        return 1;
    }
    const LayoutStyle style = test::typesetStyle();
    const SectionLayout set = SectionLayouter::layout(plan, asked.section, style, asked.width, {});
    std::printf("%zu sections; section %lld: %zu boxes, %zu lines, width %.0f, height %.1f\n", plan.sections.size(),
                static_cast<long long>(asked.section), set.boxes.size(), set.lines.size(), set.width, set.height);

    const double margin = 16;
    const double wide = set.width + 2 * margin;
    const double high = set.height + 2 * margin;
    if (!tool::Canvas::fits(wide, high, asked.scale)) {
        std::fprintf(stderr,
                     "nivlet-typeset: section %lld is too large to draw: %.0f by %.0f pixels at scale %g; a drawing "
                     "holds at most %.0f pixels a side and %.0f in all (try a smaller --scale, or another section)\n",
                     static_cast<long long>(asked.section), tool::Canvas::pixelsWide(wide, asked.scale),
                     tool::Canvas::pixelsHigh(high, asked.scale), asked.scale, tool::Canvas::maxSide,
                     tool::Canvas::maxPixels);
        return 1;
    }
    tool::Canvas canvas(wide, high, asked.scale);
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
    canvas.writePNG(asked.output);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const nivlet::tools::Tool tool("nivlet-typeset", usage);
    return tool.run([&] {
        const Typesetting asked = request(nivlet::tools::Arguments(argc, argv));
        try {
            return typeset(asked);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "nivlet-typeset: %s\n", nivlet::tools::shown(e.what()).c_str());
            return 1;
        }
    });
}
