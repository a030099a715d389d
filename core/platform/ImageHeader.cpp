/*
 * Finds an image's pixel size and, for some formats, its dots per inch from header bytes alone,
 * without decoding picture data. The entry point at the end offers the bytes to one reader per
 * format until one recognises its signature and gets a size. The readers share no state; they read
 * through a bounds-checked view in which a failed read is an empty optional, so a missing field
 * costs either the whole answer or just the resolution. The TIFF directory reader serves TIFF
 * files and the EXIF block of a JPEG alike, while the HEIF reader follows nested boxes to the
 * primary item's size.
 */
#include "platform/ImageHeader.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace nivlet {

namespace {

constexpr double metersPerInch = 0.0254;
constexpr double centimetersPerInch = 2.54;

// A view of bytes whose every read is checked: a read that does not fit gives nothing.
class ByteView {
public:
    explicit ByteView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    // Subtracting after the first test keeps the sum of `at` and `count` from being formed, since
    // it could wrap around for huge values taken from a file.
    bool fits(std::size_t at, std::size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }
    // A range that does not fit gives an empty view, so later reads from it give nothing and
    // callers need no separate test.
    ByteView slice(std::size_t at, std::size_t count) const {
        return fits(at, count) ? ByteView(bytes_.subspan(at, count)) : ByteView({});
    }
    bool has(std::size_t at, std::string_view text) const {
        return fits(at, text.size()) && std::memcmp(bytes_.data() + at, text.data(), text.size()) == 0;
    }

