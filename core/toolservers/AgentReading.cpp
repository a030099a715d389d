#include "toolservers/AgentReading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "toolservers/AgentRefusal.h"
#include "toolservers/AgentText.h"
#include "model/BlockMarkdown.h"
#include "model/DocumentType.h"
#include "platform/Text.h"

namespace nivlet::AgentLibrary {

namespace {

bool isInlineImage(const Block& block) {
    return block.kind.is<Block::Kind::Image>() && block.asset && block.asset->source.starts_with("data:");
}

// The bytes one byte of text takes once JSON-escaped, as nlohmann writes it (UTF-8 kept raw).
constexpr std::size_t escapedLength(unsigned char byte) {
    if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' || byte == '\t')
        return 2;
    return byte < 0x20 ? 6 : 1;
}

// The bytes one byte of block text takes on the agent socket: escaped into the reply's JSON,
// and that JSON escaped again as the text of the tool result.
constexpr std::size_t carriedLength(unsigned char byte) {
    if (byte == '"' || byte == '\\') return 4;  // \" becomes \\\"
    return escapedLength(byte) == 1 ? 1 : escapedLength(byte) + 1;  // only the backslash is escaped again
}

template <std::size_t (*length)(unsigned char)>
std::size_t summed(std::string_view text) {
    static constexpr auto table = [] {
        std::array<std::uint8_t, 256> lengths{};
        for (std::size_t byte = 0; byte < 256; ++byte) lengths[byte] = static_cast<std::uint8_t>(length(byte));
        return lengths;
    }();
    std::size_t total = 0;
    for (const char c : text) total += table[static_cast<unsigned char>(c)];
    return total;
}

// "\n\n" between two entries, on the socket.
constexpr std::size_t carriedSeparator = 6;

// What is said after a block cut to fit the line, with its id and how much of it is shown.
std::string cutNote(const std::string& id, std::size_t shown, std::size_t whole) {
    return "\n\n[cut to fit: block " + id + " shows " + std::to_string(shown) + " of its " + std::to_string(whole) +
           " characters]";
}

// The entry of `block` cut at a character boundary to at most `room` bytes on the socket, its
// note included; the note counts the characters of the block's Markdown, not of its id line.
std::string cutToFit(const std::string& entry, const Block& block, std::size_t room) {
    const std::vector<std::size_t> bounds = Text::graphemeBoundaries(entry);
    const std::size_t idLine = Text::graphemeCount("[" + block.id + "]\n");
    const std::size_t whole = bounds.size() - 1 - idLine;
    std::size_t end = 0;
    for (std::size_t used = summed<carriedLength>(cutNote(block.id, whole, whole)); end < entry.size(); ++end) {
        used += carriedLength(static_cast<unsigned char>(entry[end]));
        if (used > room) break;
    }
    const auto kept = static_cast<std::size_t>(std::upper_bound(bounds.begin(), bounds.end(), end) - bounds.begin()) - 1;
    const std::size_t shown = kept > idLine ? kept - idLine : 0;
    return entry.substr(0, bounds[std::max(kept, idLine)]) + cutNote(block.id, shown, whole);
}

// A page of entries: the first always shown, then as many as fit in the limit, each counted
// with the two characters of the blank line that follows it. A page also fits the agent
// socket's line: entries stop before one that would not fit in `room` bytes, and a first entry
// that alone does not is cut to fit, so a block of many megabytes is read in part instead of
// stopping every reading at it.
struct Page {
    std::vector<std::string> entries;
    std::optional<std::size_t> nextFrom;

