#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/SourceRef.h"

namespace nivlet {

// A statement of a written page, anchored to a span of a block's text or to a table row, with
// the sources it rests on or the mark that it is the writer's own inference.
struct Claim {
    struct TextSpan {
        std::string block;
        std::int64_t start = 0;   // UTF-16 units into the block's text
        std::int64_t length = 0;  // UTF-16 units
        auto fields() const { return std::tie(block, start, length); }
    };
    struct Row {
        std::string block;
        std::int64_t row = 0;  // 0 is the first row after the header
        auto fields() const { return std::tie(block, row); }
    };

    struct Anchor : TaggedUnion<TextSpan, Row> {
        using TaggedUnion::TaggedUnion;
        // The block id of either case.
        const std::string& block() const;
        bool operator==(const Anchor& other) const { return Record::same(*this, other); }
        ordered_json toJson() const;
        static Anchor fromJson(const ordered_json& value);
    };

    enum class Standing { sourced, inference, failed, unchecked };

    std::string id;  // "c1", "c2", … in page order
    Anchor anchor;
    bool isInference = false;
    std::vector<SourceRef> sources;

    Claim(std::string id, Anchor anchor, bool isInference, std::vector<SourceRef> sources)
        : id(std::move(id)), anchor(std::move(anchor)), isInference(isInference), sources(std::move(sources)) {}

    Standing standing() const;
    // Why the claim is not supported; present exactly when the standing is `failed`.
    std::optional<std::string> failure() const;

    auto fields() const { return std::tie(id, anchor, isInference, sources); }
    bool operator==(const Claim& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static Claim fromJson(const ordered_json& value);
};

// How many claims of a list stand each way.
struct ClaimTotals {
    std::int64_t sourced = 0;
    std::int64_t inference = 0;
    std::int64_t failed = 0;
    std::int64_t unchecked = 0;

    ClaimTotals() = default;
    explicit ClaimTotals(const std::vector<Claim>& claims);

    std::int64_t count() const { return sourced + inference + failed + unchecked; }
    bool noneVerified() const { return sourced == 0 && failed > 0; }
    // "3 sourced · 1 inference · 2 not verified"
    std::string line() const;

    auto fields() const { return std::tie(sourced, inference, failed, unchecked); }
    bool operator==(const ClaimTotals& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
