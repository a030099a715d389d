/*
 * Loads font faces for HarfBuzz and sets them up at a size for measuring and shaping.
 * FontFace::open keeps one shared face for each path and index, read by HarfBuzz directly or,
 * failing that, rebuilt from tables FreeType unpacks. A Font holds a reference to its face and
 * owns an hb_font_t scaled to font units, on which the constructor sets the axis values before
 * reading the metrics. hasGlyph looks up single characters, whereas glyphs runs the full shaper
 * with the font's features.
 */
#include "platform/FontFace.h"

#include <hb-ot.h>
#include <hb.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace nivlet {

namespace {

// A WOFF2 file holds compressed tables that HarfBuzz cannot read: FreeType unpacks them, and the
// tables are copied into a face of HarfBuzz's own so that nothing is shared with FreeType later.
hb_face_t* unpackedFace(const std::string& path, std::uint32_t index) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    hb_face_t* built = nullptr;
    FT_Face ft = nullptr;
    if (FT_New_Face(library, path.c_str(), static_cast<FT_Long>(index), &ft) == 0) {
        built = hb_face_builder_create();
        FT_ULong count = 0;
        // With a null tag this call only reports how many tables there are.
        FT_Sfnt_Table_Info(ft, 0, nullptr, &count);
        for (FT_UInt i = 0; i < count; ++i) {
            FT_ULong tag = 0;
            FT_ULong length = 0;
            if (FT_Sfnt_Table_Info(ft, i, &tag, &length) != 0 || length == 0) continue;
            std::string bytes(length, '\0');
            if (FT_Load_Sfnt_Table(ft, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) continue;
            // HarfBuzz must copy the data, since bytes dies at the end of this pass.
            hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(length), HB_MEMORY_MODE_DUPLICATE,
                                             nullptr, nullptr);
            hb_face_builder_add_table(built, static_cast<hb_tag_t>(tag), blob);
            // The builder holds its own reference, so this drops only the local one.
            hb_blob_destroy(blob);
        }
        // The builder's tables are written out as one font file in memory and opened again as an
        // ordinary face. That file holds a single face, hence index 0 whatever index was asked
        // for.
        hb_blob_t* whole = hb_face_reference_blob(built);
        hb_face_destroy(built);
        built = hb_face_create(whole, 0);
        hb_blob_destroy(whole);
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(library);
    return built;
}

hb_face_t* loadFace(const std::string& path, std::uint32_t index) {
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
    if (blob == nullptr) return nullptr;
    hb_face_t* face = nullptr;
    // The count is 0 for data HarfBuzz cannot parse, such as WOFF2, which sends the file on to
    // unpackedFace. An index past the last face goes the same way.
    if (hb_face_count(blob) > index) face = hb_face_create(blob, index);
    // A face made from the blob keeps its own reference to it.
    hb_blob_destroy(blob);
    if (face != nullptr) return face;
    return unpackedFace(path, index);
}

}  // namespace

// Takes over the caller's reference to face, which the destructor gives back.
FontFace::FontFace(std::string path, std::uint32_t index, hb_face_t* face)
    : path_(std::move(path)), index_(index), face_(face), upem_(hb_face_get_upem(face)) {
    const unsigned count = hb_ot_var_get_axis_count(face);
    std::vector<hb_ot_var_axis_info_t> infos(count);
    // got goes in as the room available and comes back as the number written. A face without
    // variations has no axes, and axes_ stays empty.
    unsigned got = count;
    hb_ot_var_get_axis_infos(face, 0, &got, infos.data());
    for (unsigned i = 0; i < got; ++i) {
        axes_.push_back(Axis{infos[i].tag, infos[i].min_value, infos[i].default_value, infos[i].max_value});
    }
}

FontFace::~FontFace() { hb_face_destroy(face_); }

std::shared_ptr<const FontFace> FontFace::open(const std::string& path, std::uint32_t index) {
    static std::mutex lock;
    static std::map<std::pair<std::string, std::uint32_t>, std::shared_ptr<const FontFace>> faces;
    // Held while loading as well, so two threads asking for the same face load it once.
    std::lock_guard guard(lock);
    auto key = std::make_pair(path, index);
    if (auto found = faces.find(key); found != faces.end()) return found->second;
    hb_face_t* face = loadFace(path, index);
    // HarfBuzz hands back an empty face rather than null for bad data, so a glyph count of 0 marks
    // failure. Failures are not remembered: the next call reads the file again.
    if (face == nullptr || hb_face_get_glyph_count(face) == 0) {
        if (face != nullptr) hb_face_destroy(face);
        return nullptr;
    }
    std::shared_ptr<const FontFace> made(new FontFace(path, index, face));
    // The map keeps a reference, so a face stays loaded after its last Font is gone.
    faces.emplace(std::move(key), made);
    return made;
}