    Page(const std::vector<Block>& blocks, std::size_t start, std::size_t room) {
        std::size_t total = 0;
        std::size_t carried = 0;
        for (std::size_t index = start; index < blocks.size(); ++index) {
            std::string entry = blockEntry(blocks[index]);
            const std::size_t bytes = summed<carriedLength>(entry) + (entries.empty() ? 0 : carriedSeparator);
            if (entries.empty() && bytes > room) {
                entries.push_back(cutToFit(entry, blocks[index], room));
                if (index + 1 < blocks.size()) nextFrom = index + 1;
                return;
            }
            const std::size_t length = Text::graphemeCount(entry);
            if (!entries.empty() && (total + length > readingLimit || carried + bytes > room)) {
                nextFrom = index;
                return;
            }
            total += length + 2;
            carried += bytes;
            entries.push_back(std::move(entry));
        }
    }
};

json highlightEntries(std::vector<Highlight> highlights) {
    std::stable_sort(highlights.begin(), highlights.end(),
                     [](const Highlight& a, const Highlight& b) { return a.highlightedAt < b.highlightedAt; });
    json entries = json::array();
    for (const Highlight& highlight : highlights)
        entries.push_back({{"words", shown(highlight.text)},
                           {"colour", std::string(rawValue(highlight.colour))},
                           {"highlighted", isoDate(highlight.highlightedAt)}});
    return entries;
}

// An optional sign and decimal digits, nothing else; nothing when a 64-bit integer cannot hold it.
std::optional<std::int64_t> decimal(std::string_view text) {
    text = Text::trimmed(text, Text::isWhitespaceOrNewline);
    const bool negative = text.starts_with('-');
    const std::string_view digits = negative || text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > largest + (negative ? 1 : 0)) return std::nullopt;
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::string blockEntry(const Block& block) {
    const std::string text = isInlineImage(block)
                                  ? "![" + block.kind.as<Block::Kind::Image>()->alt + "]()"
                                  : BlockMarkdown::text(block);
    return "[" + block.id + "]\n" + shown(text);
}

std::string reading(const Document& document, const std::vector<Highlight>& highlights,
                    const std::vector<MarginThread>& threads, std::int64_t from) {
    const auto count = static_cast<std::int64_t>(document.blocks.size());
    const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(from, 0, count));
    json reply = {
        {"document",
         {{"id", document.id.string()},
          {"title", shown(document.title)},
          {"type", std::string(rawValue(documentType(document.source)))}}},
        {"markdown", ""},
        {"blocks", {{"from", start}, {"count", count}}},
        {"highlights", highlightEntries(highlights)},
        {"notes", noteEntries(threads)},
        {"next_from", count},
    };
    // What the rest of the reply takes of the line, "next_from" counted at its longest.
    const std::size_t rest = summed<escapedLength>(written(reply));
    const Page page(document.blocks, start, replyRoom > rest ? replyRoom - rest : 0);
    reply["markdown"] = joined(page.entries, "\n\n");
    if (page.nextFrom) reply["next_from"] = *page.nextFrom;
    else reply.erase("next_from");
    return written(reply);
}

std::string notes(const std::vector<MarginThread>& threads, const LibrarySummary& summary) {
    return written({{"document", {{"id", summary.id.string()}, {"title", shown(summary.title)}}},
                    {"notes", noteEntries(threads)}});
}

json noteEntries(const std::vector<MarginThread>& threads) {
    json entries = json::array();
    for (const MarginThread& thread : threads) {
        if (thread.kind != MarginThread::Kind::note) continue;
        const std::string note = thread.readerText();
        if (note.empty()) continue;
        entries.push_back({{"words", shown(thread.range ? thread.range->quote : std::string())},
                           {"note", shown(note)},
                           {"written", isoDate(thread.createdAt)}});
    }
    return entries;
}

std::int64_t startBlock(const json* from) {
    if (!from) return 0;
    if (from->is_number_integer()) {
        if (from->is_number_unsigned() &&
            from->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return 0;
        return from->get<std::int64_t>();
    }
    if (from->is_number_float()) {
        const double value = from->get<double>();
        // Only whole numbers that a 64-bit integer holds: 2.5 or 1e20 start at the beginning.
        const bool whole = std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9.2e18;
        return whole ? static_cast<std::int64_t>(value) : 0;
    }
    if (from->is_string()) return decimal(from->get_ref<const std::string&>()).value_or(0);
    return 0;
}

}  // namespace nivlet::AgentLibrary
