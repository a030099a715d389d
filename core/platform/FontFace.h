#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/umachine.h>

// HarfBuzz's objects, named here so that only the files that shape text include its headers.
struct hb_face_t;
struct hb_font_t;

namespace nivlet {

// Four letters as an OpenType tag ('wght', 'opsz', 'tnum').
constexpr std::uint32_t fontTag(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// One face of a font file loaded for shaping: immutable once made and shared by every thread.
// TrueType, OpenType and WOFF2 files (FreeType unpacks the latter).
class FontFace {
public:
    struct Axis {
        std::uint32_t tag = 0;
        double least = 0;
        double normal = 0;
        double most = 0;
    };

    // The face, loaded once per process; null when the file cannot be read as a font.
    static std::shared_ptr<const FontFace> open(const std::string& path, std::uint32_t index);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& path() const { return path_; }
    std::uint32_t index() const { return index_; }
    hb_face_t* face() const { return face_; }
    unsigned unitsPerEm() const { return upem_; }
    const std::vector<Axis>& axes() const { return axes_; }
    // Whether the face's substitution or positioning tables offer the feature.
    bool hasFeature(std::uint32_t tag) const;

private:
    FontFace(std::string path, std::uint32_t index, hb_face_t* face);

    std::string path_;
    std::uint32_t index_ = 0;
    hb_face_t* face_ = nullptr;
    unsigned upem_ = 1000;
    std::vector<Axis> axes_;
};

// A face at a size with its axis values and features: what text is shaped and measured with.
// Metrics in points; `descender` is negative below the baseline. Owned by one thread.
class Font {
public:
    struct Variation {
        std::uint32_t tag = 0;
        double value = 0;
        bool operator==(const Variation&) const = default;
    };

    Font(std::shared_ptr<const FontFace> face, double size, std::vector<Variation> variations,
         std::vector<std::uint32_t> features);
    ~Font();
    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontFace& face() const { return *face_; }
    const std::shared_ptr<const FontFace>& sharedFace() const { return face_; }
    hb_font_t* font() const { return font_; }
    double size() const { return size_; }
    const std::vector<Variation>& variations() const { return variations_; }
    const std::vector<std::uint32_t>& features() const { return features_; }
    // Points per font unit at this size.
    double scale() const { return size_ / face_->unitsPerEm(); }

    // HarfBuzz's horizontal extents: the OS/2 typographic values when the font asks for them
    // (USE_TYPO_METRICS), else the hhea values.
    double ascender() const { return ascender_; }
    double descender() const { return descender_; }
    double leading() const { return leading_; }
    bool hasGlyph(UChar32 c) const;
    // Whether the font has a glyph for every character of the text.
    bool hasGlyphs(std::u32string_view text) const;
    // The glyphs HarfBuzz shapes the text into with this font's features, in order.
    std::vector<std::uint32_t> glyphs(const std::u16string& text) const;

    // What the font was chosen as: its family, OpenType weight and slant.
    const std::string& family() const { return family_; }
    double weight() const { return weight_; }
    bool italic() const { return italic_; }
    void describe(std::string family, double weight, bool italic) {
        family_ = std::move(family);
        weight_ = weight;
        italic_ = italic;
    }

private:
    std::shared_ptr<const FontFace> face_;
    hb_font_t* font_ = nullptr;
    double size_ = 0;
    std::vector<Variation> variations_;
    std::vector<std::uint32_t> features_;
    double ascender_ = 0;
    double descender_ = 0;
    double leading_ = 0;
    std::string family_;
    double weight_ = 400;
    bool italic_ = false;
};

}  // namespace nivlet
