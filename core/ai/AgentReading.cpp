#include "ai/AgentReading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "ai/AgentRefusal.h"
#include "ai/AgentText.h"
#include "model/BlockMarkdown.h"
#include "model/DocumentType.h"
#include "platform/Text.h"

namespace nivlet::AgentLibrary {

namespace {

bool isInlineImage(const Block& block) {
    return block.kind.is<Block::Kind::Image>() && block.asset && block.asset->source.starts_with("data:");
}

// A page of entries: the first always whole, then as many as fit in the limit, each counted
// with the two characters of the blank line that follows it.
struct Page {
    std::vector<std::string> entries;
    std::optional<std::size_t> nextFrom;

    Page(const std::vector<Block>& blocks, std::size_t start) {
        std::size_t total = 0;
        for (std::size_t index = start; index < blocks.size(); ++index) {
            std::string entry = blockEntry(blocks[index]);
            const std::size_t length = Text::graphemeCount(entry);
            if (!entries.empty() && total + length > readingLimit) {
                nextFrom = index;
                return;
            }
            total += length + 2;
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
    const Page page(document.blocks, start);
    json reply = {
        {"document",
         {{"id", document.id.string()},
          {"title", shown(document.title)},
          {"type", std::string(rawValue(documentType(document.source)))}}},
        {"markdown", joined(page.entries, "\n\n")},
        {"blocks", {{"from", start}, {"count", count}}},
        {"highlights", highlightEntries(highlights)},
        {"notes", noteEntries(threads)},
    };
    if (page.nextFrom) reply["next_from"] = *page.nextFrom;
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
