#include "typeset/Engine.h"

#include <algorithm>
#include <cmath>

#include "typeset/SectionLayouter.h"

namespace nivlet {

namespace {

using Kind = BoxText::Role::Kind;

}  // namespace

double TextLine::x(std::int64_t at) const {
    if (carets.empty()) return rect.x;
    const std::int64_t i = std::clamp<std::int64_t>(at - range.location, 0, range.length);
    return carets[static_cast<std::size_t>(i)];
}

const LayoutFace& Engine::face(BoxText::Role role, Marks marks) const {
    switch (role.kind) {
    case Kind::body:
        if (marks.contains(Marks::code)) return style_.code;
        if (marks.contains(Marks::strong) && marks.contains(Marks::emphasis)) return style_.strongEmphasis;
        if (marks.contains(Marks::strong)) return style_.strong;
        if (marks.contains(Marks::emphasis)) return style_.emphasis;
        return style_.body;
    case Kind::heading: return style_.heading;
    case Kind::subheading: return style_.subheading;
    case Kind::label: return style_.label;
    case Kind::key: return style_.key;
    case Kind::mark: return role.heavy ? style_.heavyMark : style_.mark;
    case Kind::head: return style_.table.head;
    case Kind::cell:
        if (marks.contains(Marks::code)) return style_.table.code;
        if (marks.contains(Marks::strong)) return style_.table.strong;
        if (marks.contains(Marks::emphasis)) return style_.table.emphasis;
        return style_.table.cell;
    case Kind::term: return style_.table.key;
    case Kind::definition: return style_.table.text;
    }
    return style_.body;
}

double Engine::lineHeight(BoxText::Role role) {
    auto natural = [this](const LayoutFace& face) {
        const Font& font = fonts_.font(face);
        return std::ceil(font.ascender() - font.descender() + font.leading());
    };
    switch (role.kind) {
    case Kind::body:
    case Kind::key:
    case Kind::mark: return std::max(style_.line, natural(style_.body));
    case Kind::heading: return std::max(style_.line, natural(style_.heading));
    case Kind::subheading: return std::max(style_.line, natural(style_.subheading));
    case Kind::label: return style_.calloutLabel;
    case Kind::head: return style_.table.header;
    case Kind::cell: return style_.table.row;
    case Kind::term:
    case Kind::definition: return style_.table.line;
    }
    return style_.line;
}

AttributedText Engine::attributedString(const BoxText& box) {
    AttributedText text;
    std::int32_t start = 0;
    // GCC 12 takes the payload of this optional, read only once it is set, for uninitialised (GCC bug 80635).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    std::optional<BoxText::Role> firstRole;
#pragma GCC diagnostic pop
    auto close = [&] {
        if (text.length() <= start) return;
        const double height = box.line ? *box.line : lineHeight(firstRole.value_or(BoxText::Role()));
        text.setParagraph(Text::Range{start, text.length() - start}, ParagraphStyle{box.alignment, height});
        start = text.length();
        firstRole.reset();
    };
    for (const BoxText::Piece& piece : box.pieces) {
        if (piece.text.empty()) continue;
        if (!firstRole) firstRole = piece.role;
        const LayoutFace& f = face(piece.role, piece.marks);
        TextStyle style{fonts_.shared(f), f.tracking, 0, false, false};
        const Kind kind = piece.role.kind;
        if (kind == Kind::mark) style.baselineOffset = style_.markRaise;
        if (kind == Kind::body || kind == Kind::heading || kind == Kind::subheading || kind == Kind::cell) {
            style.strike = piece.marks.contains(Marks::strike);
            style.underline = piece.marks.contains(Marks::link);
        }
        const icu::UnicodeString units = Text::toUTF16(piece.text);
        text.append(std::u16string_view(units.getBuffer(), static_cast<std::size_t>(units.length())), style);
        if (piece.text == BoxText::paragraphBreak) close();
    }
    close();

    // Room for a chip around inline code: after the character before the stretch and after the
    // stretch's last character, never on a line or paragraph break.
    std::vector<std::int32_t> widened;  // ascending: the chips are in order and apart
    auto widen = [&](std::int32_t at) {
        if (at < 0 || at >= text.length()) return;
        const char16_t c = text.text()[static_cast<std::size_t>(at)];
        if (c == AttributedText::paragraphEnd || c == AttributedText::lineSeparator) return;
        widened.push_back(at);
    };
    for (const Text::Range& chip : SectionLayouter::chipRanges(box)) {
        if (chip.location > 0) widen(chip.location - 1);
        widen(chip.end() - 1);
    }
    text.addKern(widened, std::max(2.0, roundedHalfAway(style_.code.size * 0.28)));
    return text;
}

double Engine::width(const AttributedText& text) { return width(text, Text::Range{0, text.length()}); }

double Engine::width(const AttributedText& text, Text::Range range) {
    const Lines set = lines(range.location == 0 && range.length == text.length() ? text : text.slice(range), unlimited);
    double widest = 0;
    for (const TextLine& line : set.lines) widest = std::max(widest, line.rect.width);
    return widest;
}

}  // namespace nivlet
