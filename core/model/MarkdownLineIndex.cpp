#include "model/MarkdownLineIndex.h"

#include <array>
#include <bit>
#include <climits>
#include <cstring>

#include <unicode/utf8.h>

#include "model/MarkdownExtras.h"

namespace nivlet::MarkdownExtras {

namespace {

// Beside the marks: the bytes a line break can start with, the ASCII breaks and the lead bytes of
// U+0085 (C2) and of U+2028 and U+2029 (E2). Only these stop the walk to look further.
constexpr std::uint8_t mayOpenBreak = 1 << 7;

constexpr std::array<std::uint8_t, 256> byteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    classes['|'] = pipeMark;
    classes['['] = openBracketMark;
    classes[']'] = closeBracketMark;
    classes['$'] = dollarMark;
    classes['<'] = angleMark;
    classes['~'] = tildeMark;
    for (std::size_t c = 0x80; c < 0x100; ++c) classes[c] = nonASCIIMark;
    for (const unsigned char c : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2}) classes[c] |= mayOpenBreak;
    return classes;
}();

// The length of the line break at `at` (LF, VT, FF, CR, CR LF, NEL, LS, PS), or 0.
std::size_t breakLengthAt(const unsigned char* bytes, std::size_t at, std::size_t size) {
    const unsigned char c = bytes[at];
    if (c <= 0x0D) return (c == 0x0D && at + 1 < size && bytes[at + 1] == '\n') ? 2 : 1;
    if (c == 0xC2) return at + 1 < size && bytes[at + 1] == 0x85 ? 2 : 0;
    return at + 2 < size && bytes[at + 1] == 0x80 && (bytes[at + 2] == 0xA8 || bytes[at + 2] == 0xA9) ? 3 : 0;
}

// Sixteen bytes at a time through the compiler's vector types (SSE2 on x86-64, NEON on ARM):
// lines are short, so what costs is the work per byte and the stops, not the memory.
constexpr std::size_t blockSize = 16;
using ByteBlock = std::uint8_t __attribute__((vector_size(blockSize)));
using LaneMask = std::int8_t __attribute__((vector_size(blockSize)));  // what comparing lanes gives: 0 or -1

ByteBlock loadedBlock(const unsigned char* at) {
    ByteBlock block;
    std::memcpy(&block, at, blockSize);
    return block;
}

ByteBlock valueOnLanes(LaneMask lanes, std::uint8_t value) { return std::bit_cast<ByteBlock>(lanes) & value; }

// Each byte's mark, and `mayOpenBreak` on the bytes a line break may open with.
ByteBlock laneClasses(ByteBlock block) {
    return valueOnLanes(block == '|', pipeMark) | valueOnLanes(block == '[', openBracketMark) |
           valueOnLanes(block == ']', closeBracketMark) | valueOnLanes(block == '$', dollarMark) |
           valueOnLanes(block == '<', angleMark) | valueOnLanes(block == '~', tildeMark) |
           valueOnLanes(block >= 0x80, nonASCIIMark) |
           valueOnLanes(block <= 0x0D || block == 0xC2 || block == 0xE2, mayOpenBreak);
}

std::uint64_t orOfLanes(ByteBlock block) {
    std::uint64_t halves[2];
    std::memcpy(halves, &block, blockSize);
    std::uint64_t folded = halves[0] | halves[1];
    folded |= folded >> 32;
    folded |= folded >> 16;
    folded |= folded >> 8;
    return folded & 0xFF;
}

// The first lane with `mayOpenBreak` set, of a block that has one.
std::size_t firstBreakLane(ByteBlock classes) {
    const ByteBlock opens = classes & mayOpenBreak;
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t halves[2];
        std::memcpy(halves, &opens, blockSize);
        return halves[0] != 0 ? std::countr_zero(halves[0]) / 8 : 8 + std::countr_zero(halves[1]) / 8;
    } else {
        std::size_t lane = 0;
        while (opens[lane] == 0) ++lane;
        return lane;
    }
}

ByteBlock lanesBelow(std::size_t count) {
    constexpr ByteBlock lanes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return valueOnLanes(lanes < static_cast<std::uint8_t>(count), 0xFF);
}

std::uint8_t marksOf(std::string_view line) {
    std::uint8_t marks = 0;
    for (const char c : line) marks |= byteClasses[static_cast<unsigned char>(c)];
    return marks & static_cast<std::uint8_t>(~mayOpenBreak);
}

// Whether `line`, the next line, is fenced, as `fence` says. Most lines are told by their first
// byte without asking: with no block open, a line that cannot open one, and in a fence, a line
// that cannot close it.
bool isFenced(FenceTracker& fence, std::string_view line) {
    if (fence.htmlEnd.empty()) {
        const char first = line.empty() ? '\0' : line[0];
        if (!fence.open && first != ' ' && first != '`' && first != '~' && first != '<') return false;
        if (fence.open && first != ' ' && first != fence.fenceChar) return true;
    }
    return fence.marks(line);
}

// UTF-8 validity as `Text::isValidUTF8` has it, ASCII skipped eight bytes at a time.
bool isWellFormedUTF8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        if (at + 8 <= length) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + at, 8);
            if ((word & 0x8080808080808080) == 0) {
                at += 8;
                continue;
            }
        }
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
    FenceTracker fence{true};
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    lines_.reserve(size / 40 + 1);
    std::size_t start = 0;
    std::uint8_t marks = 0;
    const auto add = [&](std::size_t end) {
        const std::string_view line = text.substr(start, end - start);
        lines_.push_back({line, isFenced(fence, line), marks});
        marks_ |= marks;
    };
    std::size_t at = 0;
    while (true) {
        // Whole blocks up to the one that may hold a break, then up to that byte.
        ByteBlock laneMarks{};
        for (; at + blockSize <= size; at += blockSize) {
            const ByteBlock classes = laneClasses(loadedBlock(bytes + at));
            if (orOfLanes(classes & mayOpenBreak) == 0) {
                laneMarks |= classes;
                continue;
            }
            const std::size_t lane = firstBreakLane(classes);
            laneMarks |= classes & lanesBelow(lane);
            at += lane;
            break;
        }
        marks |= static_cast<std::uint8_t>(orOfLanes(laneMarks));
        for (; at < size && (byteClasses[bytes[at]] & mayOpenBreak) == 0; ++at) marks |= byteClasses[bytes[at]];
        if (at == size) break;
        const std::size_t length = breakLengthAt(bytes, at, size);
        if (length == 0) {
            marks |= byteClasses[bytes[at]] & static_cast<std::uint8_t>(~mayOpenBreak);
            ++at;
            continue;
        }
        add(at);
        if (bytes[at] != '\n') lineFeedsOnly_ = false;
        start = at = at + length;
        marks = 0;
    }
    add(size);
}

bool LineIndex::isValidUTF8() const {
    if (text_.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    if (!has(nonASCIIMark)) return true;
    for (const IndexedLine& line : lines_)
        if (line.has(nonASCIIMark) && !isWellFormedUTF8(line.text)) return false;
    return true;
}

std::vector<IndexedLine> indexedLines(const std::vector<std::string_view>& lines) {
    std::vector<IndexedLine> out;
    out.reserve(lines.size());
    FenceTracker fence{true};
    for (const std::string_view line : lines)
        out.push_back({line, isFenced(fence, line), marksOf(line)});
    return out;
}

}  // namespace nivlet::MarkdownExtras
