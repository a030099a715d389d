#pragma once

#include <optional>
#include <string_view>

#include "model/Block.h"
#include "model/ImageAsset.h"
#include "platform/Geometry.h"

namespace nivlet::FigureSize {

// The size an image is shown at in a column of `width` under a height limit `most`: its own size
// scaled down to fit both, never enlarged, at least 1 × 1. Nothing for an image without a stored
// file or without a positive width and height.
std::optional<Size> image(const std::optional<ImageAsset>& asset, double width, double most);

// The height an embed is shown at: a diagram takes the default figure height; display math one
// and a half line units (and a bit) per non-empty line and one more; a figure page the height its
// drawing's aspect gives at the column width, at least a line, else the default figure height.
// Never above `most`, except a flat figure page held at one line.
double embed(Block::Embed embed, std::string_view source, double width, double line, double most, double figure);

}  // namespace nivlet::FigureSize
