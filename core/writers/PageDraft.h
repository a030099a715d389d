#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/Document.h"
#include "platform/EnumCoder.h"
#include "platform/Record.h"

namespace nivlet {

// A page a model wrote about the reader's own work, as it arrives: sections of blocks, and claims
// on stretches of those blocks with their sources and, optionally, the takeaway each supports.
// It becomes a library document with a heading per section, numbered blocks and claims, and a
// gist with takeaways tied to the sentences that bear them out.
struct PageDraft {
    struct DraftClaim {
        struct TextSpan {
            std::int64_t start = 0;   // UTF-16 units into the block's text, as claims anchor
            std::int64_t length = 0;
            auto fields() const { return std::tie(start, length); }
        };
        struct Row {
            std::int64_t row = 0;
            auto fields() const { return std::tie(row); }
        };
        struct Anchor : TaggedUnion<TextSpan, Row> {
            using TaggedUnion::TaggedUnion;
            bool operator==(const Anchor& other) const { return Record::same(*this, other); }
        };

        Anchor anchor;
        bool isInference = false;
        std::vector<SourceRef> sources;
        std::optional<std::string> takeaway;

        auto fields() const { return std::tie(anchor, isInference, sources, takeaway); }
        bool operator==(const DraftClaim& other) const { return Record::same(*this, other); }
    };

    struct DraftBlock {
        Block::Kind kind;
        std::vector<Run> runs;
        std::vector<DraftClaim> claims;

        auto fields() const { return std::tie(kind, runs, claims); }
        bool operator==(const DraftBlock& other) const { return Record::same(*this, other); }
    };

    struct Section {
        std::string heading;
        std::optional<std::string> key;  // carried with the section; the page does not use it
        std::vector<DraftBlock> blocks;

        auto fields() const { return std::tie(heading, key, blocks); }
        bool operator==(const Section& other) const { return Record::same(*this, other); }
    };

    std::optional<std::string> title;
    std::optional<std::string> gist;
    std::vector<Section> sections;

    // Block ids "b1", "b2", … run through the whole page, each section's level-2 heading included;
    // claim ids "c1", "c2", … in the same order.
    std::vector<Block> blocks() const;
    std::vector<Claim> claims() const;

    // The page as a research document. The draft's own title is not used: the caller names the
    // page. Never fails.
    Document document(const UUID& id, std::string title, Date createdAt, std::optional<std::string> app,
                      std::string model, GeneratedPage generated) const;

    auto fields() const { return std::tie(title, gist, sections); }
    bool operator==(const PageDraft& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
