#include "typeset/Engine.h"
#include "typeset/SectionLayouter.h"

namespace nivlet::SectionLayouter {

std::vector<Text::Range> chipRanges(const BoxText& text) {
    std::vector<Text::Range> ranges;
    std::int32_t at = 0;
    for (const BoxText::Piece& piece : text.pieces) {
        const auto length = static_cast<std::int32_t>(Text::utf16Length(piece.text));
        if (length > 0 && piece.role.kind == BoxText::Role::Kind::body && piece.marks.contains(Marks::code)) {
            if (!ranges.empty() && ranges.back().end() == at) {
                ranges.back().length += length;
            } else {
                ranges.push_back(Text::Range{at, length});
            }
        }
        at += length;
    }
    return ranges;
}

AttributedText attributedString(const BoxText& text, const LayoutStyle& style) {
    Engine engine(style);
    return engine.attributedString(text);
}

Font font(const LayoutFace& face) { return FontBook().resolve(face); }

}  // namespace nivlet::SectionLayouter
