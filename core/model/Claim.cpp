#include "model/Claim.h"

#include "model/Document.h"
#include "platform/Text.h"

namespace nivlet {

const std::string& Claim::Anchor::block() const {
    if (auto* t = as<TextSpan>()) return t->block;
    return as<Row>()->block;
}

ordered_json Claim::Anchor::toJson() const {
    ordered_json values = ordered_json::object();
    if (auto* t = as<TextSpan>()) {
        values["block"] = t->block;
        values["start"] = t->start;
        values["length"] = t->length;
        return EnumCoder::encode("text", std::move(values));
    }
    const Row& r = *as<Row>();
    values["block"] = r.block;
    values["row"] = r.row;
    return EnumCoder::encode("row", std::move(values));
}

Claim::Anchor Claim::Anchor::fromJson(const ordered_json& value) {
    const auto c = EnumCoder::decode(value, {"text", "row"});
    if (c.index == 0)
        return TextSpan{Json::requiredString(c.values, "block"), Json::requiredInt(c.values, "start"),
                        Json::requiredInt(c.values, "length")};
    return Row{Json::requiredString(c.values, "block"), Json::requiredInt(c.values, "row")};
}

Claim::Standing Claim::standing() const {
    if (isInference) return Standing::inference;
    if (sources.empty()) return Standing::failed;
    bool allPassed = true;
    for (const SourceRef& s : sources) {
        if (s.check.is<SourceRef::Failed>()) return Standing::failed;
        if (!s.check.is<SourceRef::Passed>()) allPassed = false;
    }
    return allPassed ? Standing::sourced : Standing::unchecked;
}

std::optional<std::string> Claim::failure() const {
    if (isInference) return std::nullopt;
    if (sources.empty()) return "No citation";
    for (const SourceRef& s : sources)
        if (auto* f = s.check.as<SourceRef::Failed>()) return f->failure.message();
    return std::nullopt;
}

ordered_json Claim::toJson() const {
    ordered_json out = ordered_json::object();
    out["id"] = id;
    out["anchor"] = anchor.toJson();
    out["isInference"] = isInference;
    ordered_json list = ordered_json::array();
    for (const SourceRef& s : sources) list.push_back(s.toJson());
    out["sources"] = std::move(list);
    return out;
}

Claim Claim::fromJson(const ordered_json& value) {
    Json::asObject(value, "a claim");
    return Claim(Json::requiredString(value, "id"), Anchor::fromJson(Json::required(value, "anchor")),
                 Json::requiredBool(value, "isInference"),
                 Json::list(Json::requiredArray(value, "sources"), SourceRef::fromJson));
}

ClaimTotals::ClaimTotals(const std::vector<Claim>& claims) {
    for (const Claim& claim : claims) {
        switch (claim.standing()) {
        case Claim::Standing::sourced: ++sourced; break;
        case Claim::Standing::inference: ++inference; break;
        case Claim::Standing::failed: ++failed; break;
        case Claim::Standing::unchecked: ++unchecked; break;
        }
    }
}

std::string ClaimTotals::line() const {
    static constexpr std::string_view dot = " \u00B7 ";
    std::string out = std::to_string(sourced) + " sourced" + std::string(dot) + std::to_string(inference) + " inference";
    if (failed > 0) out += std::string(dot) + std::to_string(failed) + " not verified";
    if (unchecked > 0) out += std::string(dot) + std::to_string(unchecked) + " not checked";
    return out;
}

}  // namespace nivlet

namespace nivlet {

std::optional<ClaimTotals> Document::claimTotals() const {
    if (!claims) return std::nullopt;
    return ClaimTotals(*claims);
}

std::string Document::text(const Claim& claim) const {
    const std::string& blockID = claim.anchor.block();
    const Block* block = nullptr;
    for (const Block& b : blocks) {
        if (b.id == blockID) {
            block = &b;
            break;
        }
    }
    if (!block) return "";
    if (const auto* span = claim.anchor.as<Claim::TextSpan>()) {
        const std::string whole = block->text();
        const auto length = static_cast<std::int64_t>(Text::utf16Length(whole));
        if (span->start < 0 || span->length < 0 || span->start > length - span->length) return whole;
        // The cut is clamped to code points, so a surrogate pair is never split.
        return Text::utf16Slice(whole, static_cast<std::size_t>(span->start), static_cast<std::size_t>(span->length));
    }
    const auto* table = block->kind.as<Block::Kind::Table>();
    if (!table) return "";
    // Row -1 is the header row. The test comes before the arithmetic, so a stored row at the
    // edge of the integer range cannot overflow.
    const std::int64_t row = claim.anchor.as<Claim::Row>()->row;
    if (row < -1 || row >= static_cast<std::int64_t>(table->rows.size()) - 1) return "";
    const std::int64_t position = row + 1;
    std::string out;
    for (const std::string& cell : table->rows[static_cast<std::size_t>(position)]) {
        if (cell.empty()) continue;
        if (!out.empty()) out += " \u00B7 ";
        out += cell;
    }
    return out;
}

}  // namespace nivlet
