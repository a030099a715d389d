#include "library/BlockHash.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/SHA256.h"

namespace nivlet {

namespace {

// Appends items to the running digest: an integer as 8 bytes little-endian, a string as its
// UTF-8 byte count (an integer) and then its bytes exactly as held. Items are gathered into a
// buffer first: most are a few bytes, and the digest costs a call for each update.
class CanonicalHash {
public:
    void integer(std::int64_t value) {
        if (pending_.size() - used_ < 8) flush();
        const auto bits = static_cast<std::uint64_t>(value);
        for (int i = 0; i < 8; ++i) pending_[used_++] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    void string(std::string_view text) {
        integer(static_cast<std::int64_t>(text.size()));
        if (text.size() > pending_.size() - used_) {
            flush();
            if (text.size() >= pending_.size()) return hasher_.update(text);
        }
        if (!text.empty()) std::memcpy(pending_.data() + used_, text.data(), text.size());
        used_ += text.size();
    }
    void flag(bool value) { integer(value ? 1 : 0); }
    std::string hex() {
        flush();
        return hexPairs(hasher_.finish());
    }

private:
    void flush() {
        hasher_.update(pending_.data(), used_);
        used_ = 0;
    }

    SHA256 hasher_;
    std::array<std::uint8_t, 8192> pending_;
    std::size_t used_ = 0;
};

void appendKind(CanonicalHash& hash, const Block::Kind& kind) {
    using K = Block::Kind;
    std::visit(
        [&](const auto& c) {
            using Case = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Case, K::Paragraph>) {
                hash.integer(0);
            } else if constexpr (std::is_same_v<Case, K::Heading>) {
                hash.integer(1);
                hash.integer(c.level);
            } else if constexpr (std::is_same_v<Case, K::ListItem>) {
                hash.integer(2);
                hash.integer(c.depth);
                hash.flag(c.ordinal.has_value());
                if (c.ordinal) hash.integer(*c.ordinal);
            } else if constexpr (std::is_same_v<Case, K::Quote>) {
                hash.integer(3);
            } else if constexpr (std::is_same_v<Case, K::Code>) {
                hash.integer(4);
                hash.flag(c.language.has_value());
                if (c.language) hash.string(*c.language);
            } else if constexpr (std::is_same_v<Case, K::Table>) {
                hash.integer(5);
                hash.integer(static_cast<std::int64_t>(c.rows.size()));
                for (const auto& row : c.rows) {
                    hash.integer(static_cast<std::int64_t>(row.size()));
                    for (const auto& cell : row) hash.string(cell);
                }
            } else if constexpr (std::is_same_v<Case, K::Separator>) {
                hash.integer(6);
            } else if constexpr (std::is_same_v<Case, K::Image>) {
                hash.integer(7);
                hash.string(c.alt);
            } else if constexpr (std::is_same_v<Case, K::EmbedSource>) {
                hash.integer(8);
                switch (c.embed) {
                    case Block::Embed::mermaid: hash.string("mermaid"); break;
                    case Block::Embed::math: hash.string("math"); break;
                    case Block::Embed::html: hash.string("html"); break;
                }
            }
        },
        kind.value);
}

// The table detail as compact JSON, members in declared order, non-ASCII as raw UTF-8 and
// every "/" written as "\/"; nothing when it cannot be written (text that is not UTF-8).
std::optional<std::string> tableJson(const TableDetail& table) {
    std::string compact;
    try {
        compact = table.toJson().dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    // A "/" can only stand inside a string in JSON, so every one of them is escaped.
    std::string out;
    out.reserve(compact.size());
    for (char c : compact) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string blocksHash(const std::vector<Block>& blocks) {
    CanonicalHash hash;
    hash.integer(static_cast<std::int64_t>(blocks.size()));
    for (const auto& block : blocks) {
        hash.string(block.id);
        appendKind(hash, block.kind);
        if (block.checked) hash.string(*block.checked ? "checked" : "unchecked");
        if (block.table) {
            if (auto json = tableJson(*block.table)) hash.string(*json);
        }
        if (block.asset) hash.string(block.asset->source);
        hash.integer(static_cast<std::int64_t>(block.runs.size()));
        for (const auto& run : block.runs) {
            hash.string(run.text);
            hash.integer(run.marks.rawValue);
            hash.flag(run.url.has_value());
            if (run.url) hash.string(*run.url);
        }
    }
    return hash.hex();
}

std::string blocksHash(const Document& document) {
    return blocksHash(document.blocks);
}

}  // namespace nivlet
