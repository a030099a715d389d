// Setting attributed text into lines: HarfBuzz shapes each paragraph once, ICU gives the line
// break opportunities, lines are filled greedily, a word wider than the column is cut at grapheme
// boundaries, and right-to-left runs are put in visual order by ICU's bidi algorithm.

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "typeset/Engine.h"

namespace nivlet {

namespace {

// Widths within this of the column still fit: sums of advances are not exact.
constexpr double slack = 1e-6;

bool hangs(char16_t c) {
    return c == u' ' || c == u'\t' || c == AttributedText::paragraphEnd || c == AttributedText::lineSeparator ||
           c == u'\r' || c == u'\u3000';
}

struct BidiFree {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// One item: units of a paragraph set in one font at one bidi level.
struct Item {
    std::int32_t start = 0;
    std::int32_t end = 0;
    const Font* font = nullptr;
    UBiDiLevel level = 0;
    bool goesOn = false;  // it starts with the marks of a cluster cut at the limit
};

struct ShapedGlyph {
    std::uint32_t glyph = 0;
    std::int32_t cluster = 0;  // the unit it was shaped from
    double advance = 0;
    double dx = 0;
    double dy = 0;
    const Font* font = nullptr;
    bool rightToLeft = false;
};

// Characters set on the one before them: combining marks, the zero-width joiner and the
// presentation selectors.
bool setOnPrevious(UChar32 c) {
    const auto category = u_charType(c);
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK ||
           c == 0x200D || c == 0xFE0F || c == 0xFE0E;
}

// The most marks shaped with the character they are set on (Unicode's stream-safe bound): a
// text never needs more, and a pasted run of thousands is shaped in pieces.
constexpr int maxMarksTogether = 30;

// Shown as an emoji: a character that is one by default unless text presentation (U+FE0E) is asked
// for, or a text symbol such as U+2764 followed by the emoji presentation selector (U+FE0F).
bool shownAsEmoji(UChar32 c, UChar32 following) {
    if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) return following != 0xFE0E;
    return following == 0xFE0F && u_hasBinaryProperty(c, UCHAR_EMOJI);
}

}  // namespace

struct Engine::Setter {
    hb_buffer_t* buffer = hb_buffer_create();
    std::unique_ptr<icu::BreakIterator> lineBreaks;
    std::unique_ptr<icu::BreakIterator> graphemes;
    std::unique_ptr<UBiDi, BidiFree> bidi{ubidi_open()};

    // Per paragraph, indexed by unit from the paragraph's start.
    std::vector<double> advance;
    std::vector<const Font*> fontOf;
    std::vector<ShapedGlyph> glyphs;  // in logical order of items, visual order inside an item
    std::vector<std::size_t> order;   // glyph indexes sorted by cluster

    Setter() {
        UErrorCode status = U_ZERO_ERROR;
        lineBreaks.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        status = U_ZERO_ERROR;
        graphemes.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }
    ~Setter() { hb_buffer_destroy(buffer); }

