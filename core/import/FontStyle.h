#pragma once

#include <string>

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

}  // namespace nivlet
