/*
 * Runs through a page's drawing operators and records the text shown, the places of images and the
 * straight lines that may rule a table. Each operator is looked up in a table of methods that keep
 * the matrices, the text state and the current path; showing text, painting a path and drawing an
 * object turn that state into results. A form is scanned by the same methods, with its own
 * resources on top of the page's and the state put back afterwards. scan() itself clears only the
 * resources and the page's font names, so fonts, results and the operator count carry over. Limits
 * on every list bound the work a single file can cause.
 */
#include "import/PDFContentScanner.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nivlet {

namespace {

using Operands = std::vector<PdfOperand>;

// The last n operands as numbers, in operand order; nothing when one is missing or no number.
std::optional<std::vector<double>> operandNumbers(const Operands& operands, std::size_t n) {
    // Counting from the end lets surplus operands in front do no harm: with 9 1 2 and n = 2 the
    // result is 1 2. One operand of another kind voids the whole set, and the callers then leave
    // their state as it was.
    if (operands.size() < n) return std::nullopt;
    std::vector<double> out;
    out.reserve(n);
    for (std::size_t i = operands.size() - n; i < operands.size(); ++i) {
        if (operands[i].kind != PdfOperand::Kind::number) return std::nullopt;
        out.push_back(operands[i].number);
    }
    return out;
}

// The operand must be of the wanted kind at exactly that place; no search is made further back.
// The pointer goes into the caller's list and must not outlive it.
const PdfOperand* last(const Operands& operands, PdfOperand::Kind kind, std::size_t fromEnd = 0) {
    if (operands.size() <= fromEnd) return nullptr;
    const PdfOperand& o = operands[operands.size() - 1 - fromEnd];
    return o.kind == kind ? &o : nullptr;
}

// Fractions are cut off, so 65.9 gives 65. Holding the value to 32 bits leaves the 64-bit sums
// made from it, such as first code plus index, no way to overflow.
std::optional<std::int64_t> integerOf(const PdfObject& object) {
    std::optional<double> n = object.number();
    if (!n || *n < double(std::numeric_limits<std::int32_t>::min()) || *n > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int64_t(*n);
}

// Codes a font can show: two bytes at most.
constexpr std::int64_t maxCode = 0xFFFF;
// Width entries written while reading one "W" array, however its ranges repeat.
constexpr std::size_t maxWidthWrites = std::size_t{1} << 18;

// Codes outside the range are dropped, so a font's map cannot grow past 65536 entries.
void setWidth(std::unordered_map<std::uint32_t, double>& widths, std::int64_t code, double width) {
    if (code >= 0 && code <= maxCode) widths[std::uint32_t(code)] = width;
}

// The CID widths of a "W" array.
void readCidWidths(const PdfObject& w, std::unordered_map<std::uint32_t, double>& widths) {
    // Two forms may alternate: a first code with a list of widths, or a first code, a last code
    // and one width for all between. So 1 [500 600] 10 12 250 gives 500 to code 1, 600 to code 2
    // and 250 to codes 10 to 12. At the first malformed entry the reading stops, and the widths
    // read so far stay.
    int n = w.count();
    std::size_t writes = 0;
    for (int i = 0; i < n && writes < maxWidthWrites;) {
        std::optional<std::int64_t> c = integerOf(w.at(i));
        if (!c) return;
        PdfObject next = w.at(i + 1);
        if (next.isArray()) {
            // Places without a number are counted too, which keeps the widths after them on their
            // right codes.
            int m = next.count();
            for (int j = 0; j < m && writes < maxWidthWrites; ++j, ++writes)
                if (std::optional<double> width = next.at(j).number()) setWidth(widths, *c + j, *width);
            i += 2;
            continue;
        }
        std::optional<std::int64_t> lastCode = integerOf(next);
        std::optional<double> width = w.at(i + 2).number();
        if (!lastCode || !width) return;
        // A range that runs backwards or spans 65536 steps or more ends the reading, before the
        // loop below can start on it.
        if (!(*lastCode >= *c && *lastCode - *c < 65536)) return;
        for (std::int64_t code = *c; code <= *lastCode && writes < maxWidthWrites; ++code, ++writes)
            setWidth(widths, code, *width);
        i += 3;
    }
}

// Whether a font's own widths say it is set at a fixed pitch: its glyphs that take room nearly
// all share one width. Some writers flag proportional fonts fixed-pitch (Apache FOP its
// DejaVuSans); the widths are what the page shows. A font without widths has only its flag.
bool widthsAreFixed(const std::unordered_map<std::uint32_t, double>& widths) {
    // Widths are rounded before counting, so 600.2 and 599.8 are one width.
    std::unordered_map<std::int64_t, std::size_t> counts;
    std::size_t drawn = 0, most = 0;
    for (const auto& [code, width] : widths) {
        if (width <= 0) continue;
        ++drawn;
        most = std::max(most, ++counts[std::llround(width)]);
    }
    // Three quarters must agree: of 8 glyphs, 6 sharing a width are enough and 5 are not. With
    // fewer than two glyphs to compare the answer is yes, which leaves the decision to the font's
    // flag.
    return drawn < 2 || 4 * most >= 3 * drawn;
}

}  // namespace

// The left matrix acts first and the right one second, so a new transformation is put on the left
// of the one in force. Swapping the operands changes the result.
PDFContentScanner::Matrix PDFContentScanner::Matrix::operator*(const Matrix& m) const {
    return {a * m.a + b * m.c,        a * m.b + b * m.d,        c * m.a + d * m.c,
            c * m.b + d * m.d,        tx * m.a + ty * m.c + m.tx, tx * m.b + ty * m.d + m.ty};
}

PDFPoint PDFContentScanner::Matrix::apply(PDFPoint p) const {
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

// Built once and shared by all scanners; the keys are literals, so the views stay good. An
// operator that isn't listed has no effect beyond being counted.
const std::unordered_map<std::string_view, PDFContentScanner::Operation>& PDFContentScanner::operatorTable() {
    static const std::unordered_map<std::string_view, Operation> table = {
        {"q", &PDFContentScanner::save},          {"Q", &PDFContentScanner::restore},
        {"cm", &PDFContentScanner::concat},       {"BT", &PDFContentScanner::beginText},
        {"Tf", &PDFContentScanner::setFont},      {"Tc", &PDFContentScanner::setCharSpace},
        {"Tw", &PDFContentScanner::setWordSpace}, {"Tz", &PDFContentScanner::setScale},
        {"TL", &PDFContentScanner::setLeading},   {"Ts", &PDFContentScanner::setRise},
        {"Tr", &PDFContentScanner::setRender},    {"Td", &PDFContentScanner::moveText},
        {"TD", &PDFContentScanner::moveTextSettingLeading},
        {"Tm", &PDFContentScanner::setTextMatrix}, {"T*", &PDFContentScanner::nextLine},
        {"Tj", &PDFContentScanner::showString},   {"'", &PDFContentScanner::nextLineShow},
        {"\"", &PDFContentScanner::spacedNextLineShow},
        {"TJ", &PDFContentScanner::showArray},    {"Do", &PDFContentScanner::drawObject},
        {"m", &PDFContentScanner::moveTo},        {"l", &PDFContentScanner::lineTo},
        {"c", &PDFContentScanner::curveTo},       {"v", &PDFContentScanner::curveTo},
        {"y", &PDFContentScanner::curveTo},       {"h", &PDFContentScanner::closePath},
        {"re", &PDFContentScanner::rectangle},    {"S", &PDFContentScanner::stroke},
        {"s", &PDFContentScanner::stroke},        {"f", &PDFContentScanner::fill},
        {"F", &PDFContentScanner::fill},          {"f*", &PDFContentScanner::fill},
        {"B", &PDFContentScanner::fillAndStroke}, {"B*", &PDFContentScanner::fillAndStroke},
        {"b", &PDFContentScanner::fillAndStroke}, {"b*", &PDFContentScanner::fillAndStroke},
        {"n", &PDFContentScanner::endPath},
    };
    return table;
}

// Font names mean something only within one page's resources, so their cache is emptied here.
// Fonts known by identity are kept, and a font shared by many pages is read once.
bool PDFContentScanner::scan(PdfDocument& document, int pageIndex) {
    document_ = &document;
    resources_ = {document.pageResources(pageIndex)};
    pageFonts_.clear();
    return document.scanPage(pageIndex, *this, budget_);
}

bool PDFContentScanner::onOperator(std::string_view op, const Operands& operands) {
    if (++operators_ > maxOperators) return false;
    const auto& table = operatorTable();
    auto it = table.find(op);
    if (it != table.end()) (this->*(it->second))(operands);
    // Tested again because drawing a form comes back into this method and may have used up the
    // count meanwhile.
    return operators_ <= maxOperators;
}

void PDFContentScanner::save(const Operands&) {
    if (stack_.size() >= maxSavedStates) {
        // A save beyond the limit is only counted, so that its restore can be skipped as well.
        // Without the count that restore would take off an older state and every later one would
        // be out of step.
        ++unsavedStates_;
        return;
    }
    stack_.emplace_back(ctm, text);
}

void PDFContentScanner::restore(const Operands&) {
    // The uncounted states are the innermost, so their restores come first: after two saves over
    // the limit, the next two restores change nothing.
    if (unsavedStates_ > 0) {
        --unsavedStates_;
        return;
    }
    if (stack_.empty()) return;
    ctm = stack_.back().first;
    text = stack_.back().second;
    stack_.pop_back();
}

void PDFContentScanner::concat(const Operands& operands) {
    auto n = operandNumbers(operands, 6);
    if (!n) return;
    Matrix m{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
    // The new matrix goes on the left so that it acts on coordinates before the matrix already in
    // force.
    ctm = m * ctm;
}

// Only the matrices start afresh; font, size and spacing last from one text object to the next.
void PDFContentScanner::beginText(const Operands&) { tm = tlm = Matrix(); }

void PDFContentScanner::setFont(const Operands& operands) {
    const PdfOperand* size = last(operands, PdfOperand::Kind::number, 0);
    const PdfOperand* name = last(operands, PdfOperand::Kind::name, 1);
    if (!size || !name) return;
    // The size is set even if the font turns out to be unknown; show() then passes over the text
    // until another font is set.
    text.size = size->number;
    // Inside a form the same name may stand for another font, so the cache by name serves only the
    // page's own level. A failed lookup is remembered there too.
    const bool pageLevel = resources_.size() == 1;
    if (pageLevel)
        if (auto known = pageFonts_.find(name->text); known != pageFonts_.end()) {
            text.font = known->second;
            return;
        }
    text.font = lookUpFont(name->text);
    if (pageLevel) pageFonts_.emplace(name->text, text.font);
}

std::optional<int> PDFContentScanner::lookUpFont(const std::string& name) {
    PdfObject dictionary = resource("Font", name);
    if (!dictionary.isDictionary()) return std::nullopt;
    // Two names for one dictionary lead to one entry in fonts. A dictionary without an identity
    // can't be recognised again and gets a new entry at each lookup, up to the limit.
    std::optional<std::uint64_t> id = dictionary.identity();
    if (id)
        if (auto it = fontIndex_.find(*id); it != fontIndex_.end()) return it->second;
    if (fonts.size() >= maxFonts) return std::nullopt;
    fonts.push_back(font(dictionary));
    const int index = int(fonts.size() - 1);
    if (id) {
        fontIndex_[*id] = index;
        fontDictionaries_.push_back(dictionary);
    }
    return index;
}

void PDFContentScanner::setCharSpace(const Operands& operands) {
    if (auto n = operandNumbers(operands, 1)) text.charSpace = (*n)[0];
}
void PDFContentScanner::setWordSpace(const Operands& operands) {
    if (auto n = operandNumbers(operands, 1)) text.wordSpace = (*n)[0];
}
void PDFContentScanner::setScale(const Operands& operands) {
    // The operand is a percentage: 100 leaves widths as they are and 50 halves them.
    if (auto n = operandNumbers(operands, 1)) text.scale = (*n)[0] / 100;
}
void PDFContentScanner::setLeading(const Operands& operands) {
    if (auto n = operandNumbers(operands, 1)) text.leading = (*n)[0];
}
void PDFContentScanner::setRise(const Operands& operands) {
    if (auto n = operandNumbers(operands, 1)) text.rise = (*n)[0];
}
void PDFContentScanner::setRender(const Operands& operands) {
    // The clamp comes before the conversion because a double too large for an int has no defined
    // result. Its bounds lie outside the modes 0 to 7, so a wild value can't turn into one that
    // hides text.
    if (auto n = operandNumbers(operands, 1)) text.render = int(std::clamp((*n)[0], -1.0, 8.0));
}

// The move counts from the start of the current line, not from where the last string ended, and
// both matrices are left at the new start.
void PDFContentScanner::move(double tx, double ty) {
    tlm = Matrix::translate(tx, ty) * tlm;
    tm = tlm;
}

void PDFContentScanner::moveText(const Operands& operands) {
    if (auto n = operandNumbers(operands, 2)) move((*n)[0], (*n)[1]);
}

void PDFContentScanner::moveTextSettingLeading(const Operands& operands) {
    auto n = operandNumbers(operands, 2);
    if (!n) return;
    // The sign turns round because a move down is negative: 0 -14 TD sets a leading of 14, and
    // each later T* goes down by 14 again.
    text.leading = -(*n)[1];
    move((*n)[0], (*n)[1]);
}

void PDFContentScanner::setTextMatrix(const Operands& operands) {
    auto n = operandNumbers(operands, 6);
    if (!n) return;
    tm = tlm = Matrix{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
}

void PDFContentScanner::nextLine(const Operands&) { move(0, -text.leading); }

void PDFContentScanner::showString(const Operands& operands) {
    if (const PdfOperand* s = last(operands, PdfOperand::Kind::string)) show({Part{Part::Kind::string, s->text, 0}});
}

void PDFContentScanner::nextLineShow(const Operands& operands) {
    const PdfOperand* s = last(operands, PdfOperand::Kind::string);
    // The operand is checked before the move, so a malformed operator doesn't shift the lines
    // after it.
    if (!s) return;
    nextLine(operands);
    show({Part{Part::Kind::string, s->text, 0}});
}

void PDFContentScanner::spacedNextLineShow(const Operands& operands) {
    const PdfOperand* s = last(operands, PdfOperand::Kind::string, 0);
    const PdfOperand* ac = last(operands, PdfOperand::Kind::number, 1);
    const PdfOperand* aw = last(operands, PdfOperand::Kind::number, 2);
    if (!s || !ac || !aw) return;
    // Both spacings are set before the string is shown, so they already apply to it, and they stay
    // in force for later strings.
    text.wordSpace = aw->number;
    text.charSpace = ac->number;
    nextLine(operands);
    show({Part{Part::Kind::string, s->text, 0}});
}

void PDFContentScanner::showArray(const Operands& operands) {
    const PdfOperand* array = last(operands, PdfOperand::Kind::array);
    if (!array) return;
    std::vector<Part> parts;
    parts.reserve(array->items.size());
    // Strings and adjustments must keep their order, since an adjustment moves what follows it.
    // Items of other kinds are passed over.
    for (const PdfOperand& item : array->items) {
        if (item.kind == PdfOperand::Kind::string) parts.push_back({Part::Kind::string, item.text, 0});
        else if (item.kind == PdfOperand::Kind::number) parts.push_back({Part::Kind::adjust, {}, item.number});
    }
    show(parts);
}

// Measures one run of strings and records its start, end, size and, where the codes can be read,
// its text. Without a font, or once the list is full, it returns before the text matrix has moved.
void PDFContentScanner::show(const std::vector<Part>& parts) {
    if (!text.font || shows.size() > maxShows - 1) return;
    const Font& f = fonts[std::size_t(*text.font)];
    // Taken once for the whole run: the steps add up in advance, in text space, and are only
    // mapped to the page at the end.
    Matrix trm = tm * ctm;
    PDFPoint start = trm.apply({0, text.rise});
    double advance = 0;
    std::string shown;
    int count = 0;
    // Codes are read as characters only in one-byte fonts, and only while all are printable ASCII.
    // One other code drops the text of the whole run, but its place and count are still recorded.
    bool keep = !f.twoByte;
    for (const Part& part : parts) {
        if (part.kind == Part::Kind::adjust) {
            // Adjustments are thousandths of the text size and work backwards: -250 at size 12 and
            // full scale moves on by 3. Below -200 the gap is wide enough to be read as a space
            // between words.
            advance += (part.adjust / -1000) * text.size * text.scale;
            if (part.adjust < -200) shown.push_back(' ');
            continue;
        }
        const std::string& bytes = part.bytes;
        for (std::size_t i = 0; i < bytes.size();) {
            std::uint32_t code;
            // Two bytes make one code, high byte first: 1 and 65 give 321. An odd byte left at the
            // end is taken as a code by itself, so the loop still moves on.
            if (f.twoByte && i + 1 < bytes.size()) {
                code = std::uint32_t(std::uint8_t(bytes[i])) * 256 + std::uint8_t(bytes[i + 1]);
                i += 2;
            } else {
                code = std::uint8_t(bytes[i]);
                i += 1;
            }
            auto w = f.widths.find(code);
            double width = w != f.widths.end() ? w->second : f.defaultWidth;
            // Word spacing applies to the one-byte code 32 only; in a two-byte font the code 32
            // gets none.
            double ws = code == 32 && !f.twoByte ? text.wordSpace : 0;
            ++count;
            // A width of 500 at glyph scale 0.001 and size 12 gives 6; a character spacing of 0.5
            // makes it 6.5, and the horizontal scale then acts on the whole sum.
            advance += (width * f.scale * text.size + text.charSpace + ws) * text.scale;
            if (keep) {
                if (code >= 0x20 && code <= 0x7E) shown.push_back(char(code));
                else keep = false;
            }
        }
    }
    PDFPoint end = trm.apply({advance, text.rise});
    // Many files set size 1 and enlarge through the matrix, so the size as seen is the text size
    // times the length of the transformed vertical axis: 1 under a twelvefold matrix gives 12.
    double size = text.size * std::hypot(trm.c, trm.d);
    // The next string starts where this one ended. This also holds for a run of adjustments alone,
    // which moves the matrix but records nothing.
    tm = Matrix::translate(advance, 0) * tm;
    if (count > 0) {
        // Modes 3 and 7 paint no glyphs. Such text, often a recognised layer over a scanned page,
        // is recorded but flagged.
        bool invisible = text.render == 3 || text.render == 7;
        shows.push_back({start, end, size, *text.font, keep ? std::optional<std::string>(shown) : std::nullopt, count, invisible});
    }
}

void PDFContentScanner::moveTo(const Operands& operands) {
    // Points are brought into page space as they arrive, because the matrix may change before the
    // path is painted. The start is kept for closePath().
    if (auto n = operandNumbers(operands, 2)) current_ = subpathStart_ = ctm.apply({(*n)[0], (*n)[1]});
}

void PDFContentScanner::lineTo(const Operands& operands) {
    auto n = operandNumbers(operands, 2);
    if (!n) return;
    PDFPoint to = ctm.apply({(*n)[0], (*n)[1]});
    if (segments_.size() < maxPathParts) segments_.emplace_back(current_, to);
    // The point moves on even when the list is full, so a later segment doesn't start from a stale
    // place.
    current_ = to;
}

void PDFContentScanner::curveTo(const Operands& operands) {
    // A curve is no rule; the path goes on from its end.
    if (auto n = operandNumbers(operands, 2)) current_ = ctm.apply({(*n)[0], (*n)[1]});
}

void PDFContentScanner::closePath(const Operands&) {
    if (segments_.size() < maxPathParts) segments_.emplace_back(current_, subpathStart_);
    current_ = subpathStart_;
}

void PDFContentScanner::rectangle(const Operands& operands) {
    auto n = operandNumbers(operands, 4);
    if (!n) return;
    const double x = (*n)[0], y = (*n)[1], w = (*n)[2], h = (*n)[3];
    // All four corners are mapped and then enclosed, because a matrix may turn or mirror the
    // rectangle and a negative width or height is allowed. A tilted rectangle is thus kept as its
    // upright bounding box.
    PDFPoint corners[4] = {ctm.apply({x, y}), ctm.apply({x + w, y}), ctm.apply({x + w, y + h}), ctm.apply({x, y + h})};
    current_ = subpathStart_ = corners[0];
    if (rectangles_.size() >= maxPathParts) return;
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const PDFPoint& p : corners) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    rectangles_.push_back({x0, y0, x1 - x0, y1 - y0});
}

void PDFContentScanner::stroke(const Operands&) { paint(false, true); }
void PDFContentScanner::fill(const Operands&) { paint(true, false); }
void PDFContentScanner::fillAndStroke(const Operands&) { paint(true, true); }
void PDFContentScanner::endPath(const Operands&) { paint(false, false); }

// A painted path leaves its straight strokes along an axis, a stroked rectangle's four edges and
// a thin filled rectangle as rules; a clip or an unpainted path leaves nothing.
void PDFContentScanner::paint(bool filled, bool stroked) {
    constexpr double thin = 3;  // points: thicker bars are shading, not rules
    auto add = [&](PDFRect r) {
        // Extreme operands can overflow to infinity in the matrix products; such a rectangle is
        // left out so that the layout steps never compute with it.
        if (rules.size() < maxRules && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height))
            rules.push_back(r);
    };
    if (stroked) {
        // A segment counts if its ends differ by less than 0.5 along one axis, which forgives
        // rounding. Slanted lines are dropped.
        for (const auto& [a, b] : segments_)
            if (std::abs(a.x - b.x) < 0.5 || std::abs(a.y - b.y) < 0.5)
                add({std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)});
        for (const PDFRect& r : rectangles_) {
            // Each edge becomes a rectangle without thickness, so a stroked table cell gives four
            // rules. When a path is both filled and stroked, these edges stand for it and the fill
            // adds nothing.
            add({r.x, r.y, r.width, 0});
            add({r.x, r.maxY(), r.width, 0});
            add({r.x, r.y, 0, r.height});
            add({r.maxX(), r.y, 0, r.height});
        }
    } else if (filled) {
        // Many writers draw a rule as a thin filled bar: 200 by 0.5 is kept, while 200 by 12 is a
        // shaded row and is not.
        for (const PDFRect& r : rectangles_)
            if (std::min(r.width, r.height) <= thin) add(r);
    }
    // The path is used up whether or not it was painted; left in place, a clip's outline would
    // turn into rules at the next stroke.
    segments_.clear();
    rectangles_.clear();
}

PdfObject PDFContentScanner::resource(std::string_view category, const std::string& name) const {
    // The innermost form is asked first and the page last, so a form's own name hides the same
    // name further out.
    for (auto it = resources_.rbegin(); it != resources_.rend(); ++it) {
        PdfObject found = it->get(category).get(name);
        if (!found.isNull()) return found;
    }
    return {};
}

void PDFContentScanner::drawObject(const Operands& operands) {
    const PdfOperand* name = last(operands, PdfOperand::Kind::name);
    if (!name || !document_) return;
    PdfObject object = resource("XObject", name->text);
    if (!object.isStream()) return;
    std::optional<std::string> subtype = object.get("Subtype").name();
    if (!subtype) return;
    if (*subtype == "Image") {
        if (images.size() >= maxImages) return;
        // An image fills the unit square, which the matrix in force stretches to its place; the
        // box around the four mapped corners also covers turned and mirrored images.
        PDFPoint corners[4] = {ctm.apply({0, 0}), ctm.apply({1, 0}), ctm.apply({0, 1}), ctm.apply({1, 1})};
        double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
        for (const PDFPoint& p : corners) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        images.push_back({x0, y0, x1 - x0, y1 - y0});
        return;
    }
    if (*subtype != "Form" || depth_ > maxFormDepth) return;
    // A form that draws itself, directly or through others, is not entered again.
    std::optional<std::uint64_t> id = object.identity();
    if (id && openForms_.count(*id)) return;

    Matrix matrix;
    PdfObject m = object.get("Matrix");
    if (m.isArray() && m.count() == 6) {
        double v[6];
        for (int i = 0; i < 6; ++i) v[i] = m.at(i).number().value_or(0);
        matrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    PdfObject resources = object.get("Resources");
    // A form without resources of its own pushes itself: with no such category in it, the search
    // goes on outwards to the page. The entry also keeps the list longer than one, by which
    // setFont() knows that it is inside a form.
    if (!resources.isDictionary()) resources = object;

    // The form may change any of this, and the drawing after it must not notice. The form's matrix
    // goes on the left, so it acts before the page's.
    Matrix savedCtm = ctm, savedTm = tm, savedTlm = tlm;
    TextState savedText = text;
    ctm = matrix * ctm;
    ++depth_;
    // The identity stays listed only while the form is being drawn, so the same form can be drawn
    // again later on the page.
    if (id) openForms_.insert(*id);
    resources_.push_back(resources);
    document_->scanStream(object, *this, budget_);
    resources_.pop_back();
    if (id) openForms_.erase(*id);
    --depth_;
    ctm = savedCtm, tm = savedTm, tlm = savedTlm, text = savedText;
}

// Gathers what show() needs to measure text, the widths and their scale, and the style that the
// layout stage reads from each line.
PDFContentScanner::Font PDFContentScanner::font(const PdfObject& dictionary) {
    Font f;
    std::optional<std::string> subtype = dictionary.get("Subtype").name();
    PdfObject descriptor;
    if (subtype == "Type0") {
        f.twoByte = true;
        // A composite font keeps its widths and descriptor in its descendant; the outer dictionary
        // is asked for a descriptor only if there is none.
        PdfObject descendant = dictionary.get("DescendantFonts").at(0);
        if (descendant.isDictionary()) {
            f.defaultWidth = descendant.get("DW").number().value_or(1000);
            readCidWidths(descendant.get("W"), f.widths);
            descriptor = descendant.get("FontDescriptor");
        } else {
            descriptor = dictionary.get("FontDescriptor");
        }
    } else {
        // The list starts at the first code, not at 0: with a first code of 32, the entry at index
        // 33 is the width of code 65.
        std::int64_t first = integerOf(dictionary.get("FirstChar")).value_or(0);
        PdfObject widths = dictionary.get("Widths");
        int n = std::min(widths.count(), 65536);
        for (int i = 0; i < n; ++i)
            if (std::optional<double> w = widths.at(i).number()) setWidth(f.widths, first + i, *w);
        // Type 3 fonts define their own glyph space, so their widths are scaled by the first
        // number of the font's matrix instead of the usual thousandth.
        if (subtype == "Type3") f.scale = dictionary.get("FontMatrix").at(0).number().value_or(0.001);
        descriptor = dictionary.get("FontDescriptor");
    }
    std::int64_t flags = 0;
    bool slanted = false, heavy = false;
    if (descriptor.isDictionary()) {
        // Two-byte fonts already have their default width from the descendant and must not lose it
        // here.
        if (!f.twoByte)
            if (std::optional<double> missing = descriptor.get("MissingWidth").number()) f.defaultWidth = *missing;
        flags = integerOf(descriptor.get("Flags")).value_or(0);
        std::optional<double> angle = descriptor.get("ItalicAngle").number();
        slanted = angle && *angle != 0;
        std::optional<double> weight = descriptor.get("FontWeight").number();
        heavy = weight && *weight >= 600;
    }
    std::string name = dictionary.get("BaseFont").name().value_or(descriptor.get("FontName").name().value_or(""));
    FontStyle style(name);
    f.name = style.name;
    f.family = style.family;
    // The name is believed at once, but the fixed-pitch flag only if the widths bear it out. Bold
    // and italic need just one sign: the name, a flag, or the descriptor's weight or angle.
    f.mono = style.mono || ((flags & 1) && widthsAreFixed(f.widths));
    f.bold = style.bold || (flags & 0x40000) || heavy;
    f.italic = style.italic || (flags & 0x40) || slanted;
    return f;
}

}  // namespace nivlet
