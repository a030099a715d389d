#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include <unicode/umachine.h>

#include "platform/FontCatalog.h"
#include "platform/FontFace.h"
#include "reading/LayoutStyle.h"

namespace nivlet {

// Turns the faces of a layout style into fonts. A name beginning ".system-" asks for the system
// face with words inside the name for its design ("serif", "mono"), figures ("tabular"), weight
// ("bold") and slant ("italic" at the end); any other name is a font's PostScript, full or family
// name, whose weight and optical-size axes are then set from the face. A weight suffix ("@600")
// picks the weight either way; `oldStyle` turns on old-style figures where the font has them.
// One book serves one typesetting call and caches every face it resolves.
class FontBook {
public:
    explicit FontBook(const FontCatalog& catalog = FontCatalog::shared()) : catalog_(catalog) {}

    // The font of the face, resolved once and kept for the book's life.
    const Font& font(const LayoutFace& face) { return *shared(face); }
    std::shared_ptr<const Font> shared(const LayoutFace& face);
    // The font of the face, resolved afresh; never fails (the system face of the size is the
    // last fallback).
    Font resolve(const LayoutFace& face) const;
    // Whether the font draws the cluster (a character and the marks set on it): it has a glyph
    // for each of its characters, or for each of its composed form's (the shaper composes what
    // the font lacks); invisible characters such as joiners and variation selectors need none.
    static bool draws(const Font& font, std::u32string_view cluster);
    // A font like `primary` (same size) that draws the cluster, from the emoji family first for
    // a character to be shown as an emoji; null when no font of the catalog draws it.
    const Font* fallback(const Font& primary, std::u32string_view cluster, bool asEmoji);

    // The OpenType weight (100 … 900) of a system face's weight suffix.
    static double systemWeight(double suffix);

    std::size_t count() const { return fonts_.size(); }

private:
    struct FaceOrder {
        bool operator()(const LayoutFace& a, const LayoutFace& b) const { return a.fields() < b.fields(); }
    };

    Font opened(const FontFile& file, double size, double weight, bool tabular, bool oldStyle,
                bool namedAxes) const;

    const FontCatalog& catalog_;
    std::map<LayoutFace, std::shared_ptr<const Font>, FaceOrder> fonts_;
    std::map<std::tuple<std::string, std::uint32_t, double>, std::unique_ptr<Font>> fallbacks_;
    std::map<std::pair<std::string, std::u32string>, std::optional<FontFile>, std::less<>> covering_;
};

}  // namespace nivlet
