#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "platform/Json.h"
#include "platform/Record.h"

namespace nivlet {

// An image block's reference and the library's copy of the image.
struct ImageAsset {
    std::string source;                // as found in the source text: web address, path or data: URL
    std::optional<std::string> file;   // the copy's plain file name in the document's asset folder
    std::optional<double> width;
    std::optional<double> height;

    ImageAsset() = default;
    explicit ImageAsset(std::string source, std::optional<std::string> file = std::nullopt,
                        std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt)
        : source(std::move(source)), file(std::move(file)), width(width), height(height) {}

    auto fields() const { return std::tie(source, file, width, height); }
    bool operator==(const ImageAsset& other) const { return Record::same(*this, other); }

    // A width or height that is not finite is written as absent: one bad measurement must not
    // make the whole document unsavable, nor turn into null.
    ordered_json toJson() const;
    static ImageAsset fromJson(const ordered_json& value);
};

}  // namespace nivlet
