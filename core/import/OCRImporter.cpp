/*
 * Turns pictures of pages into the lines that PDFImporter builds blocks from. `render` draws a
 * page and reports its size as displayed, a Recognizer returns text with boxes as fractions of the
 * image, and `lines` scales those boxes to the page, joins the pieces of a printed line and works
 * out breaks and sizes. `blocks` runs the last two steps on one image. The only state kept between
 * calls is the engine inside a Tesseract object.
 */
#include "import/OCRImporter.h"

#include <algorithm>
#include <cmath>

#include "import/PDFImporter.h"
#include "import/PDFText.h"
#include "platform/TextRecognition.h"

namespace nivlet::OCRImporter {

namespace {

// The image at half its size, each pixel the mean of four: the fast level reads fewer pixels.
GreyImage halved(const GreyImage& image) {
    GreyImage half;
    half.width = std::max(1, image.width / 2);
    half.height = std::max(1, image.height / 2);
    half.stride = std::size_t(half.width);
    half.dpi = image.dpi / 2;
    half.pixels.resize(half.stride * std::size_t(half.height));
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x) {
            int sum = 0, count = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int sx = 2 * x + dx, sy = 2 * y + dy;
                    // A side one pixel long has no second sample, so the mean is taken over the
                    // pixels that exist.
                    if (sx >= image.width || sy >= image.height) continue;
                    sum += image.pixels[std::size_t(sy) * image.stride + std::size_t(sx)];
                    ++count;
                }
            half.pixels[std::size_t(y) * half.stride + std::size_t(x)] = static_cast<unsigned char>(sum / std::max(1, count));
        }
    return half;
}

class Tesseract : public Recognizer {
public:
    std::vector<Observation> recognize(const GreyImage& image, bool fast) override {
        const GreyImage* source = &image;
        GreyImage half;
        if (fast && image.width >= 2 && image.height >= 2) {
            half = halved(image);
            source = &half;
        }
        const auto found = engine_.recognize(source->pixels.data(), source->width, source->height, source->stride,
                                             source->dpi);
        std::vector<Observation> observations;
        // Boxes are divided by the size of the image actually read, so results from the halved
        // image need no scaling back.
        const double w = source->width, h = source->height;
        for (const TextRecognition::Line& line : found) {
            const std::string_view text = PDFText::trimmed(line.text);
            if (text.empty()) continue;
            // Line edges are measured down from the top, the box up from the bottom: a line from
            // 100 to 150 in an image 1000 high gets y 0.85 and height 0.05.
            observations.push_back(
                {std::string(text),
                 {line.left / w, 1 - line.bottom / h, (line.right - line.left) / w, (line.bottom - line.top) / h}});
        }
        return observations;
    }

private:
    TextRecognition engine_;
};

// One line of a page while pieces are placed.
struct Placed {
    std::string text;
    PDFRect rect;
};

}  // namespace

std::unique_ptr<Recognizer> tesseract() { return std::make_unique<Tesseract>(); }

