#include "toolservers/AgentReading.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/AgentWire.h"
#include "agent/MCPMessage.h"
#include "toolservers/AgentText.h"
#include "model/BlockMarkdown.h"
#include "platform/Text.h"
#include "AgentFakeRoads.h"
#include "support/RepeatedText.h"

namespace nivlet::agent_reading_test {
namespace {

using test::filledTo;

const std::string key = "sk-ant-api03-" + std::string(40, 'k');
const std::string withheld(AgentLibrary::withheld);

Block paragraph(std::string id, std::string text) {
    return Block(std::move(id), Block::Kind::paragraph(), {Run(std::move(text))});
}

// A paragraph whose entry ("[bN]\n" and its text) is `characters` user-perceived characters
// long, each made of two scalars, so a count of bytes or scalars would be wrong.
Block sized(int number, std::size_t characters) {
    const std::string id = "b" + std::to_string(number);
    std::string text;
    for (std::size_t i = id.size() + 3; i < characters; ++i) text += "e\u0301";
    return paragraph(id, text);
}

Document documentOf(std::vector<Block> blocks, std::string title = "Long") {
    return Document(numberedID(1), std::move(title), Source(Source::Kind::web), 0, std::move(blocks));
}

json read(const Document& document, std::int64_t from) {
    return json::parse(AgentLibrary::reading(document, {}, {}, from));
}

TEST(AgentReadingTest, PagesHoldAtMostTheLimitOfCharactersAndTheFirstEntryWhole) {
    struct Row {
        const char* name;
        std::vector<Block> blocks;
        std::int64_t from;
        std::size_t shown;                    // entries in the page
        std::int64_t start;
        std::optional<std::int64_t> nextFrom;
    };
    const std::vector<Row> table = {
        {"exactly the limit", {sized(1, 30000), sized(2, 29998), sized(3, 10)}, 0, 2, 0, 2},
        {"one over the limit", {sized(1, 30000), sized(2, 29999), sized(3, 10)}, 0, 1, 0, 1},
        {"a first entry beyond the limit", {sized(1, 70000), sized(2, 10)}, 0, 1, 0, 1},
        {"a first entry beyond the limit, alone", {sized(1, 70000)}, 0, 1, 0, std::nullopt},
        {"from the middle", {sized(1, 70000), sized(2, 10), sized(3, 10)}, 1, 2, 1, std::nullopt},
        {"from before the start", {sized(1, 10), sized(2, 10)}, -3, 2, 0, std::nullopt},
        {"from beyond the end", {sized(1, 10), sized(2, 10)}, 50, 0, 2, std::nullopt},
    };
    for (const Row& row : table) {
        const json reply = read(documentOf(row.blocks), row.from);
        const std::string markdown = reply["markdown"];
        std::size_t entries = 0;
        for (std::size_t at = 0; (at = markdown.find("[b", at)) != std::string::npos; ++at) ++entries;
        EXPECT_EQ(entries, row.shown) << row.name;
        EXPECT_EQ(reply["blocks"], json({{"from", row.start}, {"count", row.blocks.size()}})) << row.name;
        EXPECT_EQ(reply.contains("next_from") ? std::optional<std::int64_t>(reply["next_from"]) : std::nullopt,
                  row.nextFrom)
            << row.name;
    }
    // The blocks shown are whole and separated by a blank line.
    const json reply = read(documentOf({paragraph("b1", "One"), paragraph("b2", "Two")}), 0);
    EXPECT_EQ(reply["markdown"], "[b1]\nOne\n\n[b2]\nTwo");
}

// A page that would not fit the agent socket's line shows what fits and says so; reading goes
// on with the next block. Units of every cost once escaped twice: plain letters, quotes and
// backslashes, line feeds, other control characters and characters of several scalars.
TEST(AgentReadingTest, ABlockLongerThanTheLineIsCutToFitAndReadingGoesOn) {
    struct Row {
        const char* name;
        std::string unit;
        std::size_t bytes;
    };
    const std::vector<Row> table = {
        {"letters", "A long paragraph. ", 9'500'000},
        {"quotes and backslashes", "\"q\" \\ ", 3'000'000},
        {"line feeds", "x\n", 6'000'000},
        {"control characters", "\x01\x1f", 1'500'000},
        {"accents", "e\u0301", 9'000'000},
    };
    for (const Row& row : table) {
        const std::string text = filledTo(row.unit, row.bytes);
        const Document document = documentOf({paragraph("b1", text), paragraph("b2", "After")});
        const std::string line = MCPMessage::toolResult(AgentLibrary::reading(document, {}, {}, 0), false, json(1));
        EXPECT_LE(line.size(), AgentWire::maxLine) << row.name;
        EXPECT_GT(line.size(), AgentWire::maxLine - (128u << 10)) << row.name << ": far less than fits is shown";
        const json reply = json::parse(json::parse(line).at("result").at("content").at(0).at("text").get<std::string>());
        const std::string markdown = reply.at("markdown");
        const std::size_t note = markdown.rfind("\n\n[cut to fit: block b1 shows ");
        ASSERT_NE(note, std::string::npos) << row.name;
        // What is shown is the start of the block's Markdown, counted in its characters.
        const std::string whole = BlockMarkdown::text(document.blocks[0]);
        const std::string shown = markdown.substr(5, note - 5);
        EXPECT_TRUE(markdown.starts_with("[b1]\n") && whole.starts_with(shown)) << row.name;
        EXPECT_EQ(markdown.substr(note), "\n\n[cut to fit: block b1 shows " + std::to_string(Text::graphemeCount(shown)) +
                                             " of its " + std::to_string(Text::graphemeCount(whole)) + " characters]")
            << row.name;
        EXPECT_EQ(reply.at("next_from"), 1) << row.name;
        EXPECT_EQ(read(document, 1).at("markdown"), "[b2]\nAfter") << row.name;
    }
    // Blocks that each fit but not together: the page stops before the one that does not fit,
    // though its characters are well under the limit (each is a letter with 300 accents).
    const std::string heavy = filledTo("e" + filledTo("\u0301", 300), 4'500'000);
    const json reply = read(documentOf({paragraph("b1", heavy), paragraph("b2", heavy)}), 0);
    EXPECT_EQ(reply.at("markdown"), "[b1]\n" + heavy);
    EXPECT_EQ(reply.at("next_from"), 1);
}

// The reply as the agent gets it through the socket: checked to fit the line, then read back.
json carried(const std::string& reply, const char* name) {
    const std::string line = MCPMessage::toolResult(reply, false, json(1));
    EXPECT_LE(line.size(), AgentWire::maxLine) << name;
    return json::parse(json::parse(line).at("result").at("content").at(0).at("text").get<std::string>());
}

// `text` cut to fit says how much of the whole, of `characters` characters, it shows, and shows
// the start of it.
void expectCut(const std::string& text, const std::string& whole, std::size_t characters, const char* name) {
    const std::size_t note = text.rfind("\n\n[cut to fit: shows ");
    ASSERT_NE(note, std::string::npos) << name;
    const std::string shown = text.substr(0, note);
    EXPECT_TRUE(whole.starts_with(shown)) << name;
    EXPECT_EQ(text.substr(note), "\n\n[cut to fit: shows " + std::to_string(Text::graphemeCount(shown)) + " of its " +
                                     std::to_string(characters) + " characters]")
        << name;
}

// Highlights and notes go into every page. One over the line is cut to fit beside the page, so
// a document with a long highlight is read from every block, the cut block included.
TEST(AgentReadingTest, LongHighlightsAndNotesAreCutToFitBesideEveryPage) {
    const std::string sentence = filledTo("A long sentence that never ends, ", 9'500'000);
    const std::size_t characters = sentence.size();  // ASCII: a character a byte
    const Document document = documentOf({paragraph("b1", sentence), paragraph("b2", "After")}, "Long " + filledTo("t", 100));
    Highlight highlight;
    highlight.text = sentence;
    highlight.highlightedAt = 10;
    Highlight small = highlight;
    small.text = "A long sentence";
    const std::string note = filledTo("My \"note\"\n", 1'000'000);
    const std::vector<MarginThread> threads = {
        MarginThread::readerNote(document.id, WordRange(0, 3, sentence, std::nullopt, std::nullopt), note, 30)};

    const json first = carried(AgentLibrary::reading(document, {highlight, small}, threads, 0), "from 0");
    EXPECT_TRUE(first.at("markdown").get<std::string>().starts_with("[b1]\nA long sentence"));
    EXPECT_NE(first.at("markdown").get<std::string>().find("[cut to fit: block b1 shows "), std::string::npos);
    EXPECT_EQ(first.at("next_from"), 1);
    const json next = carried(AgentLibrary::reading(document, {highlight, small}, threads, 1), "from 1");
    EXPECT_EQ(next.at("markdown"), "[b2]\nAfter");
    EXPECT_FALSE(next.contains("next_from"));
    for (const json* reply : {&first, &next}) {
        const json& highlights = reply->at("highlights");
        ASSERT_EQ(highlights.size(), 2u);
        expectCut(highlights[0].at("words"), sentence, characters, "highlighted words");
        EXPECT_EQ(highlights[1].at("words"), "A long sentence") << "short texts stay whole";
        ASSERT_EQ(reply->at("notes").size(), 1u);
        expectCut(reply->at("notes")[0].at("words"), sentence, characters, "the words of a note");
        EXPECT_EQ(reply->at("document").at("title"), document.title);
        EXPECT_FALSE(reply->contains("left_out"));
    }
    // A note of 1 MB fits beside the short page whole, and beside the cut block only in part.
    EXPECT_EQ(next.at("notes")[0].at("note"), note);
    expectCut(first.at("notes")[0].at("note"), note, Text::graphemeCount(note), "the note beside the cut block");

    // get_notes carries the notes alone, cut the same way.
    const std::vector<MarginThread> longNote = {
        MarginThread::readerNote(document.id, WordRange(0, 3, "A long", std::nullopt, std::nullopt), sentence, 30)};
    const json notes = carried(AgentLibrary::notes(longNote, summaryOf(1, "Long")), "get_notes");
    expectCut(notes.at("notes")[0].at("note"), sentence, characters, "get_notes");
}

// So many highlights that even their dates do not fit: the last ones are left out, and the
// reply says how many.
TEST(AgentReadingTest, HighlightsBeyondTheLineAreLeftOutAndCounted) {
    std::vector<Highlight> highlights(100'000);
    for (std::size_t i = 0; i < highlights.size(); ++i) {
        highlights[i].text = "words " + std::to_string(i);
        highlights[i].highlightedAt = static_cast<Date>(i);
    }
    const json reply = carried(AgentLibrary::reading(documentOf({paragraph("b1", "One")}), highlights, {}, 0), "many");
    EXPECT_EQ(reply.at("markdown"), "[b1]\nOne");
    const std::size_t kept = reply.at("highlights").size();
    EXPECT_GT(kept, 10'000u);
    EXPECT_EQ(reply.at("left_out"), json({{"highlights", highlights.size() - kept}, {"notes", 0}}));
    EXPECT_EQ(reply.at("highlights").back().at("words"), "words " + std::to_string(kept - 1)) << "the oldest are kept";
}

TEST(AgentReadingTest, FromIsAnIntegerNumberOrADecimalString) {
    const std::vector<std::pair<json, std::int64_t>> table = {
        {7, 7},      {-3, -3},          {7.0, 7},      {2.5, 0},       {1e20, 0},        {"7", 7},
        {" 7 ", 7},  {"\n+7\t", 7},     {"-2", -2},    {"7x", 0},      {"7.0", 0},       {"", 0},
        {"+-7", 0},  {"- 7", 0},  {"-9223372036854775808", INT64_MIN},  {"9223372036854775808", 0},        {"99999999999999999999", 0},   {json(18446744073709551615ull), 0},
        {true, 0},   {json::array({7}), 0},            {nullptr, 0},
    };
    for (const auto& [value, start] : table) EXPECT_EQ(AgentLibrary::startBlock(&value), start) << value.dump();
    EXPECT_EQ(AgentLibrary::startBlock(nullptr), 0);
}

TEST(AgentReadingTest, CredentialsAreWithheldInEveryFieldAndInlineImagesShowOnlyTheirAltText) {
    Document document = documentOf(
        {paragraph("b1", "Before"), paragraph("b2", "The key is " + key), paragraph("b3", "After"),
         Block("b4", Block::Kind::image("Logo"), {}, std::nullopt, std::nullopt, ImageAsset("data:image/png;base64,AAAA")),
         Block("b5", Block::Kind::image("Chart"), {}, std::nullopt, std::nullopt, ImageAsset("https://example.com/c.png")),
         Block("b6", Block::Kind::image(key), {}, std::nullopt, std::nullopt, ImageAsset("data:image/png;base64,AAAA"))},
        "Keys " + key);
    Highlight secret;
    secret.text = "uses " + key;
    secret.highlightedAt = 20;
    secret.colour = HighlightColour::pink;
    Highlight first;
    first.text = "Before";
    first.highlightedAt = 10;
    Highlight same = first;
    same.text = "After";
    const WordRange secretWords(0, 1, "key " + key, std::nullopt, std::nullopt);
    const std::vector<MarginThread> threads = {
        MarginThread::readerNote(document.id, secretWords, "Remember " + key, 30),
        MarginThread::readerNote(document.id, WordRange(0, 0, "Before", std::nullopt, std::nullopt), "Plain", 40),
    };
    const json reply = json::parse(AgentLibrary::reading(document, {secret, first, same}, threads, 0));
    const std::string reading = reply.dump();
    EXPECT_EQ(reading.find("sk-ant"), std::string::npos) << reading;
    EXPECT_EQ(reply["document"], json({{"id", numberedID(1).string()}, {"title", withheld}, {"type", "article"}}));
    EXPECT_EQ(reply["markdown"], "[b1]\nBefore\n\n[b2]\n" + withheld + "\n\n[b3]\nAfter\n\n[b4]\n![Logo]()\n\n[b5]\n" +
                                     "![Chart](https://example.com/c.png)\n\n[b6]\n" + withheld);
    EXPECT_EQ(reply["highlights"],
              json::parse(R"([{"colour":"yellow","highlighted":"2001-01-01T00:00:10Z","words":"Before"},)"
                          R"({"colour":"yellow","highlighted":"2001-01-01T00:00:10Z","words":"After"},)"
                          R"({"colour":"pink","highlighted":"2001-01-01T00:00:20Z","words":")" + withheld + R"("}])"));
    EXPECT_EQ(reply["notes"],
              json::parse(R"([{"note":")" + withheld + R"(","words":")" + withheld +
                          R"(","written":"2001-01-01T00:00:30Z"},)"
                          R"({"note":"Plain","words":"Before","written":"2001-01-01T00:00:40Z"}])"));
    EXPECT_FALSE(reply.contains("next_from"));
}

TEST(AgentReadingTest, OnlyReaderNotesWithTheReadersTextAreListed) {
    using Who = MarginThread::Message::Who;
    const auto message = [](Who who, std::string text) {
        MarginThread::Message made = MarginThread::Message::you(std::move(text));
        made.who = who;
        return made;
    };
    const auto thread = [](MarginThread::Kind kind, std::vector<MarginThread::Message> messages,
                           std::optional<WordRange> range) {
        return MarginThread(UUID::random(), numberedID(1), kind, std::move(range), std::move(messages), 0,
                            std::nullopt, std::nullopt, std::nullopt);
    };
    const WordRange words(0, 1, "the words", std::nullopt, std::nullopt);
    const std::vector<MarginThread> threads = {
        thread(MarginThread::Kind::note, {message(Who::claude, "Model only")}, words),
        thread(MarginThread::Kind::note, {message(Who::you, ""), message(Who::you, "Later")}, words),
        thread(MarginThread::Kind::ask, {message(Who::you, "A question")}, words),
        thread(MarginThread::Kind::note, {message(Who::claude, "Intro"), message(Who::you, "Mine")}, std::nullopt),
    };
    EXPECT_EQ(AgentLibrary::noteEntries(threads),
              json::parse(R"([{"note":"Mine","words":"","written":"2001-01-01T00:00:00Z"}])"));
    EXPECT_EQ(AgentLibrary::notes(threads, summaryOf(1, "Essay / draft")),
              R"({"document":{"id":")" + numberedID(1).string() +
                  R"(","title":"Essay / draft"},"notes":[{"note":"Mine","words":"","written":"2001-01-01T00:00:00Z"}]})");
}

TEST(AgentReadingTest, DatesAreUtcToTheSecond) {
    EXPECT_EQ(AgentLibrary::isoDate(0), "2001-01-01T00:00:00Z");
    EXPECT_EQ(AgentLibrary::isoDate(dateFromUnix(1797457953.75)), "2026-12-16T21:52:33Z");
    EXPECT_EQ(AgentLibrary::isoDate(-0.5), "2000-12-31T23:59:59Z");
}

}  // namespace
}  // namespace nivlet::agent_reading_test
