#pragma once

// The outside anchor of the line-layout benchmark: Pango (pangoft2) setting the same paragraphs
// in the same font and column, kept in its own file so only it sees Pango's headers.

#include <string>
#include <vector>

namespace nivlet::bench {

struct PangoCount {
    long lines = 0;
    double widest = 0;  // points
};

// Lays out every paragraph at the width (points) in the font ("DejaVu Serif 17"), word wrap,
// 72 dots per inch so that points are pixels. Pango reads fonts through the fontconfig
// configuration in FONTCONFIG_FILE.
PangoCount pangoLines(const std::vector<std::string>& paragraphs, const std::string& font, double width);

}  // namespace nivlet::bench