    void set(const AttributedText& text, double width, FontBook& fonts, Lines& out);

private:
    std::vector<Item> items(const AttributedText& text, std::int32_t ps, std::int32_t pe, FontBook& fonts,
                            const UBiDiLevel* levels);
    void shape(const AttributedText& text, std::int32_t ps, std::int32_t pe, const std::vector<Item>& items);
    std::vector<std::int32_t> breaks(const AttributedText& text, std::int32_t ps, std::int32_t pe, double width);
    void line(const AttributedText& text, std::int32_t ps, std::int32_t ls, std::int32_t le, double width,
              const ParagraphStyle& style, bool mixed, double& top, Lines& out);
};

Engine::Engine(LayoutStyle style, const FontCatalog& catalog)
    : style_(std::move(style)), fonts_(catalog), setter_(std::make_unique<Setter>()) {}

Engine::~Engine() = default;

Engine::Lines Engine::lines(const AttributedText& text, double width) {
    Lines out;
    setter_->set(text, width, fonts_, out);
    for (const TextLine& line : out.lines) out.height = std::max(out.height, line.rect.maxY());
    return out;
}

void Engine::Setter::set(const AttributedText& text, double width, FontBook& fonts, Lines& out) {
    const std::u16string& units = text.text();
    double top = 0;
    for (std::int32_t ps = 0; ps < text.length();) {
        std::int32_t pe = ps;
        while (pe < text.length() && units[static_cast<std::size_t>(pe)] != AttributedText::paragraphEnd) ++pe;
        if (pe < text.length()) ++pe;  // the line feed belongs to its paragraph
        const ParagraphStyle style = text.paragraphAt(ps);

        UErrorCode status = U_ZERO_ERROR;
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data() + ps), pe - ps, UBIDI_DEFAULT_LTR,
                      nullptr, &status);
        const bool mixed = U_SUCCESS(status) && ubidi_getDirection(bidi.get()) != UBIDI_LTR;
        const UBiDiLevel* levels = mixed ? ubidi_getLevels(bidi.get(), &status) : nullptr;

        shape(text, ps, pe, items(text, ps, pe, fonts, U_SUCCESS(status) ? levels : nullptr));
        std::int32_t ls = ps;
        for (std::int32_t le : breaks(text, ps, pe, width)) {
            line(text, ps, ls, le, width, style, mixed && U_SUCCESS(status), top, out);
            ls = le;
        }
        ps = pe;
    }
}

// Items of one font and bidi level. A cluster (a character with the marks and joiners set on it)
// the run's font does not draw takes the first font of the catalog that draws all of it, else
// its character takes a font that has it and the marks follow; an emoji takes the emoji face. A
// cluster holds at most `maxMarksTogether` marks: the marks after those start a cluster of their
// own, in an item of its own, so that the shaper is never handed an unbounded cluster (its work
// grows with the square of a cluster's marks).
std::vector<Item> Engine::Setter::items(const AttributedText& text, std::int32_t ps, std::int32_t pe, FontBook& fonts,
                                        const UBiDiLevel* levels) {
    const std::u16string& units = text.text();
    fontOf.assign(static_cast<std::size_t>(pe - ps), nullptr);
    std::vector<Item> found;
    std::u32string cluster;
    const Font* previous = nullptr;
    const Font* previousPrimary = nullptr;  // the run's font where `previous` was chosen
    bool startsItem = false;  // the cluster goes on the marks of a cluster cut at the limit
    for (std::int32_t i = ps; i < pe;) {
        cluster.clear();
        std::int32_t end = i;
        int marks = 0;
        bool cut = false;
        while (end < pe) {
            std::int32_t after = end;
            UChar32 c = 0;
            U16_NEXT(units.data(), after, pe, c);
            if (end > i) {
                if (!setOnPrevious(c)) break;
                if (++marks > maxMarksTogether) {
                    cut = true;
                    break;
                }
            }
            cluster += static_cast<char32_t>(c);
            end = after;
        }
        const UChar32 c = static_cast<UChar32>(cluster.front());
        UChar32 following = cluster.size() > 1 ? static_cast<UChar32>(cluster[1]) : 0;
        if (cluster.size() == 1 && end < pe) U16_GET(units.data(), end, end, pe, following);
        const Font* primary = text.styleAt(i).font.get();
        const Font* font = primary;
        if (setOnPrevious(c) && previous != nullptr && FontBook::draws(*previous, cluster)) {
            font = previous;  // marks going on after a cut, or with nothing before them
        } else if (font != nullptr && !u_isISOControl(c) && c != AttributedText::lineSeparator) {
            const bool asEmoji = shownAsEmoji(c, following);
            if (asEmoji || !FontBook::draws(*font, cluster)) {
                if (!asEmoji && previousPrimary == primary && previous != nullptr && previous != primary &&
                    FontBook::draws(*previous, cluster)) {
                    font = previous;  // a script's clusters stay in one face, so they shape together
                } else if (const Font* other = fonts.fallback(*primary, cluster, asEmoji)) {
                    font = other;
                } else if (!font->hasGlyph(c)) {
                    if (const Font* base = fonts.fallback(*primary, std::u32string(1, cluster.front()), asEmoji)) font = base;
                }
            }
        }
        const UBiDiLevel level = levels != nullptr ? levels[i - ps] : 0;
        for (std::int32_t k = i; k < end; ++k) fontOf[static_cast<std::size_t>(k - ps)] = font;
        if (!startsItem && !found.empty() && found.back().font == font && found.back().level == level) {
            found.back().end = end;
        } else {
            found.push_back(Item{i, end, font, level, startsItem});
        }
        startsItem = cut;
        previous = font;
        previousPrimary = primary;
        i = end;
    }
    return found;
}

