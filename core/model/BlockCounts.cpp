#include "model/BlockCounts.h"

#include "model/Document.h"
#include "model/WordRanges.h"

namespace nivlet {

namespace {

BlockCounts::Count countOf(const Block& block) {
    if (block.isReadable()) return BlockCounts::Words{static_cast<std::int64_t>(block.wordRanges().size())};
    if (block.kind.is<Block::Kind::Separator>()) return BlockCounts::None{};
    return BlockCounts::Card{};
}

// Words read after passing `position` reading positions over `counts`.
template <class Counts>
std::int64_t walk(const Counts& counts, std::int64_t position) {
    if (position <= 0) return 0;
    std::int64_t passed = 0, read = 0;
    for (const BlockCounts::Count& c : counts) {
        if (const auto* w = c.template as<BlockCounts::Words>()) {
            if (passed + w->count >= position) return read + (position - passed);
            passed += w->count;
            read += w->count;
        } else if (c.template is<BlockCounts::Card>()) {
            if (++passed >= position) return read;
        }
    }
    return read;
}

}  // namespace

BlockCounts::BlockCounts(const Document& document) {
    blocks.reserve(document.blocks.size());
    for (const Block& block : document.blocks) {
        blocks.push_back(countOf(block));
        if (const auto* w = blocks.back().as<Words>()) wordCount += w->count;
        else if (blocks.back().is<Card>()) ++tokenCount;
    }
    tokenCount += wordCount;
}

std::int64_t BlockCounts::wordsRead(std::int64_t position, bool finished) const {
    if (finished) return wordCount;
    return walk(blocks, position);
}

static constexpr std::array<std::string_view, 3> countNames{"words", "card", "none"};

ordered_json BlockCounts::Count::toJson() const {
    if (const auto* w = as<Words>()) return EnumCoder::encodeUnlabelled("words", w->count);
    return EnumCoder::encode(countNames[index()]);
}

BlockCounts::Count BlockCounts::Count::fromJson(const ordered_json& value) {
    const auto c = EnumCoder::decode(value, countNames);
    if (c.index == 0) return Words{Json::asInt(EnumCoder::unlabelled(c), "\"_0\"")};
    if (c.index == 1) return Card{};
    return None{};
}

ordered_json BlockCounts::toJson() const {
    ordered_json out = ordered_json::object();
    ordered_json list = ordered_json::array();
    for (const Count& c : blocks) list.push_back(c.toJson());
    out["blocks"] = std::move(list);
    out["wordCount"] = wordCount;
    out["tokenCount"] = tokenCount;
    return out;
}

BlockCounts BlockCounts::fromJson(const ordered_json& value) {
    Json::asObject(value, "block counts");
    BlockCounts counts;
    counts.blocks = Json::list(Json::requiredArray(value, "blocks"), Count::fromJson);
    counts.wordCount = Json::requiredInt(value, "wordCount");
    counts.tokenCount = Json::requiredInt(value, "tokenCount");
    // Reading positions add these up: counts that are negative, or whose sum leaves the integer
    // range, are no counts of a document and are refused here rather than overflow there.
    std::int64_t positions = 0;
    for (const Count& c : counts.blocks) {
        const std::int64_t n = c.as<Words>() ? c.as<Words>()->count : c.is<Card>() ? 1 : 0;
        if (n < 0 || __builtin_add_overflow(positions, n, &positions)) {
            throw DecodingError("The word counts in \"blocks\" are out of range.");
        }
    }
    if (counts.wordCount < 0 || counts.tokenCount < 0) {
        throw DecodingError("The word counts \"wordCount\" and \"tokenCount\" are out of range.");
    }
    return counts;
}

std::int64_t Document::wordCount() const {
    std::int64_t n = 0;
    for (const Block& block : blocks)
        if (block.isReadable()) n += static_cast<std::int64_t>(block.wordRanges().size());
    return n;
}

std::int64_t Document::tokenCount() const {
    std::int64_t n = 0;
    for (const Block& block : blocks) {
        if (block.isReadable()) n += static_cast<std::int64_t>(block.wordRanges().size());
        else if (!block.kind.is<Block::Kind::Separator>()) ++n;
    }
    return n;
}

std::int64_t Document::words(std::int64_t before) const {
    if (before < 1) return 0;
    std::vector<BlockCounts::Count> counts;
    counts.reserve(blocks.size());
    for (const Block& block : blocks) counts.push_back(countOf(block));
    return walk(counts, before);
}

}  // namespace nivlet
