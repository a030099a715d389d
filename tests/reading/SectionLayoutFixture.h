/*
 * Builds a small section layout by hand, so that layout queries can be checked against known
 * numbers without typesetting text. Three helpers fill in words, lines and boxes, and the sample
 * joins them with a table of places that leads from a token to its box, line and word. These parts
 * repeat the same indexes, so a change to one must be carried into the others. The sample is
 * returned by value, so a test may alter its own.
 */
#pragma once

// A hand-built typeset section (width 300) for the layout queries:
//   box 0  paragraph, tokens 0–4, lines 0–1     y 0–40
//   box 1  image, token 5, media inset          y 50–250
//   box 2  paragraph, tokens 6–8, lines 2–4     y 260–320 (one sentence over three lines)
//   box 3  table, token 9, two body rows        y 330–420 (header 330–360)
//   box 4  separator, no tokens                 y 430–440
//   box 5  paragraph, token 10, lines 5–6       y 450–490 (line 5 holds no words)

#include <cstdint>
#include <optional>
#include <vector>

#include "reading/SectionLayout.h"

namespace nivlet::test {

inline SectionLayout::Word word(std::int64_t token, std::optional<std::int64_t> sentence, double minX, double maxX,
                                double minY) {
    // Takes left and right edges, unlike the Rect constructor, which takes a width and a height.
    return {token, sentence, Rect::edges(minX, minY, maxX, minY + 20)};
}

inline SectionLayout::Line line(std::int64_t box, double minY, std::vector<SectionLayout::Word> words) {
    return {box, Rect(0, minY, 300, 20), minY + 15, std::move(words)};
}

inline SectionLayout::Box box(std::int64_t block, SectionLayout::Box::Kind kind, Rect frame, IndexSpan tokens,
                              IndexSpan lines) {
    SectionLayout::Box made;
    made.block = block;
    // Ids count from one and blocks from zero, so block 3 is "b4".
    made.blockID = "b" + std::to_string(block + 1);
    made.kind = std::move(kind);
    made.frame = frame;
    made.tokens = tokens;
    made.lines = lines;
    return made;
}

inline SectionLayout sampleLayout() {
    using Kind = SectionLayout::Box::Kind;
    SectionLayout layout;
    layout.section = 2;
    // Spans leave out their end: this one covers tokens 0 to 10.
    layout.tokens = {0, 11};
    layout.width = 300;
    layout.height = 490;

    layout.boxes.push_back(box(0, Kind::Prose{}, Rect(0, 0, 300, 40), {0, 5}, {0, 2}));
    // The equal ends of {6, 6} make an empty span, since an image has no lines.
    SectionLayout::Box image = box(1, Kind::Image{}, Rect(0, 50, 300, 200), {5, 6}, {6, 6});
    // The picture is narrower than its frame by 50 points on both sides, which lets tests tell the
    // two apart.
    image.media = Rect(50, 50, 200, 200);
    layout.boxes.push_back(image);
    layout.boxes.push_back(box(2, Kind::Prose{}, Rect(0, 260, 300, 60), {6, 9}, {2, 5}));
    SectionLayout::Box table = box(3, Kind::Table{Kind::TableForm::grid}, Rect(0, 330, 300, 90), {9, 10}, {6, 6});
    // Body rows start below the header, so row 0 is at 360 and not at the table's top.
    table.rows = {Rect(0, 360, 300, 30), Rect(0, 390, 300, 30)};
    layout.boxes.push_back(table);
    // An empty token span at 10 keeps the separator in order between the table's token 9 and the
    // paragraph's token 10.
    layout.boxes.push_back(box(4, Kind::Separator{}, Rect(0, 430, 300, 10), {10, 10}, {6, 6}));
    layout.boxes.push_back(box(5, Kind::Prose{}, Rect(0, 450, 300, 40), {10, 11}, {5, 7}));

    layout.lines = {
        line(0, 0, {word(0, 0, 0, 50, 0), word(1, 0, 60, 110, 0), word(2, 0, 120, 200, 0)}),
        line(0, 20, {word(3, 0, 0, 80, 20), word(4, 1, 90, 150, 20)}),
        line(2, 260, {word(6, 2, 0, 70, 260)}),
        line(2, 280, {word(7, 2, 0, 60, 280)}),
        line(2, 300, {word(8, 2, 0, 50, 300)}),
        line(5, 450, {}),
        line(5, 470, {word(10, 3, 0, 40, 470)}),
    };
    using Place = SectionLayout::Place;
    layout.places = {
        Place{0, 0, 0}, Place{0, 0, 1}, Place{0, 0, 2}, Place{0, 1, 0}, Place{0, 1, 1},
        Place{1, std::nullopt, std::nullopt},
        Place{2, 2, 0}, Place{2, 3, 0}, Place{2, 4, 0},
        Place{3, std::nullopt, std::nullopt},
        Place{5, 6, 0},
    };
    return layout;
}

}  // namespace nivlet::test