// Shapes every item and spreads each cluster's advance over the grapheme starts inside it, so
// that a caret can stand between the letters of a ligature; each character's kern follows it.
void Engine::Setter::shape(const AttributedText& text, std::int32_t ps, std::int32_t pe, const std::vector<Item>& items) {
    const std::u16string& units = text.text();
    const auto count = static_cast<std::size_t>(pe - ps);
    advance.assign(count, 0);
    glyphs.clear();
    icu::UnicodeString alias(false, units.data() + ps, pe - ps);
    graphemes->setText(alias);
    for (const Item& item : items) {
        if (item.font == nullptr) continue;
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(units.data() + ps), pe - ps,
                            static_cast<unsigned>(item.start - ps), item.end - item.start);
        hb_buffer_set_direction(buffer, (item.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        // Marks going on after a cut are no broken cluster to be shown with a dotted circle.
        hb_buffer_set_flags(buffer, item.goesOn ? HB_BUFFER_FLAG_DO_NOT_INSERT_DOTTED_CIRCLE : HB_BUFFER_FLAG_DEFAULT);
        hb_buffer_guess_segment_properties(buffer);
        std::vector<hb_feature_t> features;
        for (std::uint32_t tag : item.font->features()) {
            features.push_back(hb_feature_t{tag, 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
        }
        hb_shape(item.font->font(), buffer, features.data(), static_cast<unsigned>(features.size()));
        unsigned n = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &n);
        const double scale = item.font->scale();
        // Each cluster's advance, clusters in logical order (a right-to-left item lists them backwards).
        std::vector<std::pair<std::int32_t, double>> clusters;
        for (unsigned g = 0; g < n; ++g) {
            const auto cluster = static_cast<std::int32_t>(infos[g].cluster);
            if (clusters.empty() || clusters.back().first != cluster) clusters.emplace_back(cluster, 0);
            clusters.back().second += positions[g].x_advance * scale;
            glyphs.push_back(ShapedGlyph{infos[g].codepoint, ps + cluster, positions[g].x_advance * scale,
                                         positions[g].x_offset * scale, positions[g].y_offset * scale, item.font,
                                         (item.level & 1) != 0});
        }
        if (item.level & 1) std::reverse(clusters.begin(), clusters.end());
        for (std::size_t c = 0; c < clusters.size(); ++c) {
            const std::int32_t from = clusters[c].first;
            const std::int32_t to = c + 1 == clusters.size() ? item.end - ps : clusters[c + 1].first;
            std::vector<std::int32_t> starts;
            for (std::int32_t k = ps + from; k < ps + to; ++k) {
                if (k == ps + from || (!U16_IS_TRAIL(units[static_cast<std::size_t>(k)]) && graphemes->isBoundary(k - ps))) {
                    starts.push_back(k - ps);
                }
            }
            for (std::int32_t k : starts) {
                advance[static_cast<std::size_t>(k)] += clusters[c].second / static_cast<double>(starts.size());
            }
        }
    }
    // Glyphs by the unit they come from (a stable sort keeps a cluster's glyphs in visual order),
    // so that each line finds its own glyphs without walking the paragraph's.
    order.resize(glyphs.size());
    for (std::size_t g = 0; g < glyphs.size(); ++g) order[g] = g;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return glyphs[a].cluster < glyphs[b].cluster; });
    for (std::int32_t i = ps; i < pe; ++i) {
        const char16_t u = units[static_cast<std::size_t>(i)];
        if (u == AttributedText::paragraphEnd || u == AttributedText::lineSeparator) {
            advance[static_cast<std::size_t>(i - ps)] = 0;
        } else if (!U16_IS_TRAIL(u)) {
            advance[static_cast<std::size_t>(i - ps)] += text.styleAt(i).kern;
        }
    }
}

