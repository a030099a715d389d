#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_set>

#include "model/Document.h"
#include "support/CorpusFiles.h"

namespace nivlet::document_test {
namespace {

using test::readFile;

std::string golden() { return readFile(std::string(NIVLET_FIXTURES) + "/model/all-kinds.json"); }

TEST(DocumentTest, GoldenDocumentReadsAndWritesBackByteEqual) {
    const std::string text = golden();
    ASSERT_FALSE(text.empty());
    const Document doc = Document::decoded(text);

    // Every kind and every optional stored part is present.
    std::set<std::string> kinds;
    for (const Block& b : doc.blocks) kinds.insert(std::string(b.kind.name()));
    EXPECT_EQ(kinds.size(), 9u);
    EXPECT_TRUE(doc.sectionPlan && doc.salience && doc.generated && doc.claims && doc.secretsConfirmed &&
                doc.blocksMinted && doc.editedAt && doc.session && doc.revision && doc.source.record);

    EXPECT_EQ(doc.toJson().dump(2) + "\n", text);  // declared key order, byte for byte
    EXPECT_EQ(Document::decoded(doc.encoded()), doc);
    EXPECT_EQ(doc.blocks[1].runs[2].marks.rawValue, 32);  // an unknown bit is kept
    EXPECT_EQ(doc.sectionPlan->sections[0].genre, Genre::aiReply);
    EXPECT_FALSE(doc.sectionPlan->sections[0].ideaSentences->at(1));
    EXPECT_EQ(doc.createdAt, 787654321.125);
}

// What nlohmann writes for the document's tree, compactly: the bytes a stored body must hold.
std::string treeWritten(const Document& doc) {
    return doc.toJson().dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

TEST(DocumentTest, EncodedIsTheTreeWrittenCompactly) {
    const Document full = Document::decoded(golden());
    EXPECT_EQ(full.encoded(), treeWritten(full));

    // Every escape, well-formed text beyond ASCII and each way bytes can fail to be UTF-8
    // (cut short, overlong, surrogates, past U+10FFFF, a stray continuation byte, cut at the end).
    using namespace std::string_literals;
    const std::vector<std::string> texts{
        "", "plain", "quote \" backslash \\ slash /", "nul \0 controls \x01\x1f del \x7f"s, "\b\f\n\r\t\v",
        "é 中 😀 \u2028 \uFEFF", "\xC3", "a\xC3(b", "\xE2\x82", "\xE2\x82(", "\xF0\x9F\x98", "\xC0\x80",
        "\xED\xA0\x80", "\xED\x9F\xBF", "\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF5", "\x80", "\xFF\xFE",
        "ok\xE0\x9F\x80ok", "\xE0\xA0\x80", "\xF0\x8F\xBF\xBF", "end\xF0",
    };
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::vector<double> sizes{0.1, 1e300, -0.0, 5e-324, 123456789.125, 640, infinity, std::nan("")};
    constexpr auto low = std::numeric_limits<std::int64_t>::min(), high = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        const double size = sizes[i % sizes.size()];
        Document doc(UUID::random(), text, Source(Source::Kind::web, text, text, i % 2 == 0), -size, {});
        doc.blocks = {
            Block(text, Block::Kind::paragraph(), {nivlet::Run(text, Marks(low)), nivlet::Run(text, Marks(high), text)}),
            Block("b2", Block::Kind::heading(high), {}, i % 2 == 0),
            Block("b3", Block::Kind::listItem(low, i % 2 == 0 ? std::optional<std::int64_t>(high) : std::nullopt)),
            Block("b4", Block::Kind::code(text)),
            Block("b5", Block::Kind::table({{text, ""}, {}}), {}, std::nullopt,
                  TableDetail({{{nivlet::Run(text)}, {}}, {}}, {TableDetail::Alignment::center, std::nullopt})),
            Block("b6", Block::Kind::image(text), {nivlet::Run(text)}, std::nullopt, std::nullopt,
                  ImageAsset(text, text, size, 1 / size)),
            Block("b7", Block::Kind::embed(Block::Embed::html), {nivlet::Run("\n" + text + "\n")}),
            Block("b8", Block::Kind::separator()),
        };
        doc.blocksMinted = low + static_cast<std::int64_t>(i);
        doc.secretsConfirmed = i % 3 == 0;
        if (std::isfinite(size)) doc.editedAt = size / 3;
        if (std::isfinite(size)) {
            EXPECT_EQ(doc.encoded(), treeWritten(doc)) << i;
        } else {
            EXPECT_THROW(doc.encoded(), EncodingError) << i;
        }
    }
}

TEST(DocumentTest, MissingOptionalKeysReadAsAbsentAndStayOut) {
    const std::string text =
        R"({"id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","title":"T","source":{"kind":"paste","app":null},)"
        R"("createdAt":1,"blocks":[{"id":"b1","kind":{"listItem":{"depth":0,"ordinal":null}},"runs":[]},)"
        R"({"id":"b2","kind":{"code":{}},"runs":[],"unknown":[1,2]}],"editedAt":null,"future":{"x":1}})";
    const Document doc = Document::decoded(text);
    EXPECT_FALSE(doc.blocksMinted || doc.editedAt || doc.session || doc.revision || doc.claims);
    EXPECT_FALSE(doc.source.app);
    EXPECT_EQ(doc.encoded(),
              R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","title":"T","source":{"kind":"paste"},"createdAt":1.0,)"
              R"("blocks":[{"id":"b1","kind":{"listItem":{"depth":0}},"runs":[]},{"id":"b2","kind":{"code":{}},"runs":[]}]})");
}

TEST(DocumentTest, KindsWriteTheirCaseObjects) {
    const std::vector<std::pair<Block::Kind, std::string>> cases{
        {Block::Kind::paragraph(), R"({"paragraph":{}})"},
        {Block::Kind::heading(2), R"({"heading":{"level":2}})"},
        {Block::Kind::listItem(1), R"({"listItem":{"depth":1}})"},
        {Block::Kind::listItem(0, 3), R"({"listItem":{"depth":0,"ordinal":3}})"},
        {Block::Kind::quote(), R"({"quote":{}})"},
        {Block::Kind::code(), R"({"code":{}})"},
        {Block::Kind::code("c"), R"({"code":{"language":"c"}})"},
        {Block::Kind::table({{"a"}, {"b"}}), R"({"table":{"rows":[["a"],["b"]]}})"},
        {Block::Kind::separator(), R"({"separator":{}})"},
        {Block::Kind::image("x"), R"({"image":{"alt":"x"}})"},
        {Block::Kind::embed(Block::Embed::math), R"({"embed":{"_0":"math"}})"},
    };
    for (const auto& [kind, text] : cases) {
        EXPECT_EQ(kind.toJson().dump(), text);
        EXPECT_EQ(Block::Kind::fromJson(*Json::parseOrdered(text)), kind) << text;
    }
    // A case key beside unknown keys decodes; the contents of a case without values are ignored.
    EXPECT_EQ(Block::Kind::fromJson(*Json::parseOrdered(R"({"x":1,"paragraph":{"level":"?"}})")), Block::Kind::paragraph());
}

// Applies `change` to the golden document's JSON and expects the decode to fail with `message`
// (or any message when it is empty).
struct DecodeFailure {
    const char* what;
    std::function<void(ordered_json&)> change;
    std::string message;
};

TEST(DocumentTest, DecodeFailsAsAWhole) {
    const std::string badKeys = "Invalid number of keys found, expected one.";
    const std::vector<DecodeFailure> cases{
        {"missing id", [](auto& d) { d.erase("id"); }, "No value associated with key \"id\"."},
        {"null title", [](auto& d) { d["title"] = nullptr; }, "No value associated with key \"title\"."},
        {"missing runs", [](auto& d) { d["blocks"][0].erase("runs"); }, ""},
        {"missing marks", [](auto& d) { d["blocks"][0]["runs"][0].erase("marks"); }, ""},
        {"missing heading level", [](auto& d) { d["blocks"][0]["kind"]["heading"] = ordered_json::object(); }, ""},
        {"title not a string", [](auto& d) { d["title"] = 3; }, ""},
        {"blocks not an array", [](auto& d) { d["blocks"] = ordered_json::object(); }, ""},
        {"marks not an integer", [](auto& d) { d["blocks"][0]["runs"][0]["marks"] = 1.5; }, ""},
        {"checked not a boolean", [](auto& d) { d["blocks"][2]["checked"] = "yes"; }, ""},
        {"optional url of the wrong type", [](auto& d) { d["blocks"][1]["runs"][1]["url"] = 1; }, ""},
        {"width as a string", [](auto& d) { d["blocks"][8]["asset"]["width"] = "640"; }, ""},
        {"id not a UUID", [](auto& d) { d["id"] = "b1"; }, ""},
        {"unknown case", [](auto& d) { d["blocks"][0]["kind"] = {{"aside", ordered_json::object()}}; }, badKeys},
        {"no case", [](auto& d) { d["blocks"][0]["kind"] = ordered_json::object(); }, badKeys},
        {"two case keys",
         [](auto& d) { d["blocks"][0]["kind"] = {{"paragraph", ordered_json::object()}, {"quote", ordered_json::object()}}; },
         badKeys},
        {"case value not an object", [](auto& d) { d["blocks"][4]["kind"]["quote"] = true; }, ""},
        {"two check cases",
         [](auto& d) {
             d["claims"][0]["sources"][0]["check"] = *Json::parseOrdered(
                 R"({"passed":{"_0":"code"},"failed":{"_0":{"tooWide":{}}}})");
         },
         badKeys},
        {"empty check", [](auto& d) { d["claims"][0]["sources"][0]["check"] = ordered_json::object(); }, badKeys},
        {"anchor with both cases",
         [](auto& d) { d["claims"][0]["anchor"]["row"] = {{"block", "b7"}, {"row", 0}}; }, badKeys},
        {"source kind in other capitals", [](auto& d) { d["source"]["kind"] = "File"; }, ""},
        {"embed in other capitals", [](auto& d) { d["blocks"][9]["kind"]["embed"]["_0"] = "Mermaid"; }, ""},
        {"alignment unknown", [](auto& d) { d["blocks"][6]["table"]["alignments"][0] = "Center"; }, ""},
        {"quote kind unknown", [](auto& d) { d["claims"][0]["sources"][0]["check"]["passed"]["_0"] = "prose"; }, ""},
        {"empty url", [](auto& d) { d["source"]["url"] = ""; }, ""},
        {"shape kind none", [](auto& d) { d["sectionPlan"]["sections"][0]["shape"]["kind"] = "none"; }, ""},
        {"genre null", [](auto& d) { d["sectionPlan"]["sections"][0]["genre"] = nullptr; }, ""},
        {"genre a number", [](auto& d) { d["sectionPlan"]["sections"][0]["genre"] = 3; }, ""},
        {"session state unknown", [](auto& d) { d["session"]["state"] = "done"; }, ""},
        {"turn without folded", [](auto& d) { d["session"]["turns"][0].erase("folded"); }, ""},
        {"session without turns", [](auto& d) { d["session"].erase("turns"); }, ""},
        {"turn scope unknown", [](auto& d) { d["session"]["turns"][0]["scope"] = "Page"; }, ""},
        {"thread not a UUID", [](auto& d) { d["session"]["turns"][0]["thread"] = "t1"; }, ""},
        {"generated without format", [](auto& d) { d["generated"].erase("format"); }, ""},
        {"read document id not a UUID", [](auto& d) { d["generated"]["documents"][0]["id"] = "x"; }, ""},
        {"salience without model", [](auto& d) { d["salience"].erase("model"); }, ""},
        {"record without at", [](auto& d) { d["source"]["record"].erase("at"); }, ""},
        {"revision without changes", [](auto& d) { d["revision"].erase("changes"); }, ""},
        {"cited file without places", [](auto& d) { d["claims"][0]["sources"][0]["file"].erase("places"); }, ""},
        {"noSuchLines without fileLines",
         [](auto& d) { d["claims"][1]["sources"][1]["check"]["failed"]["_0"]["noSuchLines"] = ordered_json::object(); },
         ""},
    };
    const ordered_json base = *Json::parseOrdered(golden());
    ASSERT_NO_THROW(Document::fromJson(base));
    for (const auto& c : cases) {
        ordered_json changed = base;
        c.change(changed);
        try {
            Document::decoded(changed.dump());
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const DecodingError& e) {
            if (!c.message.empty()) {
                EXPECT_EQ(e.what(), c.message) << c.what;
            }
        }
    }
    EXPECT_THROW(Document::decoded("{\"id\":"), DecodingError);
    EXPECT_THROW(Document::decoded("[]"), DecodingError);
}

// A stored body is read without holding the tree of every block at once; it must read exactly
// as its whole tree does: the same document, or the same first error, whatever the blocks'
// shape and wherever the key stands.
TEST(DocumentTest, ABodyReadsAsItsWholeTreeDoes) {
    const std::string golden = test::readFile(std::string(NIVLET_FIXTURES) + "/model/all-kinds.json");
    const ordered_json base = *Json::parseOrdered(golden);
    const std::string blocks = base["blocks"].dump();
    const std::string rest = R"("id":")" + base["id"].get<std::string>() + R"(","title":"T","source":)" +
                             base["source"].dump() + R"(,"createdAt":1)";
    const std::vector<std::pair<const char*, std::string>> table = {
        {"golden", golden},
        {"blocks first", "{\"blocks\":" + blocks + "," + rest + "}"},
        {"blocks twice, the last one kept", "{" + rest + ",\"blocks\":[7],\"blocks\":" + blocks + "}"},
        {"blocks twice, a bad last one", "{" + rest + ",\"blocks\":" + blocks + ",\"blocks\":[{}]}"},
        {"no blocks", "{" + rest + ",\"blocks\":[]}"},
        {"blocks an object", "{" + rest + ",\"blocks\":{\"blocks\":[]}}"},
        {"blocks a number", "{" + rest + ",\"blocks\":3}"},
        {"a block a number", "{" + rest + ",\"blocks\":[" + base["blocks"][0].dump() + ",3]}"},
        {"a block an array", "{" + rest + ",\"blocks\":[[{\"id\":\"b1\"}]]}"},
        {"a block null", "{" + rest + ",\"blocks\":[null]}"},
        {"two bad blocks: the first is reported", "{" + rest + ",\"blocks\":[{\"id\":1},{\"kind\":2}]}"},
        {"a bad block before a bad title", "{\"blocks\":[{}],\"id\":\"x\"}"},
        {"a bad block after a bad plan", "{" + rest + ",\"sectionPlan\":1,\"blocks\":[{}]}"},
        {"a \"blocks\" key inside a block", "{" + rest + ",\"blocks\":[{\"blocks\":[1]}]}"},
        {"bad JSON after a bad block", "{" + rest + ",\"blocks\":[{}],"},
        {"blocks nested too deep", "{" + rest + ",\"blocks\":[" + std::string(600, '[') + std::string(600, ']') + "]}"},
        {"a document that is an array", "[" + blocks + "]"},
    };
    for (const auto& [name, body] : table) {
        std::optional<Document> fromTree;
        std::string treeError = "not JSON";
        if (const auto tree = Json::parseOrdered(body)) {
            try {
                fromTree = Document::fromJson(*tree);
            } catch (const DecodingError& error) {
                treeError = error.what();
            }
        }
        try {
            const Document read = Document::decoded(body);
            EXPECT_EQ(fromTree, read) << name << ": " << treeError;
        } catch (const DecodingError& error) {
            EXPECT_FALSE(fromTree) << name << ": " << error.what();
            if (treeError != "not JSON") {
                EXPECT_EQ(error.what(), treeError) << name;
            }
        }
    }
}

TEST(DocumentTest, UnknownGenreReadsAsOther) {
    for (const char* genre : {"poetry", "News", "aiReply", "", "AI_REPLY"}) {
        ordered_json plan = *Json::parseOrdered(golden());
        plan["sectionPlan"]["sections"][1]["genre"] = genre;
        const Document doc = Document::fromJson(plan);
        EXPECT_EQ(doc.sectionPlan->sections[1].genre, Genre::other) << genre;
    }
    EXPECT_EQ(rawValue(Genre::aiReply), "ai_reply");
    EXPECT_EQ(allCases<Genre>().size(), 7u);
    EXPECT_EQ(allCases<Genre>()[5], Genre::aiReply);
}

TEST(DocumentTest, NonFiniteImageMeasurementsAreWrittenAsAbsent) {
    Document doc(UUID::random(), "T", Source(Source::Kind::paste), 0, {});
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        Block image("b1", Block::Kind::image("x"), {}, std::nullopt, std::nullopt, ImageAsset("a.png", "a.png", bad, 10.0));
        doc.blocks = {image};
        const std::string body = doc.encoded();
        EXPECT_EQ(body.find("null"), std::string::npos) << body;
        EXPECT_EQ(body.find("width"), std::string::npos) << body;
        const Document back = Document::decoded(body);
        EXPECT_FALSE(back.blocks[0].asset->width);
        EXPECT_EQ(back.blocks[0].asset->height, 10.0);
    }
    // A required date that is not finite cannot be written at all, rather than as null.
    doc.createdAt = std::nan("");
    EXPECT_THROW(doc.encoded(), EncodingError);
}

TEST(DocumentTest, EqualityComparesEveryFieldAndCanonicalText) {
    const Document base = Document::decoded(golden());
    Document other = base;
    EXPECT_EQ(other, base);
    other.editedAt = *other.editedAt + 0.001;
    EXPECT_NE(other, base);
    other = base;
    other.secretsConfirmed.reset();
    EXPECT_NE(other, base);
    other = base;
    other.blocks[4].runs[0].marks = Marks::strong;
    EXPECT_NE(other, base);

    // "é" precomposed and decomposed are the same text: equal and hashed alike.
    const nivlet::Run precomposed("caf\u00e9"), decomposed("cafe\u0301");
    EXPECT_EQ(precomposed, decomposed);
    EXPECT_EQ(std::hash<nivlet::Run>{}(precomposed), std::hash<nivlet::Run>{}(decomposed));
    EXPECT_NE(nivlet::Run("cafe"), precomposed);
    std::unordered_set<Block> set{base.blocks.begin(), base.blocks.end()};
    EXPECT_EQ(set.size(), base.blocks.size());
    EXPECT_TRUE(set.count(base.blocks[3]));
}

TEST(DocumentTest, DerivedMembers) {
    const Document doc = Document::decoded(golden());
    EXPECT_EQ(doc.blocks[1].text(), "Read the guide now");
    EXPECT_EQ(Block("b1", Block::Kind::paragraph()).text(), "");
    std::vector<bool> readable;
    for (const Block& b : doc.blocks) readable.push_back(b.isReadable());
    EXPECT_EQ(readable, (std::vector<bool>{true, true, true, true, true, false, false, false, false, false, false}));
    EXPECT_TRUE(doc.blocks[0].isHeading());
    EXPECT_FALSE(doc.blocks[1].isHeading());

    EXPECT_TRUE(doc.source.isPartial());
    EXPECT_FALSE(Source(Source::Kind::web).isPartial());
    EXPECT_FALSE(Source(Source::Kind::web, std::nullopt, std::nullopt, false).isPartial());

    const TableDetail& detail = *doc.blocks[6].table;
    EXPECT_EQ(detail.alignment(0), TableDetail::Alignment::center);
    EXPECT_FALSE(detail.alignment(1));   // a null entry
    EXPECT_FALSE(detail.alignment(-1));
    EXPECT_FALSE(detail.alignment(2));
    EXPECT_TRUE(detail.runs(1, 0, "Ann"));
    EXPECT_FALSE(detail.runs(1, 0, "Ann "));  // one space apart
    EXPECT_FALSE(detail.runs(2, 0, "Ann"));
    EXPECT_FALSE(detail.runs(-1, 0, "Name"));
    EXPECT_FALSE(detail.runs(0, 2, ""));
    EXPECT_FALSE(detail.runs(0, -1, ""));

    EXPECT_EQ(enumFromRaw<Source::Kind>("research"), Source::Kind::research);
    EXPECT_FALSE(enumFromRaw<Source::Kind>("Research"));
    EXPECT_FALSE(enumFromRaw<Block::Embed>("MATH"));
}

TEST(DocumentTest, MarksAreASetOverTheWholeInteger) {
    Marks m{Marks::emphasis, Marks::strong};
    EXPECT_EQ(m.rawValue, 3);
    EXPECT_TRUE(m.contains(Marks::strong));
    EXPECT_FALSE(m.contains(Marks::code));
    m.insert(Marks(32));
    m.remove(Marks::emphasis);
    EXPECT_EQ(m.rawValue, 34);
    EXPECT_EQ((Marks::code | Marks::link).rawValue, 12);
    EXPECT_EQ(Marks(12).intersection(Marks::link), Marks::link);
    EXPECT_EQ(Marks(13).subtracting(Marks(5)).rawValue, 8);
    EXPECT_TRUE(Marks().isEmpty());
}

}  // namespace
}  // namespace nivlet::document_test
