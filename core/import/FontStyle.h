#pragma once

#include <string>
#include <string_view>

namespace nivlet {

// The style a base-font name tells: its name without a subset prefix, its family, and whether it
// is monospaced, bold or italic.
struct FontStyle {
    std::string name;
    std::string family;
    bool mono = false;
    bool bold = false;
    bool italic = false;

    FontStyle() = default;
    explicit FontStyle(const std::string& fontName);
    bool operator==(const FontStyle&) const = default;
};

// Whether a font name names a monospaced font, as Word documents ("DejaVu Sans Mono") and PDF
// files ("ABCDEF+SourceCodePro-Regular", "cmtt10") write it. Words that also occur inside other
// words count only on their own: "Fira Code" and "LMMono10" are monospaced, "Arial Unicode MS"
// and "MonotypeCorsiva" are not.
bool isMonospaceFontName(std::string_view fontName);

}  // namespace nivlet