// Line ends of one paragraph: greedy filling at ICU's line break opportunities, trailing white
// space hanging past the column, a forced break after U+2028, and a piece wider than the column
// cut at the last grapheme boundary that fits (at least one grapheme per line).
std::vector<std::int32_t> Engine::Setter::breaks(const AttributedText& text, std::int32_t ps, std::int32_t pe,
                                                 double width) {
    const std::u16string& units = text.text();
    auto adv = [&](std::int32_t i) { return advance[static_cast<std::size_t>(i - ps)]; };
    std::vector<std::int32_t> ends;
    icu::UnicodeString alias(false, units.data() + ps, pe - ps);
    lineBreaks->setText(alias);
    graphemes->setText(alias);
    std::int32_t lineStart = ps;
    double used = 0;  // advance of the line so far, its inner white space included
    for (std::int32_t s = ps, e = ps + lineBreaks->following(0); s < pe; s = e, e = ps + lineBreaks->next()) {
        if (e <= s || e > pe) e = pe;
        const bool hard = e < pe && lineBreaks->getRuleStatus() >= UBRK_LINE_HARD;
        std::int32_t visibleEnd = e;
        while (visibleEnd > s && hangs(units[static_cast<std::size_t>(visibleEnd - 1)])) --visibleEnd;
        double visible = 0;
        double whole = 0;
        for (std::int32_t i = s; i < e; ++i) (i < visibleEnd ? visible : whole) += adv(i);
        whole += visible;
        if (lineStart < s && used + visible > width + slack) {
            ends.push_back(s);
            lineStart = s;
            used = 0;
        }
        if (lineStart == s && visible > width + slack) {
            // Cut the piece at grapheme boundaries: as many as fit, at least one per line.
            double run = 0;
            std::int32_t cut = s;
            for (std::int32_t g = s; g < visibleEnd;) {
                std::int32_t next = ps + graphemes->following(g - ps);
                if (next <= g || next > visibleEnd) next = visibleEnd;
                double w = 0;
                for (std::int32_t i = g; i < next; ++i) w += adv(i);
                if (g > cut && run + w > width + slack) {
                    ends.push_back(g);
                    cut = g;
                    run = 0;
                }
                run += w;
                g = next;
            }
            lineStart = cut;
            used = run + (whole - visible);
        } else {
            used += whole;
        }
        if (hard) {
            ends.push_back(e);
            lineStart = e;
            used = 0;
        }
        if (e >= pe) break;
    }
    if (ends.empty() || ends.back() < pe) ends.push_back(pe);
    return ends;
}

