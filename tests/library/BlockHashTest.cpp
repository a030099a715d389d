/*
 * Pins down what the hash of a document's blocks depends on. Fixed digests hold the format still,
 * comparisons against a base block show which details count, and a byte stream built by hand shows
 * how a table is fed to SHA-256. The tests share no state, only the paragraph() helper, and can
 * run in any order.
 */
#include "library/BlockHash.h"

#include "platform/SHA256.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace nivlet::block_hash_test {
namespace {

using K = Block::Kind;

Block paragraph(std::string id, std::string text) {
    return Block(std::move(id), K::paragraph(), {nivlet::Run(std::move(text))});
}

// Literal digests catch a change in the byte format that the comparisons below would miss, since
// those hash both sides with the same code.
TEST(BlockHash, WorkedExamples) {
    EXPECT_EQ(blocksHash(std::vector<Block>{}), "af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc");
    EXPECT_EQ(blocksHash({paragraph("b1", "Hi")}),
              "b080588a440ec3f93ba5bef79579725a44de202b1a82feed47f99004dce879d0");
    EXPECT_EQ(blocksHash({Block("b1", K::heading(2), {nivlet::Run("Title")}),
                          Block("b2", K::listItem(0, 3), {nivlet::Run("x")}, true)}),
              "3319229bf573a764ae558717f46ea990d9132757bb958428c1218480b881fe88");
}

// The documents differ in id, title, source, blocksMinted and editedAt but hold equal blocks, so
// equal hashes show that none of these gets in.
TEST(BlockHash, OnlyTheBlocksCount) {
    Document a(UUID::random(), "One title", Source(Source::Kind::web, "Safari", "https://example.com"), 10,
               {paragraph("b1", "Same words")});
    Document b(UUID::random(), "Another title", Source(Source::Kind::paste), 99, {paragraph("b1", "Same words")});
    b.blocksMinted = 7;
    b.editedAt = 5;
    EXPECT_EQ(blocksHash(a), blocksHash(b));
    EXPECT_EQ(blocksHash(a), blocksHash(a.blocks));
}

TEST(BlockHash, EveryStoredDetailOfABlockCounts) {
    const Block base("b1", K::paragraph(), {nivlet::Run("word", Marks::link, "https://a.example/x")}, false,
                     std::nullopt, ImageAsset("images/a.png", "b1.png", 10, 20));
    const std::string baseHash = blocksHash({base});
    struct Change {
        std::string what;
        std::function<void(Block&)> apply;
        bool changesHash;
    };
    // Each change is made to a fresh copy of the base and compared with the base alone. An
    // unchecked box (false) differs from no box (absent), and the same word split into two runs
    // differs from one run. Of the asset only the source counts: its file name and size may change
    // without changing the hash.
    const std::vector<Change> changes = {
        {"id", [](Block& b) { b.id = "b2"; }, true},
        {"marks", [](Block& b) { b.runs[0].marks = Marks(Marks::link | Marks::strong); }, true},
        {"url absent", [](Block& b) { b.runs[0].url.reset(); }, true},
        {"url empty", [](Block& b) { b.runs[0].url = ""; }, true},
        {"unchecked to absent", [](Block& b) { b.checked.reset(); }, true},
        {"unchecked to checked", [](Block& b) { b.checked = true; }, true},
        {"asset source", [](Block& b) { b.asset->source = "images/b.png"; }, true},
        {"asset file", [](Block& b) { b.asset->file = "other.png"; }, false},
        {"asset size", [](Block& b) { b.asset->width = 11; b.asset->height.reset(); }, false},
        {"run split", [](Block& b) { b.runs = {nivlet::Run("wo", Marks::link, "https://a.example/x"),
                                              nivlet::Run("rd", Marks::link, "https://a.example/x")}; }, true},
        {"decomposed text", [](Block& b) { b.runs[0].text = "wo\u0301rd"; }, true},
    };
    for (const auto& change : changes) {
        Block changed = base;
        change.apply(changed);
        EXPECT_EQ(blocksHash({changed}) != baseHash, change.changesHash) << change.what;
    }
    // Precomposed and decomposed forms are hashed as stored.
    EXPECT_NE(blocksHash({paragraph("b1", "caf\u00E9")}), blocksHash({paragraph("b1", "cafe\u0301")}));
}

// The list puts near neighbours side by side: no language and an empty one, a row of two cells and
// two rows of one. The set merges equal hashes, so a single collision makes it smaller than the
// list.
TEST(BlockHash, KindsAndTheirValuesAreToldApart) {
    const std::vector<K> kinds = {
        K::paragraph(),       K::heading(1),           K::heading(2),        K::listItem(0),
        K::listItem(0, 0),    K::listItem(1, 0),       K::quote(),           K::code(),
        K::code(""),          K::code("swift"),        K::table({}),         K::table({{}}),
        K::table({{"a"}}),    K::table({{"a", "b"}}),  K::table({{"a"}, {"b"}}), K::separator(),
        K::image(""),         K::image("alt"),         K::embed(Block::Embed::mermaid),
        K::embed(Block::Embed::math), K::embed(Block::Embed::html),
    };
    std::set<std::string> hashes;
    for (const auto& kind : kinds) hashes.insert(blocksHash({Block("b1", kind)}));
    EXPECT_EQ(hashes.size(), kinds.size());
}

TEST(BlockHash, TableDetailIsHashedAsItsCompactJson) {
    // The stream of one table block, built by hand: the detail goes in as the JSON text
    // {"cells":[[[{"text":"a\/b","marks":2,"url":"x"}]]],"alignments":["center",null]}.
    TableDetail detail({{{nivlet::Run("a/b", Marks::strong, "x")}}}, {TableDetail::Alignment::center, std::nullopt});
    const Block table("b1", K::table({{"a/b"}}), {}, std::nullopt, detail);
    // The slash is escaped as "\/" and the missing second alignment is written as null; either one
    // spelled differently would give another digest.
    const std::string json = R"({"cells":[[[{"text":"a\/b","marks":2,"url":"x"}]]],"alignments":["center",null]})";

    std::string stream;
    // Eight bytes, lowest first: 5 becomes 05 and seven zero bytes. The cast to unsigned keeps the
    // shift free of sign bits.
    auto integer = [&](std::int64_t v) {
        for (int i = 0; i < 8; ++i) stream += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xff);
    };
    // The length goes first, so neighbouring strings cannot run together: "ab", "c" and "a", "bc"
    // give different streams. "b1" takes 8 + 2 = 10 bytes.
    auto string = [&](const std::string& s) {
        integer(static_cast<std::int64_t>(s.size()));
        stream += s;
    };
    integer(1);
    string("b1");
    integer(5);
    integer(1);
    integer(1);
    string("a/b");
    string(json);
    integer(0);
    EXPECT_EQ(blocksHash({table}), hexPairs(SHA256::of(stream)));

    // Without a detail nothing stands in its place; an unwritable detail adds nothing either.
    Block plain = table;
    plain.table.reset();
    Block broken = table;
    // A lone FF byte is not valid UTF-8, so this detail cannot be written as JSON; the block then
    // hashes like the one whose detail was removed.
    broken.table->cells[0][0][0].text = "\xff";
    EXPECT_EQ(blocksHash({broken}), blocksHash({plain}));
}

}  // namespace
}  // namespace nivlet::block_hash_test
