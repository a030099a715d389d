#include "platform/ImageHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "support/CorpusFiles.h"
#include "support/TempFolder.h"
#include "system/Subprocess.h"

namespace nivlet::image_header_test {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(NIVLET_FIXTURES) / "images";

Bytes fileBytes(const fs::path& path) { return toBytes(test::readFile(path)); }

// Reads from a heap block of exactly the bytes' length, so that AddressSanitizer reports
// any read past the end (a vector may hold spare capacity behind its last byte).
std::optional<ImageHeader> readExactly(const std::uint8_t* data, std::size_t size) {
    auto copy = std::make_unique<std::uint8_t[]>(size);
    std::copy(data, data + size, copy.get());
    return ImageHeader::read({copy.get(), size});
}

void append(Bytes& bytes, std::initializer_list<unsigned> values) {
    for (unsigned value : values) bytes.push_back(static_cast<std::uint8_t>(value));
}
void appendBE(Bytes& bytes, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void appendLE(Bytes& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void appendText(Bytes& bytes, std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); }

// An EXIF segment whose first directory gives the resolution `perUnit` in `unit`
// (2 inches, 3 centimetres), in either byte order.
Bytes exifSegment(bool bigEndian, std::uint32_t perUnit, std::uint32_t unit) {
    auto put = [&](Bytes& out, std::uint32_t value, int count) {
        bigEndian ? appendBE(out, value, count) : appendLE(out, value, count);
    };
    Bytes tiff;
    appendText(tiff, bigEndian ? std::string_view("MM\0*", 4) : std::string_view("II*\0", 4));
    put(tiff, 8, 4);
    const std::uint32_t data = 8 + 2 + 3 * 12 + 4;
    put(tiff, 3, 2);
    for (std::uint32_t tag : {0x011au, 0x011bu}) {
        put(tiff, tag, 2), put(tiff, 5, 2), put(tiff, 1, 4), put(tiff, data + (tag - 0x011a) * 8, 4);
    }
    put(tiff, 0x0128, 2), put(tiff, 3, 2), put(tiff, 1, 4), put(tiff, unit, 2), put(tiff, 0, 2);
    put(tiff, 0, 4);
    for (int i = 0; i < 2; ++i) put(tiff, perUnit, 4), put(tiff, 1, 4);
    Bytes segment;
    append(segment, {0xff, 0xe1});
    appendBE(segment, static_cast<std::uint32_t>(tiff.size() + 8), 2);
    appendText(segment, std::string_view("Exif\0\0", 6));
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    return segment;
}

// `jpeg` with `segment` put right after its start marker.
Bytes withSegment(Bytes jpeg, const Bytes& segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

struct Expected {
    std::uint32_t width, height;
    std::optional<double> dpi;
};

void expectHeader(const std::optional<ImageHeader>& header, const Expected& expected, const std::string& name) {
    ASSERT_TRUE(header) << name;
    EXPECT_EQ(header->width, expected.width) << name;
    EXPECT_EQ(header->height, expected.height) << name;
    ASSERT_EQ(header->dpiWidth.has_value(), expected.dpi.has_value()) << name;
    EXPECT_EQ(header->dpiHeight.has_value(), expected.dpi.has_value()) << name;
    if (expected.dpi) {
        EXPECT_NEAR(*header->dpiWidth, *expected.dpi, 0.01) << name;
        EXPECT_NEAR(*header->dpiHeight, *expected.dpi, 0.01) << name;
    }
}

// Small files written by ImageMagick from Python's logo, as ImageMagick's `identify` reads them.
const std::map<std::string, Expected> fixtureHeaders{
    {"png-144dpi.png", {24, 24, 143.9926}},  // pHYs 5669 per metre
    {"png-dpcm.png", {20, 20, 76.2}},        // 3000 per metre
    {"png-plain.png", {20, 20, std::nullopt}},
    {"jpeg-jfif-300dpi.jpg", {24, 24, 300}},
    {"jpeg-jfif-dpcm.jpg", {24, 24, 56 * 2.54}},
    {"gif-frame.gif", {17, 23, std::nullopt}},
    {"gif-canvas.gif", {40, 30, std::nullopt}},  // the logical screen, not the first frame
    {"bmp-144dpi.bmp", {24, 24, 143.9926}},
    {"tiff-144dpi.tif", {24, 24, 144}},
    {"tiff-bigendian-dpcm.tif", {24, 24, 101.6}},
    {"webp-lossy.webp", {30, 20, std::nullopt}},
    {"webp-lossless.webp", {30, 20, std::nullopt}},
    {"webp-alpha.webp", {30, 20, std::nullopt}},
    {"heic-photo.heic", {32, 16, std::nullopt}},
    {"avif-photo.avif", {32, 16, std::nullopt}},
};

TEST(ImageHeaderTest, ReadsEachFormatsSizeAndResolution) {
    for (const auto& [name, expected] : fixtureHeaders) {
        const Bytes bytes = fileBytes(fixtures / name);
        ASSERT_FALSE(bytes.empty()) << name;
        expectHeader(ImageHeader::read(bytes), expected, name);
    }
}

TEST(ImageHeaderTest, JPEGResolutionFromExifBeforeJfif) {
    const Bytes jfif300 = fileBytes(fixtures / "jpeg-jfif-300dpi.jpg");
    // EXIF comes after JFIF in a usual file; it names the resolution all the same.
    expectHeader(ImageHeader::read(withSegment(jfif300, exifSegment(true, 144, 2))), {24, 24, 144}, "big-endian");
    expectHeader(ImageHeader::read(withSegment(jfif300, exifSegment(false, 50, 3))), {24, 24, 127}, "centimetres");
    // A resolution of no unit leaves the JFIF density out too: it states no size on paper.
    expectHeader(ImageHeader::read(withSegment(jfif300, exifSegment(false, 50, 1))), {24, 24, std::nullopt},
                 "no unit");
}

TEST(ImageHeaderTest, RefusesWhatIsNotAnImage) {
    const std::vector<std::string> refused{
        "",
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>",
        "%PDF-1.7\n",
        std::string("\x89PNG\r\n\x1a\n", 8),                               // signature only
        std::string("\xff\xd8\xff\xd9", 4),                                  // start and end, no frame
        std::string("\xff\xd8\xff\xda\x00\x02", 6),                          // scan before any frame header
        "GIF89a\x01",                                                        // screen cut short
        std::string("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\0\0\0\0\0", 28),  // no start code
        std::string("II*\0\x08\0\0\0\0\0", 10),                           // a directory without a size
        std::string("\0\0\0\x10" "ftypisom\0\0\0\0", 16),                 // a video, not an image
    };
    for (const auto& text : refused) EXPECT_FALSE(ImageHeader::read(toBytes(text))) << text;
}

// Headers that claim more than they hold: lengths past the end, offsets pointing anywhere,
// counts in the billions, boxes that contain themselves.
TEST(ImageHeaderTest, HostileHeadersEndWithinTheirBytes) {
    std::vector<Bytes> hostile;
    {  // a PNG chunk claiming 4 GiB before its pHYs
        Bytes png = fileBytes(fixtures / "png-plain.png");
        png.resize(33);
        append(png, {0xff, 0xff, 0xff, 0xff});
        appendText(png, "tEXt");
        hostile.push_back(png);
    }
    {  // a TIFF whose directory holds 65535 entries and a resolution at an offset past the end
        Bytes tiff;
        appendText(tiff, std::string_view("II*\0", 4));
        appendLE(tiff, 8, 4);
        appendLE(tiff, 0xffff, 2);
        for (std::uint32_t tag : {0x100u, 0x101u, 0x11au}) {
            appendLE(tiff, tag, 2), appendLE(tiff, tag == 0x11a ? 5 : 4, 2), appendLE(tiff, 1, 4);
            appendLE(tiff, tag == 0x11a ? 0xfffffff0u : 7, 4);
        }
        hostile.push_back(tiff);
        tiff[4] = 0xff, tiff[5] = 0xff, tiff[6] = 0xff, tiff[7] = 0xff;  // the directory itself past the end
        hostile.push_back(tiff);
    }
    {  // a JPEG segment of length 1, and an EXIF block whose directory lies past its segment
        Bytes jpeg;
        append(jpeg, {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x01});
        hostile.push_back(jpeg);
        Bytes exif = exifSegment(true, 144, 2);
        exif[14] = 0x7f;
        const Bytes jpegWithExif = withSegment(fileBytes(fixtures / "jpeg-jfif-300dpi.jpg"), exif);
        // The EXIF block is passed over; the JFIF density stands.
        expectHeader(readExactly(jpegWithExif.data(), jpegWithExif.size()), {24, 24, 300}, "EXIF out of its segment");
    }
    {  // HEIF boxes: a 64-bit size of 2^63, a zero size running to the end, an ipma of 2^32 entries
        Bytes heif;
        appendBE(heif, 16, 4), appendText(heif, "ftypheic"), appendBE(heif, 0, 4);
        Bytes huge = heif;
        appendBE(huge, 1, 4), appendText(huge, "meta"), appendBE(huge, 0x80000000u, 4), appendBE(huge, 0, 4);
        hostile.push_back(huge);
        Bytes open = heif;
        appendBE(open, 0, 4), appendText(open, "meta"), appendBE(open, 0, 4);
        appendBE(open, 14, 4), appendText(open, "pitm"), appendBE(open, 0, 4), appendBE(open, 1, 2);
        appendBE(open, 0, 4), appendText(open, "iprp");
        appendBE(open, 8, 4), appendText(open, "ipco");
        appendBE(open, 0, 4), appendText(open, "ipma"), appendBE(open, 1, 4), appendBE(open, 0xffffffffu, 4);
        appendBE(open, 1, 2), append(open, {200, 0xff, 0xff});
        hostile.push_back(open);
    }
    {  // a BMP whose height is the one negative number without a positive twin
        Bytes bmp;
        appendText(bmp, "BM");
        bmp.resize(14, 0);
        appendLE(bmp, 40, 4), appendLE(bmp, 10, 4), appendLE(bmp, 0x80000000u, 4);
        hostile.push_back(bmp);
    }
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const auto header = readExactly(hostile[i].data(), hostile[i].size());
        if (header) {
            EXPECT_FALSE(header->dpiWidth) << "case " << i;  // no resolution from outside the bytes
        }
    }
}

// Every prefix of every fixture, and every single damaged byte of each, is read from a block
// of exactly its length: nothing reads past the end.
TEST(ImageHeaderTest, TruncatedAndDamagedFilesNeverReadPastTheEnd) {
    for (const auto& [name, expected] : fixtureHeaders) {
        Bytes bytes = fileBytes(fixtures / name);
        for (std::size_t size = 0; size < bytes.size(); ++size) readExactly(bytes.data(), size);
        for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 512); ++at) {
            const std::uint8_t kept = bytes[at];
            for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xff}, static_cast<std::uint8_t>(kept ^ 0x80)}) {
                bytes[at] = value;
                readExactly(bytes.data(), bytes.size());
            }
            bytes[at] = kept;
        }
    }
}

