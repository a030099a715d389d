#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace nivlet {

// Why the recognition engine failed: it did not start (its model is missing) or a page could
// not be read.
class RecognitionError : public Error {
public:
    using Error::Error;
};

// Tesseract reading text lines off 8-bit grey bitmaps. The engine is not thread-safe: one per
// thread, reused from page to page. Each engine keeps tesseract's own work on one thread, so
// several engines side by side do not oversubscribe the processors.
class TextRecognition {
public:
    // One recognised text line: its text without the line break, its box in pixels with the
    // origin at the top-left corner.
    struct Line {
        std::string text;
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    // Throws RecognitionError when the engine cannot start with the languages ("eng").
    explicit TextRecognition(const std::string& languages = "eng");
    ~TextRecognition();
    TextRecognition(const TextRecognition&) = delete;
    TextRecognition& operator=(const TextRecognition&) = delete;

    // The text lines of a bitmap of `width` by `height` pixels, `stride` bytes per row, drawn
    // at `dpi`. Throws RecognitionError when the engine fails.
    std::vector<Line> recognize(const unsigned char* pixels, int width, int height, std::size_t stride, int dpi);

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace nivlet
