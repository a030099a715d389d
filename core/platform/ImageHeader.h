#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nivlet {

// What an image file's header says of its first image: its size in pixels and, where the
// file states one, its resolution in dots per inch.
//
// Reads PNG (IHDR, pHYs), JPEG (the first frame header; JFIF density, EXIF resolution),
// GIF (the logical screen), WebP (VP8, VP8L and VP8X canvas), TIFF (the first directory),
// BMP (the info header) and HEIF/HEIC/AVIF (the `ispe` property of the primary item). Only
// headers are read, never pixel data; every read is checked against the bytes given, so a
// truncated or hostile file gives nothing rather than a read past its end, and every walk
// over chunks, segments, directory entries or boxes moves forward and ends with the bytes.
struct ImageHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<double> dpiWidth;
    std::optional<double> dpiHeight;

    // The header of the image in `bytes`, recognised by its signature (never by a name);
    // nothing when the bytes are not one of the formats above or their header is damaged.
    static std::optional<ImageHeader> read(std::span<const std::uint8_t> bytes);
};

}  // namespace nivlet