std::optional<double> median(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double renderScale(double width, double height) {
    return std::clamp(2400 / std::max(width, height), 0.25, 4.0);
}

std::optional<Rendered> render(PdfDocument& document, int index) {
    if (index < 0 || index >= document.pageCount()) return std::nullopt;
    const PdfBox box = document.cropBox(index);
    int angle = document.rotation(index) % 360;
    // The remainder keeps the sign of the dividend, so a rotation of -90 becomes 270 here.
    if (angle < 0) angle += 360;
    double width = box.xMax - box.xMin, height = box.yMax - box.yMin;
    if ((angle / 90) % 2 == 1) std::swap(width, height);
    // Written as negations so that a NaN side is refused too.
    if (!(width >= 1) || !(height >= 1)) return std::nullopt;
    const double scale = renderScale(width, height);
    // Whole pixels; a product that lands a hair under a whole number is that number.
    auto pixels = [scale](double side) { return int(std::floor(side * scale + 1e-6)); };
    auto image = document.renderGrey(index, scale, pixels(width), pixels(height));
    if (!image) return std::nullopt;
    return Rendered{std::move(*image), width, height};
}

PDFImporter::LinePage lines(const std::vector<Observation>& observations, double width, double height) {
    std::vector<Placed> placed;
    for (const Observation& o : observations) {
        // Flips back to y growing downward: on a page 800 high, a box with y 0.85 and height 0.05
        // has its top at 80 and is 40 high.
        const PDFRect rect{o.box.x * width, (1 - (o.box.y + o.box.height)) * height, o.box.width * width,
                           o.box.height * height};
        if (!placed.empty()) {
            Placed& last = placed.back();
            const double apart = std::abs(rect.midY() - last.rect.midY());
            // A piece joins the last line when their middles are less than half the smaller height
            // apart and it starts no more than half its own height before that line's end, which
            // tolerates slightly overlapping boxes.
            if (apart < 0.5 * std::min(rect.height, last.rect.height) &&
                rect.minX() >= last.rect.maxX() - 0.5 * rect.height) {
                last.text += " " + o.text;
                last.rect = last.rect.unionWith(rect);
                continue;
            }
        }
        placed.push_back({o.text, rect});
    }
    if (placed.empty()) return {};

    std::vector<double> heights, lefts, widths, gaps;
    for (const Placed& p : placed) {
        heights.push_back(p.rect.height);
        lefts.push_back(p.rect.minX());
        widths.push_back(p.rect.width);
    }
    const double H = median(heights).value_or(12);
    for (std::size_t k = 1; k < placed.size(); ++k) {
        const double gap = placed[k].rect.minY() - placed[k - 1].rect.maxY();
        // Jumps to another column and large blank areas stay out of the typical gap; slight
        // overlaps count as 0.
        if (gap > -0.5 * H && gap < 3 * H) gaps.push_back(std::max(gap, 0.0));
    }
    const double G = median(gaps).value_or(0.3 * H);
    // With H 12 and G 4 the limit is max(8, 10) = 10; the second term keeps tightly set lines,
    // where G is near 0, from breaking at tiny gaps.
    const double paragraphGap = std::max(2 * G, G + 0.5 * H);
    std::sort(lefts.begin(), lefts.end());
    // The margin is the edge a fifth of the way up the sorted list, so a few pieces sticking out
    // to the left do not move it.
    const double left = lefts[lefts.size() / 5];
    std::sort(widths.begin(), widths.end());
    const double fullWidth = 0.85 * widths[widths.size() * 9 / 10];

    auto indent = [&](const Placed& p) { return p.rect.minX() - left; };
    auto indented = [&](const Placed& p) { return indent(p) > 0.8 * H && indent(p) < 0.2 * width; };
    std::vector<bool> breaks(placed.size(), false);
    for (std::size_t k = 1; k < placed.size(); ++k) {
        const Placed &previous = placed[k - 1], &line = placed[k];
        const double gap = line.rect.minY() - previous.rect.maxY();
        const bool above = previous.rect.minY() > line.rect.midY();
        // An indented line opens a paragraph only after a line that is not indented, so a passage
        // indented throughout is not broken at every line.
        breaks[k] = above || gap > paragraphGap || (indented(line) && indent(previous) < 0.8 * H);
    }

    PDFImporter::LinePage out;
    for (std::size_t k = 0; k < placed.size(); ++k) {
        if (breaks[k]) out.push_back({"", 0});
        const Placed& p = placed[k];
        double size = p.rect.height;
        if (k + 1 < placed.size() && !breaks[k + 1] && p.rect.width >= fullWidth)
            size = H;
        else if (std::abs(p.rect.height - H) <= 0.35 * H)
            size = H;
        out.push_back({p.text, size});
    }
    return out;
}

std::vector<Block> blocks(const GreyImage& image, Recognizer& recognizer) {
    const auto observations = recognizer.recognize(image, false);
    // Pixels serve as the page's units, since `lines` judges distances relative to line height and
    // page width.
    return PDFImporter::blocks(std::vector<PDFImporter::LinePage>{lines(observations, image.width, image.height)});
}

}  // namespace nivlet::OCRImporter
