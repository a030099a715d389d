#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/Marks.h"
#include "platform/Record.h"
#include "platform/Text.h"
#include "reading/IndexSpan.h"

namespace nivlet {

struct ReadingPlan;

// The styled text of one typeset box or table cell: pieces of text in reading order, each with
// the role that picks its face, the document's inline marks and the plan token it belongs to.
struct BoxText {
    // What a piece of text is, and so which face of the style sets it.
    struct Role {
        enum class Kind { body, heading, subheading, label, key, mark, head, cell, term, definition };
        Kind kind = Kind::body;
        bool heavy = false;  // a heavy sentence mark; false for every other role

        Role() = default;
        Role(Kind kind) : kind(kind) {}
        static Role mark(bool heavy) {
            Role role(Kind::mark);
            role.heavy = heavy;
            return role;
        }

        auto fields() const { return std::tie(kind, heavy); }
        bool operator==(const Role&) const = default;
    };

    enum class Alignment { leading, center, trailing };

    // How a block's opening label is set: a list item's lead-in (role `key`, a space after it) or
    // a callout's label (role `label`, upper-cased, a paragraph break after it).
    enum class LabelStyle { key, label };

    struct Piece {
        std::string text;
        Role role;
        Marks marks;
        std::optional<std::int64_t> token;  // absent for spaces, breaks, label joiners and sentence marks

        Piece() = default;
        Piece(std::string text, Role role, Marks marks, std::optional<std::int64_t> token)
            : text(std::move(text)), role(role), marks(marks), token(token) {}

        auto fields() const { return std::tie(text, role, marks, token); }
        bool operator==(const Piece& other) const { return Record::same(*this, other); }
    };

    static constexpr std::string_view paragraphBreak = "\n";
    static constexpr std::string_view lineBreak = "\u2028";

    std::vector<Piece> pieces;
    std::optional<double> line;  // a fixed line height for every paragraph; absent: by role
    Alignment alignment = Alignment::leading;

    BoxText() = default;
    BoxText(std::vector<Piece> pieces, std::optional<double> line, Alignment alignment)
        : pieces(std::move(pieces)), line(line), alignment(alignment) {}
    // The text of the plan's tokens (all of one block) as a box shows it: words with their marks,
    // the white space between them as one space or one line break, an opening label as its own
    // pieces (when `labelStyle` is given and the tokens start the block; `labelLength` in UTF-16
    // units from the block's start), and after the last word of each sentence in `marks` that
    // sentence's mark.
    BoxText(const ReadingPlan& plan, IndexSpan tokens, Role role, std::int64_t labelLength,
            std::optional<LabelStyle> labelStyle, const std::map<std::int64_t, std::string>& marks);

    // Where each token's characters lie in the joined text (UTF-16), one range per token even
    // when its word is split into pieces.
    std::map<std::int64_t, Text::Range> tokenRanges() const;

    // A sentence mark: a no-break space and the label, or a black circle for an empty label.
    static std::string markText(std::string_view label);
    // Every mark but an empty one and "inference" is heavy.
    static bool markIsHeavy(std::string_view label);

    auto fields() const { return std::tie(pieces, line, alignment); }
    bool operator==(const BoxText& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
