#include "toolservers/AgentReading.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "toolservers/AgentFit.h"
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

// "\n\n" between two entries, on the socket.
constexpr std::size_t carriedSeparator = 6;

// What is said after a block cut to fit the line, with its id and how much of it is shown.
std::string blockCutNote(const std::string& id, std::size_t shown, std::size_t whole) {
    return "\n\n[cut to fit: block " + id + " shows " + std::to_string(shown) + " of its " + std::to_string(whole) +
           " characters]";
}

// A page of entries: the first always shown, then as many as fit in the limit, each counted
// with the two characters of the blank line that follows it. A page also fits the agent
// socket's line: entries stop before one that would not fit in `room` bytes, and a first entry
// that alone does not is cut to fit, so a block of many megabytes is read in part instead of
// stopping every reading at it.
struct Page {
    std::vector<std::string> entries;
    std::optional<std::size_t> nextFrom;
    std::size_t carried = 0;  // bytes of the entries on the socket, separators included

    Page(const std::vector<Block>& blocks, std::size_t start, std::size_t room) {
        std::size_t total = 0;
        for (std::size_t index = start; index < blocks.size(); ++index) {
            std::string entry = blockEntry(blocks[index]);
            const std::size_t bytes = carriedText(entry) + (entries.empty() ? 0 : carriedSeparator);
            if (entries.empty() && bytes > room) {
                const std::string& id = blocks[index].id;
                const auto note = [&](std::size_t shown, std::size_t whole) { return blockCutNote(id, shown, whole); };
                entries.push_back(cutToFit(entry, Text::graphemeCount("[" + id + "]\n"), room, note));
                carried = carriedText(entries.back());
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

// The lists beside the blocks, whose last entries are left out when even their shortest forms
// do not fit.
constexpr const char* entryLists[] = {"highlights", "notes"};

// The texts of a list entry that may be cut: highlighted words, a note and its words.
std::vector<json*> entryTexts(json& entry) {
    std::vector<json*> texts;
    for (const char* key : {"words", "note"})
        if (auto it = entry.find(key); it != entry.end() && it->is_string()) texts.push_back(&*it);
    return texts;
}

// Every text a reply carries beside the blocks: the title, then the entries' texts in order.
std::vector<json*> textsBeside(json& reply) {
    std::vector<json*> texts{&reply.at("document").at("title")};
    for (const char* key : entryLists)
        if (auto list = reply.find(key); list != reply.end())
            for (json& entry : *list)
                for (json* text : entryTexts(entry)) texts.push_back(text);
    return texts;
}

// Leaves out as many of the last entries of each list as it takes for the reply, with every
// text at its shortest, to fit `room`; "left_out" counts them.
void leaveOutToFit(json& reply, std::size_t room) {
    json bare = reply;
    std::vector<std::vector<std::size_t>> costs;  // each list's entries at their shortest, comma included
    std::size_t longest = 0;
    for (const char* key : entryLists) {
        if (!reply.contains(key)) continue;
        std::vector<std::size_t>& list = costs.emplace_back();
        for (const json& entry : reply.at(key)) {
            json shortest = entry;
            std::size_t texts = 0;
            for (json* text : entryTexts(shortest)) {
                texts += textSizes(*text).shortest;
                *text = "";
            }
            list.push_back(carriedReply(shortest) + texts + 1);
        }
        longest = std::max(longest, list.size());
        bare[key] = json::array();
    }
    json& title = bare.at("document").at("title");
    const std::size_t titleShortest = textSizes(title).shortest;
    title = "";
    const std::size_t fixed = carriedReply(bare) + titleShortest + 64;  // 64: "left_out" with its counts
    const auto fits = [&](std::size_t kept) {
        std::size_t total = fixed;
        for (const std::vector<std::size_t>& list : costs)
            for (std::size_t i = 0; i < std::min(kept, list.size()); ++i) total += list[i];
        return total <= room;
    };
    std::size_t low = 0, high = longest;  // the most entries of each list that fit
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (fits(middle)) low = middle;
        else high = middle - 1;
    }
    json counts = json::object();
    bool leftOut = false;
    for (const char* key : entryLists) {
        if (!reply.contains(key)) continue;
        json& list = reply.at(key);
        counts[key] = list.size() > low ? list.size() - low : 0;
        if (list.size() <= low) continue;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(low), list.end());
        leftOut = true;
    }
    if (leftOut) reply["left_out"] = std::move(counts);
}

// Fits a reply in `room` bytes on the socket by cutting the texts it carries beside the blocks:
// the title, highlighted words, notes and the words they stand at. The longest are cut to one
// length, as long as the others allow, each saying how much of it is shown; when even the
// shortest forms do not fit, the last highlights and notes are left out first.
// `total` is what the reply takes now.
void fitBeside(json& reply, std::size_t room, std::size_t total) {
    if (total <= room) return;
    std::size_t shortest = total;
    for (const json* text : textsBeside(reply)) {
        const TextSizes size = textSizes(*text);
        shortest -= size.whole - size.shortest;
    }
    if (shortest > room) {
        leaveOutToFit(reply, room);
        total = carriedReply(reply);
    }
    cutTextsToFit(textsBeside(reply), total, room);
}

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
    // What the rest of the reply takes of the line, "next_from" counted at its longest. The
    // blocks get at least half of it; the texts beside them are cut to what the page leaves.
    const std::size_t rest = carriedReply(reply);
    const Page page(document.blocks, start, replyRoom - std::min(rest, replyRoom / 2));
    fitBeside(reply, replyRoom - page.carried, rest);
    reply["markdown"] = joined(page.entries, "\n\n");
    if (page.nextFrom) reply["next_from"] = *page.nextFrom;
    else reply.erase("next_from");
    return written(reply);
}

std::string notes(const std::vector<MarginThread>& threads, const LibrarySummary& summary) {
    json reply = {{"document", {{"id", summary.id.string()}, {"title", shown(summary.title)}}},
                  {"notes", noteEntries(threads)}};
    fitBeside(reply, replyRoom, carriedReply(reply));
    return written(reply);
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