    std::optional<std::uint32_t> u8(std::size_t at) const { return number(at, 1, true); }
    std::optional<std::uint32_t> be16(std::size_t at) const { return number(at, 2, true); }
    std::optional<std::uint32_t> be32(std::size_t at) const { return number(at, 4, true); }
    std::optional<std::uint32_t> le16(std::size_t at) const { return number(at, 2, false); }
    std::optional<std::uint32_t> le24(std::size_t at) const { return number(at, 3, false); }
    std::optional<std::uint32_t> le32(std::size_t at) const { return number(at, 4, false); }
    std::optional<std::uint64_t> be64(std::size_t at) const {
        const auto high = be32(at), low = be32(at + 4);
        if (!high || !low) return std::nullopt;
        return (std::uint64_t{*high} << 32) | *low;
    }
    std::optional<std::uint32_t> u16(std::size_t at, bool bigEndian) const { return number(at, 2, bigEndian); }
    std::optional<std::uint32_t> u32(std::size_t at, bool bigEndian) const { return number(at, 4, bigEndian); }

private:
    // Builds the value from its most significant byte down, walking backwards for little-endian:
    // bytes 12 34 (hex) become 0x1234 or 0x3412. `count` must be at most 4 to fit the result.
    std::optional<std::uint32_t> number(std::size_t at, std::size_t count, bool bigEndian) const {
        if (!fits(at, count)) return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t byte = bytes_[at + (bigEndian ? i : count - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }

    std::span<const std::uint8_t> bytes_;
};

// Both dimensions must have been read; their values are not judged. The resolution is left for the
// caller to fill in.
std::optional<ImageHeader> sized(std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
    if (!width || !height) return std::nullopt;
    ImageHeader header;
    header.width = *width;
    header.height = *height;
    return header;
}

// A resolution given per unit of length, as dots per inch; nothing for a resolution of no
// unit (an aspect ratio only) or of none at all.
std::optional<double> perInch(double perUnit, double unitsPerInch) {
    // Written as negated comparisons so that NaN is refused along with zero and negatives. 2835
    // dots per metre times 0.0254 gives about 72 dots per inch.
    if (!(perUnit > 0) || !(unitsPerInch > 0)) return std::nullopt;
    return perUnit * unitsPerInch;
}

// PNG: IHDR comes first; pHYs, when present, comes before the image data.
std::optional<ImageHeader> readPNG(const ByteView& bytes) {
    // After the 8-byte signature each chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte checksum. That puts the first type at 12 and the width and height at 16 and 20.
    if (!bytes.has(0, "\x89PNG\r\n\x1a\n") || !bytes.has(12, "IHDR")) return std::nullopt;
    auto header = sized(bytes.be32(16), bytes.be32(20));
    if (!header) return std::nullopt;
    std::size_t at = 8;
    while (bytes.fits(at, 8)) {
        const std::uint64_t length = *bytes.be32(at);
        if (bytes.has(at + 4, "IDAT") || bytes.has(at + 4, "IEND")) break;
        // The data is two 32-bit densities and a unit byte, nine bytes in all. Unit 1 is the
        // metre; with another unit the numbers give only an aspect ratio, and the resolution stays
        // unset.
        if (bytes.has(at + 4, "pHYs") && length >= 9) {
            const auto x = bytes.be32(at + 8), y = bytes.be32(at + 12), unit = bytes.u8(at + 16);
            if (x && y && unit && *unit == 1) {
                header->dpiWidth = perInch(*x, metersPerInch);
                header->dpiHeight = perInch(*y, metersPerInch);
            }
            break;
        }
        // The 12 covers length, type and checksum: from the IHDR chunk at 8 with 13 bytes of data
        // the walk goes to 33. The 64-bit sum keeps a length near the 32-bit limit from wrapping
        // and sending the walk backwards.
        const std::uint64_t next = at + 12 + length;
        if (next > bytes.size()) break;
        at = static_cast<std::size_t>(next);
    }
    return header;
}

std::optional<ImageHeader> readGIF(const ByteView& bytes) {
    if (!bytes.has(0, "GIF87a") && !bytes.has(0, "GIF89a")) return std::nullopt;
    // This is the size of the logical screen, which the frames are drawn onto, not that of a
    // single frame.
    return sized(bytes.le16(6), bytes.le16(8));
}

std::optional<ImageHeader> readBMP(const ByteView& bytes) {
    if (!bytes.has(0, "BM")) return std::nullopt;
    // The info header starts with its own size, which tells the layouts apart: 12 bytes means
    // 16-bit dimensions, longer ones hold 32-bit dimensions.
    const auto infoSize = bytes.le32(14);
    if (!infoSize) return std::nullopt;
    if (*infoSize == 12) return sized(bytes.le16(18), bytes.le16(20));  // the old core header
    if (*infoSize < 16) return std::nullopt;
    const auto width = bytes.le32(18), height = bytes.le32(22);
    if (!width || !height) return std::nullopt;
    // Widths are signed and positive; a negative height means rows stored top-down.
    const auto signedWidth = static_cast<std::int32_t>(*width), signedHeight = static_cast<std::int32_t>(*height);
    // INT32_MIN has no positive counterpart, so negating it below would overflow. A height of -600
    // becomes 600.
    if (signedWidth < 0 || signedHeight == INT32_MIN) return std::nullopt;
    auto header = sized(*width, static_cast<std::uint32_t>(signedHeight < 0 ? -signedHeight : signedHeight));
    // Only headers of 40 bytes or more reach the densities, which are signed and per metre. Zero
    // or negative ones give no resolution.
    if (*infoSize >= 40) {
        const auto x = bytes.le32(38), y = bytes.le32(42);
        if (x && y) {
            header->dpiWidth = perInch(static_cast<std::int32_t>(*x), metersPerInch);
            header->dpiHeight = perInch(static_cast<std::int32_t>(*y), metersPerInch);
        }
    }
    return header;
}

std::optional<ImageHeader> readWebP(const ByteView& bytes) {
    if (!bytes.has(0, "RIFF") || !bytes.has(8, "WEBP")) return std::nullopt;
    // Twelve bytes of RIFF header and eight of chunk header come before the first chunk's data.
    const std::size_t data = 20;
    if (bytes.has(12, "VP8 ")) {
        if (!bytes.has(data + 3, "\x9d\x01\x2a")) return std::nullopt;
        const auto width = bytes.le16(data + 6), height = bytes.le16(data + 8);
        if (!width || !height) return std::nullopt;
        // The top two bits of each 16-bit field are a scaling hint for display, so only the lower
        // 14 are the size.
        return sized(*width & 0x3fff, *height & 0x3fff);
    }
    if (bytes.has(12, "VP8L")) {
        const auto bits = bytes.le32(data + 1);
        if (bytes.u8(data) != 0x2fu || !bits) return std::nullopt;
        // Width and height are stored less one, in 14 bits each, across byte boundaries. An 800 by
        // 600 image holds 799 in the low bits and 599 in the next 14.
        return sized((*bits & 0x3fff) + 1, ((*bits >> 14) & 0x3fff) + 1);
    }
    if (bytes.has(12, "VP8X")) {
        // The canvas size follows four bytes of flags and reserved space, again stored less one.
        const auto width = bytes.le24(data + 4), height = bytes.le24(data + 7);
        if (!width || !height) return std::nullopt;
        return sized(*width + 1, *height + 1);
    }
    return std::nullopt;
}

// The first directory of a TIFF structure (a TIFF file, or the EXIF block of a JPEG):
// whichever of the size and resolution tags it holds.
struct TIFFFields {
    std::optional<std::uint32_t> width, height;
    std::optional<double> xResolution, yResolution;
    std::uint32_t resolutionUnit = 2;  // inches unless the directory says otherwise
};

// Offsets inside the structure count from its byte-order mark, so the view must begin there; for
// EXIF that means after the identifier.
std::optional<TIFFFields> readTIFFDirectory(const ByteView& tiff) {
    bool bigEndian;
    if (tiff.has(0, "MM\0*")) {
        bigEndian = true;
    } else if (tiff.has(0, std::string_view("II*\0", 4))) {
        bigEndian = false;
    } else {
        return std::nullopt;
    }
    const auto directory = tiff.u32(4, bigEndian);
    if (!directory) return std::nullopt;
    const auto count = tiff.u16(*directory, bigEndian);
    if (!count) return std::nullopt;
    // A rational is two 32-bit numbers, numerator first: 720000 over 10000 gives 72. A zero
    // denominator gives nothing.
    const auto rational = [&](std::uint32_t offset) -> std::optional<double> {
        const auto numerator = tiff.u32(offset, bigEndian), denominator = tiff.u32(offset + 4, bigEndian);
        if (!numerator || !denominator || *denominator == 0) return std::nullopt;
        return static_cast<double>(*numerator) / *denominator;
    };
    TIFFFields fields;
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Entries of 12 bytes follow the 2-byte count, so with a directory at 8 the third one
        // starts at 8 + 2 + 24 = 34. Each holds a tag, a type, a count and a value field at byte
        // 8.
        const std::size_t entry = std::size_t{*directory} + 2 + std::size_t{i} * 12;
        // This test is what allows the unchecked dereferences below. A directory cut short keeps
        // the fields already read.
        if (!tiff.fits(entry, 12)) break;
        const std::uint32_t tag = *tiff.u16(entry, bigEndian), type = *tiff.u16(entry + 2, bigEndian);
        // A SHORT sits in the first two bytes of the value field, a LONG fills it, a
        // RATIONAL lies at the offset it holds.
        const std::optional<std::uint32_t> integer = type == 3   ? tiff.u16(entry + 8, bigEndian)
                                                     : type == 4 ? tiff.u32(entry + 8, bigEndian)
                                                                 : std::nullopt;
        // Resolutions are normally rationals, but plain integers are taken too.
        const auto resolution = [&]() -> std::optional<double> {
            if (type == 5) return rational(*tiff.u32(entry + 8, bigEndian));
            if (integer) return static_cast<double>(*integer);
            return std::nullopt;
        };
        switch (tag) {
            case 0x0100: fields.width = integer; break;
            case 0x0101: fields.height = integer; break;
            case 0x011a: fields.xResolution = resolution(); break;
            case 0x011b: fields.yResolution = resolution(); break;
            case 0x0128:
                // A unit of an unexpected type is passed over, which leaves the default of inches
                // in place.
                if (integer) fields.resolutionUnit = *integer;
                break;
            default: break;
        }
    }
    return fields;
}

void takeTIFFResolution(const TIFFFields& fields, ImageHeader& header) {
    // Unit 2 is the inch and 3 the centimetre, so 118 per centimetre becomes about 300 per inch.
    // Other units give a factor of 0, which perInch turns into no resolution.
    const double unitsPerInch = fields.resolutionUnit == 2 ? 1 : fields.resolutionUnit == 3 ? centimetersPerInch : 0;
    if (fields.xResolution) header.dpiWidth = perInch(*fields.xResolution, unitsPerInch);
    if (fields.yResolution) header.dpiHeight = perInch(*fields.yResolution, unitsPerInch);
}

std::optional<ImageHeader> readTIFF(const ByteView& bytes) {
    const auto fields = readTIFFDirectory(bytes);
    if (!fields) return std::nullopt;
    auto header = sized(fields->width, fields->height);
    if (header) takeTIFFResolution(*fields, *header);
    return header;
}

bool isFrameHeader(std::uint32_t marker) {
    // The three exceptions lie within the frame header range but do not start a frame: 0xC4
    // defines Huffman tables, 0xC8 is reserved and 0xCC sets arithmetic coding conditions.
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

// JPEG: the segments before the first frame header; the image data is never reached.
std::optional<ImageHeader> readJPEG(const ByteView& bytes) {
    if (!bytes.has(0, "\xff\xd8")) return std::nullopt;
    std::optional<TIFFFields> exif;
    std::optional<ImageHeader> jfif;
    std::size_t at = 2;
    for (;;) {
        // Skip to a marker: bytes other than 0xFF are stray, 0xFF repeats are fill.
        while (bytes.fits(at, 1) && bytes.u8(at) != 0xffu) ++at;
        while (bytes.fits(at, 1) && bytes.u8(at) == 0xffu) ++at;
        const auto marker = bytes.u8(at);
        if (!marker) return std::nullopt;
        ++at;
        if (*marker == 0x01 || (*marker >= 0xd0 && *marker <= 0xd8)) continue;  // no length
        if (*marker == 0xd9 || *marker == 0xda) return std::nullopt;            // no frame header
        // The length counts its own two bytes. A length of 16 therefore means 14 bytes of content
        // starting at `at + 2`, and anything below 2 would make the subtraction wrap.
        const auto length = bytes.be16(at);
        if (!length || *length < 2) return std::nullopt;
        const ByteView segment = bytes.slice(at + 2, *length - 2);
        if (isFrameHeader(*marker)) {
            // A frame header holds a precision byte, then the height, then the width, hence the
            // offsets in reverse order.
            auto header = sized(segment.be16(3), segment.be16(1));
            if (!header) return std::nullopt;
            // EXIF names the resolution where it has one; JFIF's density stands in otherwise.
            if (exif && exif->xResolution) {
                takeTIFFResolution(*exif, *header);
            } else if (jfif) {
                header->dpiWidth = jfif->dpiWidth;
                header->dpiHeight = jfif->dpiHeight;
            }
            return header;
        }
        // Five bytes of identifier and two of version precede the unit, where 1 is the inch, 2 the
        // centimetre and 0 only an aspect ratio. The first readable JFIF segment counts.
        if (*marker == 0xe0 && segment.has(0, std::string_view("JFIF\0", 5)) && !jfif) {
            const auto units = segment.u8(7), x = segment.be16(8), y = segment.be16(10);
            if (units && x && y) {
                const double unitsPerInch = *units == 1 ? 1 : *units == 2 ? centimetersPerInch : 0;
                // Used only to carry the two densities until the frame header gives the real size.
                jfif = ImageHeader{0, 0, perInch(*x, unitsPerInch), perInch(*y, unitsPerInch)};
            }
        }
        // Other metadata may use this marker as well, so the identifier decides. Its six bytes are
        // cut off so that TIFF offsets count from the right place.
        if (*marker == 0xe1 && segment.has(0, std::string_view("Exif\0\0", 6)) && !exif)
            exif = readTIFFDirectory(segment.slice(6, segment.size() - 6));
        at += *length;
    }
}

// HEIF, HEIC and AVIF: ISO base media boxes. The size is the `ispe` property that the item
// properties associate with the primary item.
struct ImageBox {
    // All three positions count from the start of the whole data, not from the parent box, so
    // boxes of any depth can be used with the same view.
    std::size_t start = 0;
    std::size_t body = 0;  // where the box's contents start
    std::size_t end = 0;   // one past its last byte
    bool isA(const ByteView& bytes, std::string_view type) const { return bytes.has(start + 4, type); }
};

// The box at `at`, which must end by `limit`.
std::optional<ImageBox> boxAt(const ByteView& bytes, std::size_t at, std::size_t limit) {
    const auto size32 = bytes.be32(at);
    if (!size32 || !bytes.fits(at, 8)) return std::nullopt;
    std::uint64_t size = *size32;
    std::size_t header = 8;
    // A size of 1 means a 64-bit size follows the type, making the header 16 bytes long; a size of
    // 0 means the box runs to the end of its range.
    if (size == 1) {
        const auto size64 = bytes.be64(at + 8);
        if (!size64) return std::nullopt;
        size = *size64;
        header = 16;
    } else if (size == 0) {
        size = limit - at;
    }
    // Since a box is at least as long as its header, every accepted box moves a walk forward and
    // the loops over boxes must end. The second test keeps a child inside its parent; it needs
    // `at` to be no greater than `limit`.
    if (size < header || size > limit - at) return std::nullopt;
    return ImageBox{at, at + header, at + static_cast<std::size_t>(size)};
}

// The first child of type `type` among the boxes from `from` to `to`.
std::optional<ImageBox> childBox(const ByteView& bytes, std::size_t from, std::size_t to, std::string_view type) {
    for (std::size_t at = from; at < to;) {
        const auto box = boxAt(bytes, at, to);
        if (!box) return std::nullopt;
        if (box->isA(bytes, type)) return box;
        at = box->end;
    }
    return std::nullopt;
}

// The boxes from `from` to `to`, at most `limit` of them.
std::vector<ImageBox> boxesIn(const ByteView& bytes, std::size_t from, std::size_t to, std::size_t limit) {
    std::vector<ImageBox> boxes;
    for (std::size_t at = from; at < to && boxes.size() < limit;) {
        const auto box = boxAt(bytes, at, to);
        // Stopping at a broken box keeps those before it, whose positions in the list still match
        // their indices.
        if (!box) break;
        boxes.push_back(*box);
        at = box->end;
    }
    return boxes;
}

bool isHeifBrand(const ByteView& bytes, std::size_t at) {
    static constexpr std::array<std::string_view, 11> brands{"heic", "heix", "hevc", "hevx", "heim", "heis",
                                                             "mif1", "msf1", "avif", "avis", "mif2"};
    for (const auto brand : brands)
        if (bytes.has(at, brand)) return true;
    return false;
}

std::optional<ImageHeader> readHEIF(const ByteView& bytes) {
    const auto type = boxAt(bytes, 0, bytes.size());
    // The box's contents open with the major brand, and that one alone is tested, not the
    // compatible brands listed after it.
    if (!type || !type->isA(bytes, "ftyp") || !isHeifBrand(bytes, type->body)) return std::nullopt;
    // Full boxes (meta, pitm, ipma, ispe) start with a version byte and three bytes of flags.
    const auto meta = childBox(bytes, type->end, bytes.size(), "meta");
    if (!meta) return std::nullopt;
    const std::size_t metaChildren = meta->body + 4;
    const auto pitm = childBox(bytes, metaChildren, meta->end, "pitm");
    const auto iprp = childBox(bytes, metaChildren, meta->end, "iprp");
    if (!pitm || !iprp) return std::nullopt;
    const auto pitmVersion = bytes.u8(pitm->body);
    // Version 0 stores the primary item's number in 16 bits, later versions in 32.
    const auto primary = pitmVersion == 0u ? bytes.be16(pitm->body + 4) : bytes.be32(pitm->body + 4);
    const auto ipco = childBox(bytes, iprp->body, iprp->end, "ipco");
    const auto ipma = childBox(bytes, iprp->body, iprp->end, "ipma");
    if (!primary || !ipco || !ipma) return std::nullopt;

    // The associations of items with properties (1-based indices into the container); an
    // item has one entry, so the walk ends with the primary item's.
    const ByteView table = bytes.slice(ipma->body, ipma->end - ipma->body);
    // Reading the flags as four bytes takes in the version as well, which does no harm because
    // only the lowest bit is used.
    const auto version = table.u8(0), flags = table.be32(0), entries = table.be32(4);
    if (!version || !flags || !entries) return std::nullopt;
    const bool wideIDs = *version >= 1, wideIndices = (*flags & 1) != 0;
    // The cap is the highest index an association can name, 127 in 7 bits or 32767 in 15.
    // Properties of every type are kept, because an index counts positions among all of them.
    const std::vector<ImageBox> properties = boxesIn(bytes, ipco->body, ipco->end, wideIndices ? 0x7fff : 0x7f);
    // Skips the version, the flags and the entry count.
    std::size_t at = 8;
    for (std::uint32_t entry = 0; entry < *entries; ++entry) {
        const auto item = wideIDs ? table.be32(at) : table.be16(at);
        at += wideIDs ? 4 : 2;
        const auto count = table.u8(at++);
        // Running off the table ends the walk, however many entries the file claims to have.
        if (!item || !count) return std::nullopt;
        const std::size_t width = wideIndices ? 2 : 1;
        if (*item != *primary) {
            // The associations of another item are skipped by their size: three take 3 bytes, or 6
            // with wide indices.
            at += std::size_t{*count} * width;
            continue;
        }
        for (std::uint32_t association = 0; association < *count; ++association, at += width) {
            const auto raw = wideIndices ? table.be16(at) : table.u8(at);
            if (!raw) return std::nullopt;
            // The top bit marks a property as essential and is not part of the index: 0x83 means
            // index 3, which is `properties[2]`.
            const std::uint32_t index = *raw & (wideIndices ? 0x7fffu : 0x7fu);
            // Index 0 stands for no property, and one beyond the list has no box to look at; the
            // item's other associations may still lead to the size.
            if (index == 0 || index > properties.size()) continue;
            const ImageBox& property = properties[index - 1];
            if (property.isA(bytes, "ispe")) {
                const ByteView ispe = bytes.slice(property.body, property.end - property.body);
                // Four bytes of version and flags come before the width and height. The size is
                // returned as stored, without looking at properties that rotate or crop.
                return sized(ispe.be32(4), ispe.be32(8));
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<ImageHeader> ImageHeader::read(std::span<const std::uint8_t> data) {
    const ByteView bytes(data);
    // The list deduces one function type, so a reader added here must take a ByteView and return
    // an optional header, giving nothing for data without its signature.
    for (const auto reader : {readPNG, readJPEG, readGIF, readWebP, readTIFF, readBMP, readHEIF}) {
        if (auto header = reader(bytes)) return header;
    }
    return std::nullopt;
}

}  // namespace nivlet
