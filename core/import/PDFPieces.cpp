#include <algorithm>
#include <cmath>
#include <limits>
#include <unicode/utf16.h>

#include "import/PDFPageReader.h"
#include "platform/Text.h"

namespace nivlet::PDFPageReader {

namespace {

bool isLineBreak(UChar32 c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

UChar32 lastScalar(const std::u16string& text) {
    if (text.empty()) return -1;
    UChar32 c;
    std::int32_t i = std::int32_t(text.size());
    U16_PREV(text.data(), 0, i, c);
    return c;
}

UChar32 firstScalar(const std::u16string& text) {
    if (text.empty()) return -1;
    UChar32 c;
    std::int32_t i = 0;
    U16_NEXT(text.data(), i, std::int32_t(text.size()), c);
    return c;
}

std::string utf8(const char16_t* units, std::size_t length) {
    return Text::toUTF8(icu::UnicodeString(false, units, std::int32_t(length)));
}

std::string_view trimmedSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool blank(const std::string& text) {
    icu::UnicodeString u = Text::toUTF16(text);
    for (std::int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        if (!Text::isWhitespaceOrNewline(c)) return false;
        i += U16_LENGTH(c);
    }
    return true;
}

// The codes of a show that lie on a line: all of them when the show starts on it, else the share
// of its advance that runs inside the line's frame (at least one).
int countInside(const PlacedShow& s, const PDFRect& frame) {
    if (s.start.x >= frame.minX() - 2) return s.count;
    const double width = s.end.x - s.start.x;
    const double inside = std::min(s.end.x, frame.maxX()) - frame.minX();
    if (!(width > 0) || !(inside > 0)) return 1;
    return std::max(1, int(std::lround(s.count * std::min(1.0, inside / width))));
}

// Where a show's text stands in a line's text, sought from the cursor on; a short text far ahead
// of the cursor is more likely another occurrence than this show.
std::optional<std::pair<std::size_t, std::size_t>> literalMatch(std::string_view t, const std::u16string& text,
                                                                 std::size_t cursor) {
    std::u16string needle(t.begin(), t.end());  // printable ASCII: one unit per byte
    std::size_t at = text.find(needle, cursor);
    if (at == std::u16string::npos || (at > cursor + 24 && t.size() < 6)) return std::nullopt;
    return std::pair{at, at + needle.size()};
}

// The part of a split show's text that is this line: the line's text at the cursor agrees with the
// show's text from one of its word starts up to the end of either. A line cut from the left of a
// show matches from the show's first word, one cut from its right from a later word.
std::optional<std::pair<std::size_t, std::size_t>> splitMatch(std::string_view t, const std::u16string& text,
                                                              std::size_t cursor) {
    constexpr int maxWordStarts = 64;  // a show's text is outside input; its words are tried a bounded number of times
    std::size_t from = cursor;
    while (from < text.size() && (text[from] == u' ' || text[from] == u'\t')) ++from;
    if (from >= text.size()) return std::nullopt;
    int tried = 0;
    for (std::size_t k = 0; k < t.size() && tried < maxWordStarts; ++k) {
        if (t[k] == ' ' || (k > 0 && t[k - 1] != ' ')) continue;
        ++tried;
        std::size_t m = 0;
        while (k + m < t.size() && from + m < text.size() && text[from + m] == char16_t(std::uint8_t(t[k + m]))) ++m;
        if (m > 0 && (k + m == t.size() || from + m == text.size())) return std::pair{from, from + m};
    }
    return std::nullopt;
}

}  // namespace

PlacedShows::PlacedShows(std::vector<PlacedShow> shows) : shows_(std::move(shows)) {
    byHeight_.reserve(shows_.size());
    for (std::size_t i = 0; i < shows_.size(); ++i) byHeight_.emplace_back(shows_[i].start.y, i);
    std::sort(byHeight_.begin(), byHeight_.end());
}

std::vector<const PlacedShow*> PlacedShows::inBand(double minX, double maxX, double minY, double maxY) const {
    auto from = std::lower_bound(byHeight_.begin(), byHeight_.end(), std::make_pair(minY, std::size_t{0}));
    std::vector<std::size_t> found;
    for (auto it = from; it != byHeight_.end() && it->first <= maxY; ++it) {
        double x = shows_[it->second].start.x;
        if (x >= minX && x <= maxX) found.push_back(it->second);
    }
    std::sort(found.begin(), found.end());
    std::vector<const PlacedShow*> out;
    out.reserve(found.size());
    for (std::size_t i : found) out.push_back(&shows_[i]);
    return out;
}

std::int64_t sizeKey(double size) {
    double tenfold = size * 10;
    if (!std::isfinite(tenfold) || std::abs(tenfold) > 9e18) return 0;
    return std::llround(tenfold);
}

void noteFont(const std::optional<AttributedLine::Font>& font, std::int32_t start, std::int32_t length,
              std::vector<double>& sizes, std::vector<std::optional<FontStyle>>& styles) {
    if (!font) return;
    FontStyle style(font->name);
    std::int32_t end = std::min<std::int32_t>(start + length, std::int32_t(sizes.size()));
    for (std::int32_t i = std::max(0, start); i < end; ++i) {
        sizes[std::size_t(i)] = font->pointSize;
        styles[std::size_t(i)] = style;
    }
}

std::optional<Piece> piece(const AttributedLine& line, const PlacedShows& shows, const PDFRect& frame) {
    std::u16string text = line.text;
    while (!text.empty()) {
        UChar32 c = lastScalar(text);
        if (!isLineBreak(c)) break;
        text.resize(text.size() - std::size_t(U16_LENGTH(c)));
    }
    bool allWhite = true;
    for (std::int32_t i = 0; i < std::int32_t(text.size()) && allWhite;) {
        UChar32 c;
        U16_NEXT(text.data(), i, std::int32_t(text.size()), c);
        allWhite = Text::isWhitespaceOrNewline(c);
    }
    if (allWhite) return std::nullopt;

    std::size_t n = text.size();
    std::vector<double> sizes(n, 0);
    std::vector<std::optional<FontStyle>> styles(n);
    for (const AttributedLine::Span& span : line.spans)
        if (span.start < std::int32_t(n)) noteFont(span.font, span.start, span.length, sizes, styles);

    std::vector<Marks> marks(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& style = styles[i];
        // Helvetica is what a text layer reports for text it has no font for; its style says nothing.
        if (!style || style->name.rfind("Helvetica", 0) == 0) continue;
        if (style->mono) marks[i].insert(Marks::code);
        if (style->italic) marks[i].insert(Marks::emphasis);
        if (style->bold) marks[i].insert(Marks::strong);
    }
    Piece p;
    p.text = std::move(text);
    p.frame = frame;
    p.sizes = std::move(sizes);
    p.marks = std::move(marks);
    applyShows(shows, p);
    return p;
}

void applyShows(const PlacedShows& shows, Piece& p) {
    const PDFRect& f = p.frame;
    // A show that starts left of the line but runs into it was split by the text layer at a wide
    // gap (an aligned listing, a tab stop): its right part is this line and shares its fonts.
    std::vector<const PlacedShow*> band =
        shows.inBand(-std::numeric_limits<double>::infinity(), f.maxX() + 2, f.minY() - 1, f.maxY() + 0.25 * f.height);
    std::erase_if(band, [&](const PlacedShow* s) { return s->start.x < f.minX() - 2 && !(s->end.x > f.minX() + 2); });
    std::stable_sort(band.begin(), band.end(), [](const PlacedShow* a, const PlacedShow* b) { return a->start.x < b->start.x; });
    p.starts = {f.minX()};
    if (band.empty()) return;

    double g = 1.5 * std::max(1.0, dominantSize(p.sizes));
    for (std::size_t i = 1; i < band.size(); ++i) {
        const PlacedShow& a = *band[i - 1];
        const PlacedShow& b = *band[i];
        if (b.start.x - a.end.x > g && b.start.x > f.minX() + g) {
            p.starts.push_back(b.start.x);
            p.gaps.emplace_back(a.end.x, b.start.x);
        }
    }

    // Text drawn invisibly (the recognised layer over a scan) says nothing about how the text
    // looks: its font is a placeholder, often flagged fixed-pitch. It votes on no style.
    const bool anyVisible = std::any_of(band.begin(), band.end(), [](const PlacedShow* s) { return !s->invisible; });
    if (!anyVisible) {
        for (const PlacedShow* s : band) p.invisible += s->count;
        return;
    }
    p.marks.assign(p.text.size(), Marks());
    std::size_t cursor = 0;
    std::map<std::int64_t, int> baselines;  // codes by the height of their baseline, in half points
    for (const PlacedShow* s : band) {
        if (s->invisible) {
            p.invisible += s->count;
            continue;
        }
        const int count = countInside(*s, f);
        if (std::isfinite(s->start.y) && std::abs(s->start.y) < 1e9) baselines[std::llround(2 * s->start.y)] += count;
        p.styled += count;
        if (s->font->mono) p.mono += count;
        if (s->font->bold) p.bold += count;
        if (s->font->italic) p.italic += count;
        p.families[s->font->family] += count;
        if (!s->text) continue;
        std::string_view t = trimmedSpacesAndTabs(*s->text);
        if (t.empty() || cursor >= p.text.size()) continue;
        std::optional<std::pair<std::size_t, std::size_t>> found = literalMatch(t, p.text, cursor);
        if (!found && (s->start.x < f.minX() - 2 || s->end.x > f.maxX() + 2)) found = splitMatch(t, p.text, cursor);
        if (!found) continue;
        Marks m;
        if (s->font->italic) m.insert(Marks::emphasis);
        if (s->font->bold) m.insert(Marks::strong);
        if (s->font->mono) m.insert(Marks::code);
        std::fill(p.marks.begin() + std::ptrdiff_t(found->first), p.marks.begin() + std::ptrdiff_t(found->second), m);
        cursor = found->second;
    }
    int most = 0;
    for (const auto& [key, count] : baselines)
        if (count > most) most = count, p.baseline = double(key) / 2;
}

void confirmGaps(Piece& p, TextProbe& probe) {
    if (p.gaps.empty()) return;
    const PDFRect& f = p.frame;
    double top = f.minY() + 0.3 * f.height;
    double height = f.height - 0.6 * f.height;
    p.starts = {f.minX()};
    for (const auto& [lower, upper] : p.gaps) {
        PDFRect rect{lower + 1, top, std::max(1.0, upper - lower - 2), height};
        std::optional<std::string> inside = probe.textIn(rect);
        // A spent probe budget confirms nothing: a gap that was not looked at is no cell boundary.
        if (inside && blank(*inside)) p.starts.push_back(upper);
    }
    p.gaps.clear();
}

double dominantSize(const std::vector<double>& sizes) {
    std::map<std::int64_t, int> counts;
    for (double s : sizes)
        if (s > 0) ++counts[sizeKey(s)];
    std::int64_t best = 0;
    int bestCount = 0;
    for (const auto& [key, count] : counts)  // ascending keys: on equal counts the larger wins
        if (count >= bestCount) best = key, bestCount = count;
    return bestCount == 0 ? 0 : double(best) / 10;
}

std::vector<PDFRun> runs(const std::u16string& text, const std::vector<double>& sizes, const std::vector<Marks>& marks) {
    std::vector<PDFRun> out;
    std::size_t n = std::min({text.size(), sizes.size(), marks.size()});
    std::size_t s = 0;
    auto close = [&](std::size_t end) {
        out.push_back({utf8(text.data() + s, end - s), double(sizeKey(sizes[s])) / 10, marks[s]});
    };
    for (std::size_t i = 1; i < n; ++i) {
        if (sizeKey(sizes[i]) != sizeKey(sizes[s]) || marks[i] != marks[s]) {
            close(i);
            s = i;
        }
    }
    if (n > 0) close(n);
    return out;
}

PDFRect textFrame(const Piece& p) {
    const double size = dominantSize(p.sizes);
    if (!p.baseline || !(size > 0) || p.frame.height <= 1.5 * size) return p.frame;
    const double top = std::max(p.frame.minY(), *p.baseline - 0.8 * size);
    const double bottom = std::min(p.frame.maxY(), *p.baseline + 0.3 * size);
    return bottom > top ? PDFRect{p.frame.x, top, p.frame.width, bottom - top} : p.frame;
}

PDFLine line(const std::vector<Piece>& pieces) {
    std::u16string text;
    std::vector<double> sizes;
    std::vector<Marks> marks;
    PDFRect frame = PDFRect::null();
    int mono = 0, bold = 0, italic = 0, styled = 0;
    std::map<std::string, int> families;
    PDFLine out;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        if (k > 0) {
            double dominant = dominantSize(p.sizes);
            double gap = p.frame.minX() - frame.maxX();
            // Pieces of two text lines put into one row (beside a drop capital, in the cells of a
            // reference card) are two words apart however near they stand.
            const PDFRect& before = pieces[k - 1].frame;
            const double shared = std::min(p.frame.maxY(), before.maxY()) - std::max(p.frame.minY(), before.minY());
            const bool otherLine = shared < 0.5 * std::min(p.frame.height, before.height);
            if ((gap > 0.15 * dominant || otherLine) && !Text::isWhitespaceOrNewline(lastScalar(text)) &&
                !Text::isWhitespaceOrNewline(firstScalar(p.text))) {
                text.push_back(u' ');
                sizes.push_back(sizes.empty() ? dominant : sizes.back());
                marks.push_back(Marks());
            }
        }
        text += p.text;
        sizes.insert(sizes.end(), p.sizes.begin(), p.sizes.end());
        marks.insert(marks.end(), p.marks.begin(), p.marks.end());
        frame = frame.unionWith(textFrame(p));
        mono += p.mono, bold += p.bold, italic += p.italic, styled += p.styled;
        for (const auto& [family, count] : p.families) families[family] += count;
        std::vector<double> starts = p.starts.empty() ? std::vector<double>{p.frame.minX()} : p.starts;
        out.starts.insert(out.starts.end(), starts.begin() + (k == 0 ? 0 : 1), starts.end());
    }
    out.runs = runs(text, sizes, marks);
    out.frame = frame;
    out.size = dominantSize(sizes);
    if (styled >= 1) {
        out.mono = double(mono) / styled;
        out.bold = double(bold) / styled;
        out.italic = double(italic) / styled;
    }
    int best = 0;
    for (const auto& [family, count] : families)
        if (count > best) best = count, out.family = family;
    return out;
}

}  // namespace nivlet::PDFPageReader
