#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "model/Block.h"
#include "model/BlockChange.h"
#include "platform/EnumCoder.h"
#include "platform/Error.h"

namespace nivlet {

// One change to a document's list of blocks: replace one block by one or more, insert blocks
// after a block (or at the start), or delete one block. Carried out by Document::apply, which
// returns the BlockChange that Document::undo reverses.
struct BlockEdit {
    // `delete_` is the case "delete" (a C++ keyword).
    enum class Action { replace, insert, delete_ };

    // Why apply refused an edit. It carries no sentence: callers that show it word it
    // themselves. The document is unchanged whenever it is thrown.
    class Failure : public Error {
    public:
        struct NoBlock {  // the named block is not in the document ("" when a replace or delete names none)
            std::string block;
            auto fields() const { return std::tie(block); }
        };
        struct Changed {  // the named block no longer equals the block the caller expected
            std::string block;
            auto fields() const { return std::tie(block); }
        };
        struct Nothing {  // a replace or insert without blocks to place
            auto fields() const { return std::tuple<>(); }
        };
        struct Exhausted {  // no block number is left above the highest one given out
            auto fields() const { return std::tuple<>(); }
        };
        using Value = std::variant<NoBlock, Changed, Nothing, Exhausted>;

        static Failure noBlock(std::string block) { return Failure(NoBlock{std::move(block)}); }
        static Failure changed(std::string block) { return Failure(Changed{std::move(block)}); }
        static Failure nothing() { return Failure(Nothing{}); }
        static Failure exhausted() { return Failure(Exhausted{}); }

        template <class Case>
        bool is() const { return std::holds_alternative<Case>(value_); }
        template <class Case>
        const Case* as() const { return std::get_if<Case>(&value_); }
        const Value& value() const { return value_; }

        auto fields() const { return std::tie(value_); }
        bool operator==(const Failure& other) const { return Record::same(*this, other); }

    private:
        explicit Failure(Value value) : Error(""), value_(std::move(value)) {}
        Value value_;
    };

    Action action = Action::replace;
    std::optional<std::string> block;  // the block the edit is about; for insert, the block to insert after
    std::vector<Block> blocks;         // the new content; of each only kind and runs are used

    BlockEdit() = default;
    BlockEdit(Action action, std::optional<std::string> block, std::vector<Block> blocks)
        : action(action), block(std::move(block)), blocks(std::move(blocks)) {}

    static BlockEdit replace(std::string block, std::vector<Block> with) {
        return {Action::replace, std::move(block), std::move(with)};
    }
    static BlockEdit insert(std::vector<Block> blocks, std::optional<std::string> after = std::nullopt) {
        return {Action::insert, std::move(after), std::move(blocks)};
    }
    static BlockEdit delete_(std::string block) { return {Action::delete_, std::move(block), {}}; }

    auto fields() const { return std::tie(action, block, blocks); }
    bool operator==(const BlockEdit& other) const { return Record::same(*this, other); }

    ordered_json toJson() const;
    static BlockEdit fromJson(const ordered_json& value);
};

template <>
struct EnumNames<BlockEdit::Action> {
    static constexpr std::array<std::string_view, 3> names{"replace", "insert", "delete"};
};

// The number of a block id: the integer after the leading "b" (an optional sign, then decimal
// digits that fit 64 bits). "b007" is 7; "intro", "b", "B3" and "b3a" have none.
std::optional<std::int64_t> blockNumber(std::string_view id);

// The first block with this id, or null.
const Block* findBlock(const std::vector<Block>& blocks, std::string_view id);

// Whether a block still has the kind and runs it was placed with. Ids, checkboxes and table or
// image detail are left out: ticking a box is not an edit of what was placed.
bool samePlacedContent(const Block& a, const Block& b);

}  // namespace nivlet
