#pragma once

#include <optional>
#include <tuple>

namespace nivlet {

// The widths of the reader's window, left to right: an optional left pane, the sheet with the
// text column (the measure) and the notes column; in lights-down mode a spare margin on each side
// centres the text. Points throughout.
struct ReadingDesk {
    static constexpr double gutter = 12;
    static constexpr double lead = 12;   // before the notes column
    static constexpr double trail = 20;  // after it, at the window's right edge
    static constexpr double notesNarrowest = 320;
    static constexpr double notesWidest = 520;
    static constexpr double sideRoomy = 58;  // each side of the text column
    static constexpr double sideTight = 44;  // the same in lights-down mode
    static constexpr double sheetNarrowest = 424;
    static constexpr double notesShare = 0.42;  // of the room, when the text may widen
    static constexpr double sharesLeast = 0.2;  // a dragged share is kept within these
    static constexpr double sharesMost = 0.7;

    double measure = 0;
    double notes = 0;
    double spare = 0;

    ReadingDesk(double measure, double notes, double spare) : measure(measure), notes(notes), spare(spare) {}
    // The desk of a window with a left pane for the reader's measure; the text may widen up to
    // `widest`, or the notes column take a dragged `share` of the room.
    ReadingDesk(double window, double left, double measure, std::optional<double> widest,
                std::optional<double> share, bool lightsDown);

    // The notes column with its lead, its trail and the spare margin.
    double column() const { return notes + lead + trail + spare; }
    double sourcePane() const { return notes + trail - gutter; }
    // Where the notes column begins, from the window's left.
    double edge(double window) const { return window - column(); }

    // Whether the window, less an extra column, still holds the measure beside the narrowest
    // notes column with tight sides.
    static bool holds(double column, double window, double measure);
    // The notes share (0.2 to 0.7, three decimals) that puts the notes column's edge at x.
    static double share(double landingAt, double window, double left, double measure, std::optional<double> widest,
                        bool lightsDown);

    auto fields() const { return std::tie(measure, notes, spare); }
    bool operator==(const ReadingDesk&) const = default;
};

// The widths of a detail window: the reader's sheet with a pane beside it when there is room
// for one.
struct DetailDesk {
    static constexpr double lead = 24;
    static constexpr double trail = 20;
    static constexpr double besideNarrowest = 200;

    double sheet = 0;
    double measure = 0;
    double beside = 0;  // 0 when there is no pane beside the sheet

    DetailDesk(double sheet, double measure, double beside) : sheet(sheet), measure(measure), beside(beside) {}
    // `readerLeft` is the x at which the reader's desk begins.
    DetailDesk(double window, double left, const ReadingDesk& reader, double readerLeft, bool lightsDown);

    double column() const { return beside > 0 ? beside + lead - ReadingDesk::gutter + trail : 0; }

    auto fields() const { return std::tie(sheet, measure, beside); }
    bool operator==(const DetailDesk&) const = default;
};

}  // namespace nivlet
