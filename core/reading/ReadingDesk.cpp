/*
 * Divides a window's width between text, notes and margins. The reader's desk is worked out first,
 * from a dragged share, from the width the text may grow to, or from the fixed measure when
 * neither applies. `share` runs that same constructor backwards by bisection, and the detail desk
 * takes its measure and sheet width from a finished reader desk.
 */
#include "reading/ReadingDesk.h"

#include <algorithm>
#include <cmath>

#include "platform/Geometry.h"

namespace nivlet {

namespace {

double notesClamped(double width) {
    return std::clamp(width, ReadingDesk::notesNarrowest, ReadingDesk::notesWidest);
}

}  // namespace

ReadingDesk::ReadingDesk(double window, double left, double measure, std::optional<double> widest,
                         std::optional<double> share, bool lightsDown) {
    const double available = window - left - (gutter + lead + trail);
    const double sides = 2 * (lightsDown ? sideTight : sideRoomy);
    const double room = available - sides;
    const double widestMeasure = widest && *widest > measure ? *widest : measure;
    const bool fitsBeside = room > measure + notesNarrowest;

    if (share && fitsBeside) {
        // The notes get only what the measure leaves. With a window of 1200, no left pane, a
        // measure of 600, no `widest` and a share of 0.5, the room is 1040 and 520 is wanted, but
        // the notes end at 440.
        const double wanted = notesClamped(std::clamp(*share, sharesLeast, sharesMost) * room);
        this->measure = std::floor(std::min(widestMeasure, std::max(measure, room - wanted)));
        notes = std::floor(std::min(room - this->measure, wanted));
    } else if (!share && widestMeasure > measure && fitsBeside) {
        const double wanted = notesClamped(notesShare * room);
        this->measure = std::floor(std::min(widestMeasure, std::max(measure, room - wanted)));
        notes = std::floor(std::min(this->measure, notesClamped(room - this->measure)));
    } else {
        // The measure stays; in a narrow window the notes column takes at most what the
        // narrowest sheet leaves.
        this->measure = measure;
        const double free = available - sheetNarrowest;
        notes = free <= 0 ? 0 : std::floor(std::min(free, notesClamped(std::min(measure, room - measure))));
    }
    spare = lightsDown
                ? std::max(0.0, std::floor((available - notes - (this->measure + 2 * sideRoomy)) * 0.5))
                : 0;
}

bool ReadingDesk::holds(double column, double window, double measure) {
    return window - column - gutter - lead - trail - 2 * sideTight >= measure + notesNarrowest;
}

double ReadingDesk::share(double landingAt, double window, double left, double measure,
                          std::optional<double> widest, bool lightsDown) {
    double low = sharesLeast;
    double high = sharesMost;
    // Each step halves the interval from 0.2 to 0.7, far past the three decimals kept. An edge
    // that no share can reach drives the result to one of the two limits.
    for (int step = 0; step < 24; ++step) {
        const double middle = (low + high) / 2;
        const ReadingDesk desk(window, left, measure, widest, middle, lightsDown);
        if (desk.edge(window) > landingAt) low = middle;  // a wider notes column moves the edge left
        else high = middle;
    }
    return roundedHalfAway((low + high) / 2 * 1000) / 1000;
}

DetailDesk::DetailDesk(double window, double left, const ReadingDesk& reader, double readerLeft, bool lightsDown) {
    const double spare = lightsDown ? reader.spare : 0;
    // `column()` already includes one spare margin, so taking `spare` off again accounts for the
    // one on the left.
    const double sheetWidth = window - readerLeft - spare - ReadingDesk::gutter - reader.column();
    const double besideWidth = window - left - sheetWidth - lead - trail;
    if (besideWidth >= besideNarrowest) {
        sheet = sheetWidth;
        measure = reader.measure;
        beside = besideWidth;
    } else {
        sheet = window - left - ReadingDesk::gutter;
        measure = reader.measure;
        beside = 0;
    }
}

}  // namespace nivlet