bool FontFace::hasFeature(std::uint32_t tag) const {
    for (hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
        const unsigned scripts = hb_ot_layout_table_get_script_tags(face_, table, 0, nullptr, nullptr);
        for (unsigned s = 0; s < scripts; ++s) {
            unsigned index = 0;
            // Features are listed per script and language, so every script is asked, each under
            // its default language.
            if (hb_ot_layout_language_find_feature(face_, table, s, HB_OT_LAYOUT_DEFAULT_LANGUAGE_INDEX, tag,
                                                   &index)) {
                return true;
            }
        }
    }
    return false;
}

Font::Font(std::shared_ptr<const FontFace> face, double size, std::vector<Variation> variations,
           std::vector<std::uint32_t> features)
    : face_(std::move(face)), font_(hb_font_create(face_->face())), size_(size),
      variations_(std::move(variations)), features_(std::move(features)) {
    // Positions in font units; callers scale them to points in doubles.
    const int upem = static_cast<int>(face_->unitsPerEm());
    // With 1000 units per em and size 12, an ascender of 900 units becomes 900 * 12 / 1000 = 10.8
    // points.
    hb_font_set_scale(font_, upem, upem);
    std::vector<hb_variation_t> axes;
    for (const Variation& v : variations_) axes.push_back(hb_variation_t{v.tag, static_cast<float>(v.value)});
    // Must precede the extents, which can change with the axis values.
    if (!axes.empty()) hb_font_set_variations(font_, axes.data(), static_cast<unsigned>(axes.size()));
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font_, &extents);
    ascender_ = extents.ascender * scale();
    descender_ = extents.descender * scale();
    leading_ = extents.line_gap * scale();
}

Font::~Font() {
    if (font_ != nullptr) hb_font_destroy(font_);
}

// Taking font_ out of other leaves one owner to destroy it. A moved-from Font has no face, so it
// may only be destroyed or assigned to.
Font::Font(Font&& other) noexcept
    : face_(std::move(other.face_)), font_(std::exchange(other.font_, nullptr)), size_(other.size_),
      variations_(std::move(other.variations_)), features_(std::move(other.features_)), ascender_(other.ascender_),
      descender_(other.descender_), leading_(other.leading_),
      family_(std::move(other.family_)), weight_(other.weight_), italic_(other.italic_) {}

Font& Font::operator=(Font&& other) noexcept {
    if (this != &other) {
        if (font_ != nullptr) hb_font_destroy(font_);
        face_ = std::move(other.face_);
        font_ = std::exchange(other.font_, nullptr);
        size_ = other.size_;
        variations_ = std::move(other.variations_);
        features_ = std::move(other.features_);
        ascender_ = other.ascender_;
        descender_ = other.descender_;
        leading_ = other.leading_;
        family_ = std::move(other.family_);
        weight_ = other.weight_;
        italic_ = other.italic_;
    }
    return *this;
}

// Looks at the character map alone, without shaping.
bool Font::hasGlyph(UChar32 c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(font_, static_cast<hb_codepoint_t>(c), &glyph);
}

bool Font::hasGlyphs(std::u32string_view text) const {
    // True for an empty text.
    return std::all_of(text.begin(), text.end(), [this](char32_t c) { return hasGlyph(static_cast<UChar32>(c)); });
}

}  // namespace nivlet

namespace nivlet {

std::vector<std::uint32_t> Font::glyphs(const std::u16string& text) const {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(text.data()), static_cast<int>(text.size()),
                        0, static_cast<int>(text.size()));
    // Sets direction, script and language from the text, which hb_shape needs.
    hb_buffer_guess_segment_properties(buffer);
    std::vector<hb_feature_t> on;
    // Value 1 over the global range turns the feature on for the whole text.
    for (std::uint32_t tag : features_) on.push_back(hb_feature_t{tag, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    hb_shape(font_, buffer, on.data(), static_cast<unsigned>(on.size()));
    unsigned count = 0;
    hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<std::uint32_t> glyphs;
    // After shaping, codepoint holds a glyph index, not a character. There may be fewer glyphs
    // than characters, as when "fi" forms a ligature. The array belongs to the buffer, so it is
    // copied before the buffer goes.
    for (unsigned i = 0; i < count; ++i) glyphs.push_back(infos[i].codepoint);
    hb_buffer_destroy(buffer);
    return glyphs;
}

}  // namespace nivlet
