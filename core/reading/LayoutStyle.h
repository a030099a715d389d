#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/Record.h"

namespace nivlet {

// One font face of the reading style: a font name, optionally ending in a weight suffix
// ("Inter@650"), a point size, letter spacing and whether figures are old-style.
struct LayoutFace {
    std::string name;
    double size = 0;
    double tracking = 0;
    bool oldStyle = false;

    LayoutFace(std::string name, double size, double tracking, bool oldStyle)
        : name(std::move(name)), size(size), tracking(tracking), oldStyle(oldStyle) {}

    // The number after the last "@" when the whole rest reads as a finite number; "nan", "inf",
    // a word or nothing after the "@" is no weight.
    std::optional<double> weight() const;
    // The name before that "@" when there is a weight, else the whole name.
    std::string_view base() const;

    auto fields() const { return std::tie(name, size, tracking, oldStyle); }
    bool operator==(const LayoutFace& other) const { return Record::same(*this, other); }
};

// The whole typographic style a section is set in, supplied by the app: this library gives no
// field a default (the records have no default constructors). Metrics are points; `figureCap` is
// a fraction of the column width.
struct LayoutStyle {
    struct Table {
        double header = 0;     // line height of header cells
        double row = 0;        // line height of body cells
        double pad = 0;        // padding around a grid cell's text
        double columnGap = 0;  // space between grid columns
        LayoutFace head;
        LayoutFace cell;
        LayoutFace strong;
        LayoutFace emphasis;
        LayoutFace code;
        double label = 0;   // width of a definitions table's key column
        double gap = 0;     // between its key and text columns
        double rowGap = 0;  // between its rows
        LayoutFace key;
        LayoutFace text;
        double line = 0;  // line height of its cells

        Table(double header, double row, double pad, double columnGap, LayoutFace head, LayoutFace cell,
              LayoutFace strong, LayoutFace emphasis, LayoutFace code, double label, double gap, double rowGap,
              LayoutFace key, LayoutFace text, double line)
            : header(header), row(row), pad(pad), columnGap(columnGap), head(std::move(head)), cell(std::move(cell)),
              strong(std::move(strong)), emphasis(std::move(emphasis)), code(std::move(code)), label(label), gap(gap),
              rowGap(rowGap), key(std::move(key)), text(std::move(text)), line(line) {}

        auto fields() const {
            return std::tie(header, row, pad, columnGap, head, cell, strong, emphasis, code, label, gap, rowGap, key,
                            text, line);
        }
        bool operator==(const Table& other) const { return Record::same(*this, other); }
    };

    struct Code {
        LayoutFace face;
        double line = 0;
        double padding = 0;

        Code(LayoutFace face, double line, double padding) : face(std::move(face)), line(line), padding(padding) {}

        auto fields() const { return std::tie(face, line, padding); }
        bool operator==(const Code& other) const { return Record::same(*this, other); }
    };

    LayoutFace body;
    LayoutFace strong;
    LayoutFace emphasis;
    LayoutFace strongEmphasis;
    LayoutFace code;
    LayoutFace heading;
    LayoutFace subheading;
    LayoutFace label;      // callout labels
    LayoutFace key;        // list-item lead-ins
    LayoutFace mark;       // light sentence marks
    LayoutFace heavyMark;  // heavy sentence marks
    double markRaise = 0;
    double line = 0;  // least line height of running text; the line unit of display math
    double paragraphGap = 0;
    double headingGap = 0;
    double headingBelow = 0;
    double itemGap = 0;
    double quoteRule = 0;
    double quoteInset = 0;
    double calloutLabel = 0;
    Table table;
    Code codeBlock;
    double figureHeight = 0;  // a figure without an aspect ratio
    double figureCap = 0;     // the tallest figure as a fraction of the column width

    LayoutStyle(LayoutFace body, LayoutFace strong, LayoutFace emphasis, LayoutFace strongEmphasis, LayoutFace code,
                LayoutFace heading, LayoutFace subheading, LayoutFace label, LayoutFace key, LayoutFace mark,
                LayoutFace heavyMark, double markRaise, double line, double paragraphGap, double headingGap,
                double headingBelow, double itemGap, double quoteRule, double quoteInset, double calloutLabel,
                Table table, Code codeBlock, double figureHeight, double figureCap);

    // The width of the marker column of list items: the body size × 1.5, rounded.
    double listColumn() const;

    auto fields() const {
        return std::tie(body, strong, emphasis, strongEmphasis, code, heading, subheading, label, key, mark, heavyMark,
                        markRaise, line, paragraphGap, headingGap, headingBelow, itemGap, quoteRule, quoteInset,
                        calloutLabel, table, codeBlock, figureHeight, figureCap);
    }
    bool operator==(const LayoutStyle& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