// The real images of Debian's icon themes and Python's documentation, and copies of some of
// them in every other format, read as ImageMagick's `identify` reads them.
TEST(ImageHeaderTest, AgreesWithImageMagickOnRealImages) {
    const fs::path identify = "/usr/bin/identify", convert = "/usr/bin/convert-im6.q16";
    if (!fs::exists(identify) || !fs::exists(convert)) GTEST_SKIP() << "ImageMagick is not installed";

    std::vector<fs::path> files;
    for (const fs::path root : {"/usr/share/doc/python3.11/html", "/usr/share/icons", "/usr/share/pixmaps"}) {
        if (!fs::is_directory(root)) continue;
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && !entry.is_symlink() &&
                (extension == ".png" || extension == ".jpg" || extension == ".gif" || extension == ".bmp"))
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        // Every icon theme holds thousands of near-alike files; a spread of them is enough.
        const std::size_t step = std::max<std::size_t>(1, found.size() / 150);
        for (std::size_t i = 0; i < found.size(); i += step) files.push_back(found[i]);
    }
    ASSERT_GE(files.size(), 20u) << "no real images found";

    // Copies of a few of them in the other formats, with resolutions in both units.
    const test::TempFolder folder;
    const std::vector<std::vector<std::string>> variants{
        {"jpg", "-units", "PixelsPerInch", "-density", "144"},
        {"jpg", "-units", "PixelsPerCentimeter", "-density", "40"},
        {"gif"},
        {"bmp", "-units", "PixelsPerInch", "-density", "144"},
        {"tif", "-units", "PixelsPerCentimeter", "-density", "50"},
        {"tif", "-endian", "MSB", "-units", "PixelsPerInch", "-density", "96"},
        {"webp"},
        {"webp", "-define", "webp:lossless=true"},
        {"heic"},
        {"avif"},
    };
    const std::size_t sources = std::min<std::size_t>(files.size(), 6);
    for (std::size_t i = 0; i < sources; ++i) {
        const fs::path& source = files[i * (files.size() / sources)];
        for (std::size_t v = 0; v < variants.size(); ++v) {
            std::vector<std::string> arguments{source.string() + "[0]", "-background", "white", "-flatten"};
            arguments.insert(arguments.end(), variants[v].begin() + 1, variants[v].end());
            const fs::path out = folder.path() / (std::to_string(i) + "-" + std::to_string(v) + "." + variants[v][0]);
            arguments.push_back(out.string());
            const auto made = Subprocess::run(convert, arguments, std::nullopt, std::nullopt, {}, 120);
            ASSERT_EQ(made.status, 0) << toString(made.stderr);
            files.push_back(out);
        }
    }

    std::vector<std::string> arguments{"-format", "%m %W %H %w %h %x %y %U\\n"};
    for (const auto& file : files) arguments.push_back(file.string() + "[0]");
    const auto answer = Subprocess::run(identify, arguments, std::nullopt, std::nullopt, {}, 300);
    ASSERT_EQ(answer.status, 0) << toString(answer.stderr);
    std::istringstream lines(toString(answer.stdout));
    for (const auto& file : files) {
        std::string format, units;
        double canvasWidth, canvasHeight, width, height, x, y;
        ASSERT_TRUE(lines >> format >> canvasWidth >> canvasHeight >> width >> height >> x >> y >> units) << file;
        const auto header = ImageHeader::read(fileBytes(file));
        ASSERT_TRUE(header) << file;
        // A GIF's size is its logical screen, ImageMagick's canvas.
        EXPECT_EQ(header->width, format == "GIF" ? canvasWidth : width) << file;
        EXPECT_EQ(header->height, format == "GIF" ? canvasHeight : height) << file;
        if (units == "Undefined") {
            EXPECT_FALSE(header->dpiWidth) << file;
        } else {
            const double perInch = units == "PixelsPerCentimeter" ? 2.54 : 1;
            ASSERT_TRUE(header->dpiWidth && header->dpiHeight) << file;
            // ImageMagick rounds a density per centimetre to two decimals.
            EXPECT_NEAR(*header->dpiWidth, x * perInch, 0.02) << file;
            EXPECT_NEAR(*header->dpiHeight, y * perInch, 0.02) << file;
        }
    }
}

}  // namespace
}  // namespace nivlet::image_header_test
