#include "PangoLines.h"

#include <pango/pangoft2.h>

#include <algorithm>

namespace nivlet::bench {

PangoCount pangoLines(const std::vector<std::string>& paragraphs, const std::string& font, double width) {
    static PangoFontMap* map = [] {
        PangoFontMap* made = pango_ft2_font_map_new();
        pango_ft2_font_map_set_resolution(PANGO_FT2_FONT_MAP(made), 72, 72);
        return made;
    }();
    PangoContext* context = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = pango_font_description_from_string(font.c_str());
    pango_layout_set_font_description(layout, description);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    PangoCount count;
    for (const std::string& paragraph : paragraphs) {
        pango_layout_set_text(layout, paragraph.c_str(), static_cast<int>(paragraph.size()));
        count.lines += pango_layout_get_line_count(layout);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        count.widest = std::max(count.widest, static_cast<double>(logical.width) / PANGO_SCALE);
    }
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    return count;
}

}  // namespace nivlet::bench
