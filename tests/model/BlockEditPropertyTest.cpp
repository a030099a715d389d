#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "EditFixtures.h"
#include "model/BlockEdit.h"
#include "model/Document.h"

// Random documents and random edit sequences from fixed seeds: every sequence, undone in
// reverse, gives back the original blocks and claims exactly, blocksMinted never goes down,
// and no id is ever given to a second block.

namespace nivlet::block_edit_property_test {
namespace {

using namespace edit_fixtures;

struct Random {
    std::mt19937_64 engine;
    explicit Random(std::uint64_t seed) : engine(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& list) { return list[static_cast<std::size_t>(below(static_cast<int>(list.size())))]; }
};

const std::vector<std::string> words{"alpha", "beta", "é", "gamma ", "δ", "", "x y"};

std::vector<nivlet::Run> randomRuns(Random& r) {
    std::vector<nivlet::Run> runs;
    for (int i = r.below(4); i > 0; --i) {
        nivlet::Run run(r.pick(words), Marks(r.below(32)));
        if (r.chance(20)) run.url = "https://example.com/" + std::to_string(r.below(9));
        runs.push_back(std::move(run));
    }
    return runs;
}

Block randomBlock(Random& r, std::string id) {
    Block b(std::move(id), Block::Kind::paragraph(), randomRuns(r));
    switch (r.below(9)) {
        case 0: break;
        case 1: b.kind = Block::Kind::heading(1 + r.below(3)); break;
        case 2:
            b.kind = Block::Kind::listItem(r.below(3), r.chance(50) ? std::optional<std::int64_t>(r.below(9)) : std::nullopt);
            if (r.chance(50)) b.checked = r.chance(50);
            break;
        case 3: b.kind = Block::Kind::quote(); break;
        case 4: b.kind = Block::Kind::code(r.chance(50) ? std::optional<std::string>("c") : std::nullopt); break;
        case 5:
            b.kind = Block::Kind::table({{r.pick(words)}, {r.pick(words)}});
            b.table = TableDetail{{{randomRuns(r)}, {randomRuns(r)}}, {std::nullopt}};
            break;
        case 6: b.kind = Block::Kind::separator(); break;
        case 7:
            b.kind = Block::Kind::image(r.pick(words));
            b.asset = ImageAsset{"a.png", "a.png", 3.5, 2};
            break;
        default: b.kind = Block::Kind::embed(Block::Embed::math); break;
    }
    return b;
}

Document randomDocument(Random& r) {
    Document d;
    d.title = "random";
    std::vector<std::string> ids;
    std::vector<int> numbers(20);
    for (int i = 0; i < 20; ++i) numbers[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(numbers.begin(), numbers.end(), r.engine);
    for (int i = 0, n = r.below(9); i < n; ++i) ids.push_back("b" + std::to_string(numbers[static_cast<std::size_t>(i)]));
    if (r.chance(25)) ids.push_back("intro");
    if (r.chance(15)) ids.push_back("b0" + std::to_string(numbers[19]));  // b0N has the number N
    std::shuffle(ids.begin(), ids.end(), r.engine);
    for (const std::string& id : ids) d.blocks.push_back(randomBlock(r, id));
    if (r.chance(40)) d.blocksMinted = r.below(26);
    if (r.chance(70)) {
        d.claims.emplace();
        for (int i = r.below(6); i > 0; --i) {
            const std::string block = !ids.empty() && r.chance(85) ? r.pick(ids) : "b99";
            const std::string id = "c" + std::to_string(d.claims->size() + 1);
            d.claims->push_back(r.chance(50) ? spanClaim(id, block) : rowClaim(id, block));
        }
    }
    return d;
}

BlockEdit randomEdit(Random& r, const Document& d) {
    std::optional<std::string> target;
    if (!d.blocks.empty() && r.chance(85))
        target = r.pick(d.blocks).id;
    else if (r.chance(50))
        target = "b999";
    std::vector<Block> given;
    for (int i = r.chance(10) ? 0 : 1 + r.below(3); i > 0; --i)
        given.push_back(randomBlock(r, r.chance(50) ? "b1" : "given"));  // given ids are never used
    return BlockEdit(static_cast<BlockEdit::Action>(r.below(3)), target, std::move(given));
}

std::optional<Block> randomExpectation(Random& r, const Document& d, const BlockEdit& edit) {
    const Block* named = edit.block ? findBlock(d.blocks, *edit.block) : nullptr;
    if (!named || r.chance(60)) return std::nullopt;
    Block expected = *named;
    if (r.chance(25)) expected.runs.push_back(nivlet::Run("since changed"));
    return expected;
}

bool idsUnique(const Document& d) {
    std::set<std::string> seen;
    for (const Block& b : d.blocks)
        if (!seen.insert(b.id).second) return false;
    return true;
}

struct Applied {
    Document before;
    BlockChange change;
};

// Applies a random sequence, checking each step; returns the successful steps in order.
std::vector<Applied> applyRandomSequence(Random& r, Document& d, std::set<std::string>& everSeen, int seed) {
    std::vector<Applied> applied;
    for (int step = 0, steps = 1 + r.below(12); step < steps; ++step) {
        const BlockEdit edit = randomEdit(r, d);
        const std::optional<Block> expected = randomExpectation(r, d, edit);
        const Document before = d;
        const Date at = 100 + step;
        try {
            const BlockChange change = d.apply(edit, expected, at);
            EXPECT_TRUE(idsUnique(d)) << "seed " << seed;
            EXPECT_GE(d.blocksMinted.value_or(0), before.blocksMinted.value_or(0)) << "seed " << seed;
            EXPECT_EQ(d.editedAt, at);
            for (std::size_t k = 0; k < change.added.size(); ++k) {
                const bool keepsReplacedID = edit.action == BlockEdit::Action::replace && k == 0;
                if (!keepsReplacedID) {
                    EXPECT_FALSE(everSeen.count(change.added[k])) << "seed " << seed << " reused " << change.added[k];
                }
                everSeen.insert(change.added[k]);
                EXPECT_TRUE(findBlock(d.blocks, change.added[k]));
            }
            if (d.claims) {
                for (const Claim& c : *d.claims) {
                    for (const Block& gone : change.removed) EXPECT_NE(c.anchor.block(), gone.id) << "seed " << seed;
                }
            }
            applied.push_back({before, change});
        } catch (const BlockEdit::Failure&) {
            EXPECT_EQ(d, before) << "seed " << seed << ": a failed edit changed the document";
        }
    }
    return applied;
}

std::set<std::string> idsOf(const Document& d) {
    std::set<std::string> out;
    for (const Block& b : d.blocks) out.insert(b.id);
    return out;
}

TEST(BlockEditPropertyTest, RandomSequencesUndoneInReverseGiveBackTheOriginal) {
    for (int seed = 1; seed <= 400; ++seed) {
        Random r(static_cast<std::uint64_t>(seed));
        const Document original = randomDocument(r);
        Document d = original;
        std::set<std::string> everSeen = idsOf(original);
        const std::vector<Applied> applied = applyRandomSequence(r, d, everSeen, seed);

        for (auto step = applied.rbegin(); step != applied.rend(); ++step) {
            const std::optional<std::int64_t> minted = d.blocksMinted;
            d.undo(step->change, 500);
            EXPECT_EQ(d.blocks, step->before.blocks) << "seed " << seed;
            EXPECT_EQ(d.claims, step->before.claims) << "seed " << seed;
            EXPECT_EQ(d.blocksMinted, minted) << "seed " << seed << ": undo touched blocksMinted";
            EXPECT_TRUE(idsUnique(d)) << "seed " << seed;
        }
        EXPECT_EQ(d.blocks, original.blocks) << "seed " << seed;
        EXPECT_EQ(d.claims, original.claims) << "seed " << seed;
        EXPECT_GE(d.blocksMinted.value_or(0), original.blocksMinted.value_or(0)) << "seed " << seed;

        // After everything was taken back, new blocks still get numbers never seen before.
        const BlockChange fresh = d.apply(BlockEdit::insert({para("x"), para("y")}), std::nullopt, 600);
        for (const std::string& id : fresh.added) EXPECT_FALSE(everSeen.count(id)) << "seed " << seed << " reused " << id;
    }
}

TEST(BlockEditPropertyTest, RandomSequencesAsARevisionUndoToTheOriginalUnlessTheReaderEditedThem) {
    for (int seed = 1001; seed <= 1300; ++seed) {
        Random r(static_cast<std::uint64_t>(seed));
        const Document original = randomDocument(r);
        Document d = original;
        std::set<std::string> everSeen = idsOf(original);
        std::vector<BlockChange> changes;
        for (const Applied& a : applyRandomSequence(r, d, everSeen, seed)) changes.push_back(a.change);
        d.revise(changes, 300);
        if (changes.empty()) {
            EXPECT_FALSE(d.revision);
            continue;
        }

        // A revision that deleted a block it had placed itself cannot be undone by id.
        bool allAddedPresent = true;
        for (const std::string& id : d.revision->added()) allAddedPresent = allAddedPresent && findBlock(d.blocks, id);

        const std::set<std::string> revised = d.revisedBlocks();
        if (!revised.empty() && r.chance(50)) {
            // The reader edits a block the revision placed: undoing must not take that away.
            Document edited = d;
            auto it = revised.begin();
            std::advance(it, r.below(static_cast<int>(revised.size())));
            for (Block& b : edited.blocks)
                if (b.id == *it) b.runs.push_back(nivlet::Run(" the reader's words"));
            const Document before = edited;
            EXPECT_FALSE(edited.undoRevision(400)) << "seed " << seed;
            EXPECT_EQ(edited, before) << "seed " << seed;
        }

        const Document before = d;
        const bool undone = d.undoRevision(400);
        EXPECT_EQ(undone, allAddedPresent) << "seed " << seed;
        if (!undone) {
            EXPECT_EQ(d, before) << "seed " << seed;
            continue;
        }
        EXPECT_FALSE(d.revision);
        EXPECT_EQ(d.blocks, original.blocks) << "seed " << seed;
        EXPECT_EQ(d.claims, original.claims) << "seed " << seed;
        EXPECT_EQ(d.blocksMinted, before.blocksMinted) << "seed " << seed;
        EXPECT_EQ(d.editedAt, 400);
    }
}

}  // namespace
}  // namespace nivlet::block_edit_property_test
