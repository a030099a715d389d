#include "platform/TextRecognition.h"

#include <climits>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace nivlet {

struct TextRecognition::Engine {
    tesseract::TessBaseAPI api;
};

// Tesseract's parallel loops name their thread counts; a process that wants them on one thread
// starts with OMP_THREAD_LIMIT=1 (the import's reader process does).
TextRecognition::TextRecognition(const std::string& languages) : engine_(std::make_unique<Engine>()) {
    if (engine_->api.Init(nullptr, languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
        throw RecognitionError("Text recognition is not available");
    engine_->api.SetPageSegMode(tesseract::PSM_AUTO);
    // Tesseract prints its complaints about odd images; they say nothing to the reader.
    engine_->api.SetVariable("debug_file", "/dev/null");
}

TextRecognition::~TextRecognition() {
    if (engine_) engine_->api.End();
}

std::vector<TextRecognition::Line> TextRecognition::recognize(const unsigned char* pixels, int width, int height,
                                                              std::size_t stride, int dpi) {
    std::vector<Line> lines;
    if (!pixels || width < 1 || height < 1 || stride < std::size_t(width) || stride > std::size_t(INT_MAX)) return lines;
    tesseract::TessBaseAPI& api = engine_->api;
    api.SetImage(pixels, width, height, 1, int(stride));
    api.SetSourceResolution(std::max(dpi, 1));
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw RecognitionError("Text recognition failed");
    }
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            Line line;
            if (!text || !it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom))
                continue;
            line.text = text.get();
            while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == '\r')) line.text.pop_back();
            lines.push_back(std::move(line));
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return lines;
}

}  // namespace nivlet