void Engine::Setter::line(const AttributedText& text, std::int32_t ps, std::int32_t ls, std::int32_t le, double width,
                          const ParagraphStyle& style, bool mixed, double& top, Lines& out) {
    const std::u16string& units = text.text();
    auto adv = [&](std::int32_t i) { return advance[static_cast<std::size_t>(i - ps)]; };
    std::int32_t visibleEnd = le;
    while (visibleEnd > ls && hangs(units[static_cast<std::size_t>(visibleEnd - 1)])) --visibleEnd;

    // Metrics of the fonts on the line (the font of its break alone when it holds nothing else).
    double descent = 0;
    double natural = 0;
    for (std::int32_t i = ls; i < le; ++i) {
        const Font* font = fontOf[static_cast<std::size_t>(i - ps)];
        if (font == nullptr) continue;
        descent = std::max(descent, -font->descender());
        natural = std::max(natural, std::ceil(font->ascender() - font->descender() + font->leading()));
    }
    const double height = style.lineHeight.value_or(natural);

    TextLine line;
    line.range = Text::Range{ls, le - ls};
    line.carets.assign(static_cast<std::size_t>(le - ls + 1), 0);
    double visible = 0;
    for (std::int32_t i = ls; i < visibleEnd; ++i) visible += adv(i);
    double shift = 0;
    if (std::isfinite(width)) {
        if (style.alignment == BoxText::Alignment::center) shift = std::max(0.0, (width - visible) / 2);
        if (style.alignment == BoxText::Alignment::trailing) shift = std::max(0.0, width - visible);
    }

    // Caret x before each unit: in logical order for a left-to-right line, else run by run in
    // visual order, a right-to-left run counting from its right edge.
    auto caret = [&](std::int32_t i) -> double& { return line.carets[static_cast<std::size_t>(i - ls)]; };
    if (!mixed) {
        double x = shift;
        for (std::int32_t i = ls; i <= le; ++i) {
            caret(i) = x;
            if (i < le) x += adv(i);
        }
    } else {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UBiDi, BidiFree> lineBidi(ubidi_openSized(le - ls, 0, &status));
        ubidi_setLine(bidi.get(), ls - ps, le - ps, lineBidi.get(), &status);
        const std::int32_t runs = U_SUCCESS(status) ? ubidi_countRuns(lineBidi.get(), &status) : 0;
        double x = shift;
        for (std::int32_t r = 0; r < runs; ++r) {
            std::int32_t start = 0;
            std::int32_t length = 0;
            const UBiDiDirection direction = ubidi_getVisualRun(lineBidi.get(), r, &start, &length);
            double runWidth = 0;
            for (std::int32_t i = ls + start; i < ls + start + length; ++i) runWidth += adv(i);
            double along = 0;
            for (std::int32_t i = ls + start; i <= ls + start + length; ++i) {
                const double at = direction == UBIDI_RTL ? x + runWidth - along : x + along;
                if (i < ls + start + length || i == le) caret(i) = at;
                if (i < ls + start + length) along += adv(i);
            }
            x += runWidth;
        }
    }

    line.rect = Rect(shift, top, visible, height);
    // Whatever room a fixed height gives beyond the fonts' own goes above the text: the baseline
    // sits the deepest descender above the line's bottom.
    line.baseline = top + height - descent;

    // Glyphs go where their cluster's caret puts them: a left-to-right cluster starts at the caret
    // before its first unit, a right-to-left one ends there; glyphs of one cluster follow each other.
    auto first = std::lower_bound(order.begin(), order.end(), ls,
                                  [this](std::size_t g, std::int32_t unit) { return glyphs[g].cluster < unit; });
    auto last = std::lower_bound(first, order.end(), visibleEnd,
                                 [this](std::size_t g, std::int32_t unit) { return glyphs[g].cluster < unit; });
    for (auto g = first; g != last;) {
        const std::int32_t cluster = glyphs[*g].cluster;
        auto end = g;
        double width = 0;
        for (; end != last && glyphs[*end].cluster == cluster; ++end) width += glyphs[*end].advance;
        double pen = glyphs[*g].rightToLeft ? caret(cluster) - width : caret(cluster);
        const double raise = text.styleAt(cluster).baselineOffset;
        for (; g != end; ++g) {
            const ShapedGlyph& shaped = glyphs[*g];
            line.glyphs.push_back(PlacedGlyph{shaped.font, shaped.glyph, pen + shaped.dx, line.baseline - shaped.dy - raise});
            pen += shaped.advance;
        }
    }
    top += height;
    out.lines.push_back(std::move(line));
}

}  // namespace nivlet
