/*
 * Reads the optional weight out of a face's font name, builds the full style from the values
 * handed in and derives the list marker column from the body size.
 */
#include "reading/LayoutStyle.h"

#include <cmath>

#include "platform/FloatText.h"
#include "reading/ListMarker.h"

namespace nivlet {

std::optional<double> LayoutFace::weight() const {
    const std::size_t at = name.rfind('@');
    if (at == std::string::npos) return std::nullopt;
    // A weight that is not a finite number would match no weight a font offers.
    const std::optional<double> number = floatFromText(std::string_view(name).substr(at + 1));
    // Rejecting the number here also keeps the suffix in the name, because base() cuts only where
    // this gives a weight: "Inter@650" splits into "Inter" and 650, while "Inter@nan" stays whole.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

// The view points into `name`, so it is valid only while the face lives and its name is unchanged.
std::string_view LayoutFace::base() const {
    if (!weight()) return name;
    return std::string_view(name).substr(0, name.rfind('@'));
}

// Many neighbouring parameters share a type, so two arguments in the wrong order still compile;
// callers must follow the declared order exactly.
LayoutStyle::LayoutStyle(LayoutFace body, LayoutFace strong, LayoutFace emphasis, LayoutFace strongEmphasis,
                         LayoutFace code, LayoutFace heading, LayoutFace subheading, LayoutFace label, LayoutFace key,
                         LayoutFace mark, LayoutFace heavyMark, double markRaise, double line, double paragraphGap,
                         double headingGap, double headingBelow, double itemGap, double quoteRule, double quoteInset,
                         double calloutLabel, Table table, Code codeBlock, double figureHeight, double figureCap)
    : body(std::move(body)), strong(std::move(strong)), emphasis(std::move(emphasis)),
      strongEmphasis(std::move(strongEmphasis)), code(std::move(code)), heading(std::move(heading)),
      subheading(std::move(subheading)), label(std::move(label)), key(std::move(key)), mark(std::move(mark)),
      heavyMark(std::move(heavyMark)), markRaise(markRaise), line(line), paragraphGap(paragraphGap),
      headingGap(headingGap), headingBelow(headingBelow), itemGap(itemGap), quoteRule(quoteRule),
      quoteInset(quoteInset), calloutLabel(calloutLabel), table(std::move(table)), codeBlock(std::move(codeBlock)),
      figureHeight(figureHeight), figureCap(figureCap) {}

double LayoutStyle::listColumn() const { return ListMarker::column(body.size); }

}  // namespace nivlet
