#include "platform/PdfTextPage.h"

#include <cmath>
#include <memory>
#include <unordered_map>

#include "platform/PdfTextPageLayer.h"

namespace nivlet {

namespace {

bool allFinite(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

void appendUTF16Scalar(std::u16string& text, Unicode c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
        c -= 0x10000;
        text.push_back(char16_t(0xD800 + (c >> 10)));
        text.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        text.push_back(char16_t(c));
    }
}

}  // namespace

// Lines are poppler's, in its reading order (flows, blocks, lines); a word with geometry or size
// that is not a finite number is left out here, so nothing downstream meets NaN or infinity.
PdfTextPage::PdfTextPage(Layer* layer) : layer_(layer) {
    std::unordered_map<std::string, std::int32_t> fontIds;
    auto fontId = [&](const GooString* name) {
        std::string key = name ? name->toStr() : std::string();
        auto [it, added] = fontIds.try_emplace(key, std::int32_t(fontNames_.size()));
        if (added) fontNames_.push_back(key);
        return it->second;
    };
    auto addSpan = [&](std::int32_t start, std::int32_t end, std::int32_t font, double size) {
        if (end <= start) return;
        if (!fontSpans_.empty()) {
            FontSpan& last = fontSpans_.back();
            if (last.start + last.length == start && last.font == font && last.pointSize == size) {
                last.length += end - start;
                return;
            }
        }
        fontSpans_.push_back({start, end - start, font, size});
    };

    for (const TextFlow* flow = layer_->page->getFlows(); flow; flow = flow->getNext()) {
        for (const TextBlock* block = flow->getBlocks(); block; block = block->getNext()) {
            for (const TextLine* line = block->getLines(); line; line = line->getNext()) {
                Line record;
                record.start = std::int32_t(text_.size());
                bool any = false;
                bool spaceBefore = false;
                std::int32_t lastFont = -1;
                double lastSize = 0;
                for (const TextWord* word = line->getWords(); word; word = word->getNext()) {
                    double x0, y0, x1, y1;
                    word->getBBox(&x0, &y0, &x1, &y1);
                    double size = word->getFontSize();
                    if (!allFinite(x0, y0, x1, y1) || !std::isfinite(size) || word->getLength() <= 0) continue;
                    if (spaceBefore) {
                        std::int32_t at = std::int32_t(text_.size());
                        text_.push_back(u' ');
                        if (lastFont >= 0) addSpan(at, at + 1, lastFont, lastSize);
                    }
                    const std::int32_t wordStart = std::int32_t(text_.size());
                    for (int i = 0; i < word->getLength(); ++i) {
                        std::int32_t at = std::int32_t(text_.size());
                        appendUTF16Scalar(text_, *word->getChar(i));
                        std::int32_t font = fontId(word->getFontName(i));
                        if (size > 0) addSpan(at, std::int32_t(text_.size()), font, size);
                        lastFont = size > 0 ? font : -1;
                        lastSize = size;
                    }
                    record.words.push_back({wordStart, std::int32_t(text_.size()) - wordStart, {x0, y0, x1, y1}, size});
                    if (!any) {
                        record.bounds = {x0, y0, x1, y1};
                        any = true;
                    } else {
                        record.bounds = {std::min(record.bounds.xMin, x0), std::min(record.bounds.yMin, y0),
                                         std::max(record.bounds.xMax, x1), std::max(record.bounds.yMax, y1)};
                    }
                    spaceBefore = word->getSpaceAfter();
                }
                record.length = std::int32_t(text_.size()) - record.start;
                if (any) lines_.push_back(record);
                if (record.length > 0) text_.push_back(u'\n');
            }
        }
    }
}

PdfTextPage::~PdfTextPage() { delete layer_; }

std::string PdfTextPage::textIn(const PdfBox& rect) const {
    if (!allFinite(rect.xMin, rect.yMin, rect.xMax, rect.yMax)) return {};
    std::unique_ptr<GooString> text(layer_->page->getText(std::min(rect.xMin, rect.xMax), std::min(rect.yMin, rect.yMax),
                                                         std::max(rect.xMin, rect.xMax), std::max(rect.yMin, rect.yMax),
                                                         eolUnix));
    return text ? text->toStr() : std::string();
}

}  // namespace nivlet
