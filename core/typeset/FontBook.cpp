#include "typeset/FontBook.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string_view>

namespace nivlet {

namespace {

constexpr std::string_view systemPrefix = ".system-";
constexpr double regular = 400;
constexpr double bold = 700;

bool holds(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

std::optional<double> axisValue(const FontFace& face, std::uint32_t tag, double wanted) {
    for (const FontFace::Axis& axis : face.axes()) {
        if (axis.tag == tag) return std::clamp(wanted, axis.least, axis.most);
    }
    return std::nullopt;
}

bool hasAxis(const FontFace& face, std::uint32_t tag) {
    return std::any_of(face.axes().begin(), face.axes().end(), [tag](const auto& a) { return a.tag == tag; });
}

// The characters of the cluster that need a glyph of their own (not default-ignorable).
std::u32string visible(std::u32string_view cluster) {
    std::u32string out;
    for (const char32_t c : cluster)
        if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) out += c;
    return out;
}

// The cluster's composed form (NFC); the cluster itself when composing changes nothing.
std::u32string composed(std::u32string_view cluster) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(cluster.data()), static_cast<std::int32_t>(cluster.size()));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc->isNormalized(text, status)) return std::u32string(cluster);
    const icu::UnicodeString normal = nfc->normalize(text, status);
    if (U_FAILURE(status)) return std::u32string(cluster);
    std::u32string out(static_cast<std::size_t>(normal.countChar32()), U'\0');
    normal.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<std::int32_t>(out.size()), status);
    return U_SUCCESS(status) ? out : std::u32string(cluster);
}

}  // namespace

bool FontBook::draws(const Font& font, std::u32string_view cluster) {
    if (cluster.size() == 1) {
        const auto c = static_cast<UChar32>(cluster.front());
        return font.hasGlyph(c) || u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
    }
    if (font.hasGlyphs(visible(cluster))) return true;
    const std::u32string together = composed(cluster);
    return together != cluster && font.hasGlyphs(visible(together));
}

double FontBook::systemWeight(double w) {
    if (w < 250) return 100;
    if (w < 350) return 300;
    if (w < 450) return 400;
    if (w < 550) return 500;
    if (w < 650) return 600;
    if (w < 750) return 700;
    if (w < 850) return 800;
    return 900;
}

std::shared_ptr<const Font> FontBook::shared(const LayoutFace& face) {
    auto found = fonts_.find(face);
    if (found == fonts_.end()) found = fonts_.emplace(face, std::make_shared<const Font>(resolve(face))).first;
    return found->second;
}

// A face of a file at a size: a variable font's weight axis set to the weight and its optical
// size to the point size. Named fonts keep the axes to 200 … 900 and 8 … 60 points; the system
// face only to what its axes allow.
Font FontBook::opened(const FontFile& file, double size, double weight, bool tabular, bool oldStyle,
                      bool namedAxes) const {
    std::shared_ptr<const FontFace> face = FontFace::open(file.path, file.index);
    FontFile used = file;
    if (face == nullptr) {
        used = catalog_.generic("sans-serif", regular, false);
        face = FontFace::open(used.path, used.index);
    }
    std::vector<Font::Variation> variations;
    const double wght = namedAxes ? std::clamp(weight, 200.0, 900.0) : weight;
    const double opsz = namedAxes ? std::clamp(size, 8.0, 60.0) : size;
    if (hasAxis(*face, fontTag("wght"))) {
        variations.push_back({fontTag("wght"), namedAxes ? wght : *axisValue(*face, fontTag("wght"), wght)});
    }
    if (hasAxis(*face, fontTag("opsz"))) {
        variations.push_back({fontTag("opsz"), namedAxes ? opsz : *axisValue(*face, fontTag("opsz"), opsz)});
    }
    std::vector<std::uint32_t> features;
    if (tabular && face->hasFeature(fontTag("tnum"))) features.push_back(fontTag("tnum"));
    if (oldStyle && face->hasFeature(fontTag("onum"))) features.push_back(fontTag("onum"));
    Font font(std::move(face), size, std::move(variations), std::move(features));
    font.describe(used.family, hasAxis(font.face(), fontTag("wght")) ? wght : used.weight, used.italic);
    return font;
}

Font FontBook::resolve(const LayoutFace& face) const {
    const std::string_view base = face.base();
    const std::optional<double> suffix = face.weight();
    if (base.starts_with(systemPrefix)) {
        const double weight = suffix ? systemWeight(*suffix) : holds(base, "bold") ? bold : regular;
        // The monospaced design is applied after the serif one, so it wins when both are named.
        const std::string_view design = holds(base, "mono") ? "monospace" : holds(base, "serif") ? "serif" : "sans-serif";
        const bool italic = base.ends_with("italic");
        Font font = opened(catalog_.generic(design, weight, italic), face.size, weight, holds(base, "tabular"),
                           face.oldStyle, false);
        font.describe(std::string(font.family()), weight, font.italic());
        return font;
    }
    const double weight = suffix.value_or(regular);
    if (std::optional<FontFile> named = catalog_.named(base, weight)) {
        return opened(*named, face.size, weight, false, face.oldStyle, true);
    }
    return opened(catalog_.generic("sans-serif", regular, false), face.size, weight, false, face.oldStyle, true);
}

const Font* FontBook::fallback(const Font& primary, std::u32string_view cluster, bool asEmoji) {
    // An emoji takes the configuration's emoji family first, so it is set in colour rather than in
    // a text face's black-and-white form (DejaVu has the emoticons too).
    const std::string family = asEmoji ? "emoji" : primary.family();
    auto key = std::make_pair(family, std::u32string(cluster));
    auto found = covering_.find(key);
    if (found == covering_.end()) {
        std::optional<FontFile> file = catalog_.covering(visible(cluster), family);
        if (const std::u32string together = composed(cluster); !file && together != cluster)
            file = catalog_.covering(visible(together), family);
        found = covering_.emplace(std::move(key), std::move(file)).first;
    }
    if (!found->second) return nullptr;
    const FontFile& file = *found->second;
    auto fontKey = std::make_tuple(file.path, file.index, primary.size());
    auto font = fallbacks_.find(fontKey);
    if (font == fallbacks_.end()) {
        font = fallbacks_
                   .emplace(fontKey, std::make_unique<Font>(opened(file, primary.size(), primary.weight(), false, false, false)))
                   .first;
    }
    return draws(*font->second, cluster) ? font->second.get() : nullptr;
}

}  // namespace nivlet
