#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/DrawnFigure.h"

// Whether a figure is fit to be shown: a small self-contained piece of HTML with its title,
// note and caption. Each check gives the first problem as a short lower-case phrase, or
// nothing when the figure passes.
namespace nivlet::FigureCheck {

inline constexpr std::size_t maxTitle = 70;
inline constexpr std::size_t maxNote = 70;
inline constexpr std::size_t maxCaption = 220;
inline constexpr std::size_t maxSource = 600000;

std::optional<std::string> problem(const DrawnFigure& figure);
std::optional<std::string> problem(std::string_view source);

// The text between tags, outside script and style elements and comments, pieces joined by one
// space. Entities are not decoded.
std::string visibleText(std::string_view html);

// Whether the source holds an svg, canvas or script tag.
bool draws(std::string_view source);

}  // namespace nivlet::FigureCheck
