#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/Block.h"
#include "model/Claim.h"
#include "model/GeneratedPage.h"
#include "model/PageSession.h"
#include "model/Revision.h"
#include "model/Salience.h"
#include "model/SectionPlan.h"
#include "model/Source.h"
#include "platform/Date.h"
#include "platform/UUID.h"

namespace nivlet {

struct BlockEdit;

// A library document: its source, its blocks in reading order and the records kept inside it.
// Stored whole as one JSON body.
struct Document {
    UUID id;
    std::string title;
    Source source;
    Date createdAt = 0;
    std::vector<Block> blocks;
    std::optional<SectionPlan> sectionPlan;
    std::optional<Salience> salience;
    std::optional<GeneratedPage> generated;
    std::optional<std::vector<Claim>> claims;
    std::optional<bool> secretsConfirmed;     // the reader allowed sending text the secret scanner flags
    std::optional<std::int64_t> blocksMinted; // the highest block number an edit has given out
    std::optional<Date> editedAt;             // when an edit last changed the blocks
    std::optional<PageSession> session;
    std::optional<Revision> revision;

    Document() = default;
    Document(UUID id, std::string title, Source source, Date createdAt, std::vector<Block> blocks,
             std::optional<SectionPlan> sectionPlan = std::nullopt, std::optional<Salience> salience = std::nullopt,
             std::optional<GeneratedPage> generated = std::nullopt,
             std::optional<std::vector<Claim>> claims = std::nullopt)
        : id(id), title(std::move(title)), source(std::move(source)), createdAt(createdAt), blocks(std::move(blocks)),
          sectionPlan(std::move(sectionPlan)), salience(std::move(salience)), generated(std::move(generated)),
          claims(std::move(claims)) {}

    // Words and reading positions (model/BlockCounts.cpp).
    std::int64_t wordCount() const;
    std::int64_t tokenCount() const;
    std::int64_t words(std::int64_t before) const;

    // Claims (model/Claim.cpp): the totals of `claims`, and the text a claim's anchor covers.
    std::optional<ClaimTotals> claimTotals() const;
    std::string text(const Claim& claim) const;

    // Edits and revisions (model/BlockEdit.cpp, model/Revision.cpp).
    BlockChange apply(const BlockEdit& edit, const std::optional<Block>& expecting, Date at);
    std::string mintBlockID();
    void undo(const BlockChange& change, Date at);
    void revise(const std::vector<BlockChange>& changes, Date at);
    void acceptRevision();
    bool undoRevision(Date at);
    std::set<std::string> revisedBlocks() const;

    auto fields() const {
        return std::tie(id, title, source, createdAt, blocks, sectionPlan, salience, generated, claims,
                        secretsConfirmed, blocksMinted, editedAt, session, revision);
    }
    bool operator==(const Document& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static Document fromJson(const ordered_json& value);

    // The stored body: compact JSON. Throws EncodingError for a required number that is not
    // finite; text that is not valid UTF-8 is written with U+FFFD in place of the bad bytes.
    std::string encoded() const;
    // Throws DecodingError; no partial document is ever returned.
    static Document decoded(std::string_view body);
};

}  // namespace nivlet
