#pragma once

// A reading style set in the pinned fonts of fonts/fonts.conf: Source Serif 4 (variable) for the
// text, the system faces (Inter, EB Garamond, JetBrains Mono) for the rest.

#include "reading/LayoutStyle.h"

namespace nivlet::test {

inline LayoutFace face(const char* name, double size, double tracking = 0) {
    return LayoutFace(name, size, tracking, false);
}

inline LayoutStyle typesetStyle(double bodySize = 17) {
    const LayoutStyle::Table table(20, 20, 6, 16, face(".system-text@600", 12), face(".system-text", 14),
                                   face(".system-text@700", 14), face(".system-italic", 14), face(".system-mono", 13),
                                   140, 16, 8, face(".system-text@600", 15), face("Source Serif 4", 15), 22);
    return LayoutStyle(face("Source Serif 4", bodySize), face("Source Serif 4@700", bodySize), face(".system-italic", bodySize),
                       face(".system-italic-bold@700", bodySize), face(".system-mono", 15),
                       face("Source Serif 4@700", 28), face("Source Serif 4@600", 21), face(".system-text@700", 12),
                       face("Source Serif 4@600", bodySize), face(".system-text", 11), face(".system-text@700", 11),
                       6, 26, 14, 30, 10, 6, 3, 14, 18, table, LayoutStyle::Code(face(".system-mono", 14), 20, 12), 240,
                       0.75);
}

}  // namespace nivlet::test
