#include "writers/SummaryWriter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <regex>
#include <sstream>

#include "writers/PlannedDocuments.h"
#include "support/FakeEngine.h"

namespace nivlet::summary_writer_test {
namespace {

using test::FakeEngine;

const ReadingPlan::Options usual(600, 150, 900);

std::int64_t lineCount(const std::string& text) { return std::count(text.begin(), text.end(), '\n') + 1; }

// The lines of `text` from the one after `header` up to the next empty line.
std::vector<std::string> linesUnder(const std::string& text, const std::string& header) {
    std::vector<std::string> lines;
    const auto at = text.find("\n" + header + "\n");
    if (at == std::string::npos) return lines;
    std::istringstream rest(text.substr(at + header.size() + 2));
    for (std::string line; std::getline(rest, line) && !line.empty();) lines.push_back(line);
    return lines;
}

Document generatedPage(std::vector<Block> blocks) {
    Document page = test::documentOf(std::move(blocks));
    page.generated = GeneratedPage("Why?", std::nullopt, std::nullopt, "claude", "m", "page", 0, std::nullopt);
    return page;
}

TEST(SummaryWriterTest, GistLengthGrowsWithTheText) {
    const std::vector<std::pair<std::int64_t, SummaryWriter::GistLength>> rows = {
        {0, {2, 220}}, {1499, {2, 220}}, {1500, {2, 260}}, {7999, {2, 260}}, {8000, {3, 300}}, {90000, {3, 300}}};
    for (const auto& [words, length] : rows) EXPECT_EQ(SummaryWriter::gistLength(words), length) << words;
}

TEST(SummaryWriterTest, WritesForDocumentsWithWordsThatAreNotGeneratedPages) {
    EXPECT_TRUE(SummaryWriter::shouldWrite(test::wordsDocument(3)));
    EXPECT_FALSE(SummaryWriter::shouldWrite(test::documentOf({test::block("b1", Block::Kind::code(), {nivlet::Run("x = 1")})})));
    EXPECT_FALSE(SummaryWriter::shouldWrite(generatedPage({test::para("b1", test::words(500))})));
}

TEST(SummaryWriterTest, SystemPromptAndSchemaAreTheWrittenOnes) {
    const std::string whole = SummaryWriter::system(2, 260, false);
    EXPECT_EQ(lineCount(whole), 3);
    EXPECT_NE(whole.find("under 80 characters and ending in a question mark. Then answer it: what the text says, in "
                         "at most 2 sentences and under 260 characters after the question."),
              std::string::npos);
    EXPECT_TRUE(whole.find("carry the plates.\"\n- takeaways: the 2 to 4 ideas") != std::string::npos);
    EXPECT_EQ(Text::graphemeCount(whole), 978u);
    const std::string digest = SummaryWriter::system(3, 300, true);
    EXPECT_EQ(lineCount(digest), 4);
    EXPECT_TRUE(digest.ends_with("\nThe text is too long to send whole, so you get a digest: its headings, the opening "
                                 "of sections spread from start to end, and its closing. Write for the whole text, "
                                 "not its first part: the gist says what the whole is about and where it goes. "
                                 "Takeaways rest only on sentences you were given."));
    EXPECT_EQ(SummaryWriter::schema(), json::parse(R"({
      "type": "object", "additionalProperties": false, "required": ["gist", "takeaways"],
      "properties": {"gist": {"type": "string"}, "takeaways": {"type": "array", "items": {
        "type": "object", "additionalProperties": false, "required": ["text", "evidence"],
        "properties": {"text": {"type": "string"}, "evidence": {"type": "string"}}}}}})"));
}

TEST(SummaryWriterTest, TheWholeTextGoesSentenceBySentenceUnderParagraphHeaders) {
    Document document = test::documentOf({test::heading("b1", 1, "Rivers"),
                                          test::para("b2", "The river floods. Farmers wait."),
                                          test::para("b3", "Mills closed.")});
    document.title = "Valley";
    EXPECT_EQ(SummaryWriter::wholeText(ReadingPlan(document, usual, true)),
              "Title: Valley\n"
              "The text, sentence by sentence:\n"
              "\n"
              "Paragraph 1 (lead s1):\n"
              "[s1] Rivers\n"
              "\n"
              "Paragraph 2 (lead s2):\n"
              "[s2] The river floods.\n"
              "[s3] Farmers wait.\n"
              "\n"
              "Paragraph 3 (lead s4):\n"
              "[s4] Mills closed.");
}

TEST(SummaryWriterTest, SpreadKeepsTheFirstAndTheLast) {
    const std::vector<int> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(SummaryWriter::spread(ten, 0), ten);
    EXPECT_EQ(SummaryWriter::spread(ten, 10), ten);
    EXPECT_EQ(SummaryWriter::spread(ten, 12), ten);
    EXPECT_EQ(SummaryWriter::spread(ten, 1), std::vector<int>{0});
    EXPECT_EQ(SummaryWriter::spread(ten, 2), (std::vector<int>{0, 9}));
    EXPECT_EQ(SummaryWriter::spread(ten, 4), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_TRUE(SummaryWriter::spread(std::vector<int>{}, 3).empty());
}

TEST(SummaryWriterTest, DigestHeadingsDropTheDeepestLevelThenSpread) {
    // 10 chapters of level 1 with 125 sections of level 2 among them: only the chapters are listed.
    std::vector<Block> blocks;
    for (int chapter = 1, section = 1; chapter <= 10; ++chapter) {
        blocks.push_back(test::heading("b" + std::to_string(blocks.size() + 1), 1, "Chapter " + std::to_string(chapter)));
        for (int i = 0; i < (chapter <= 5 ? 12 : 13); ++i)
            blocks.push_back(test::heading("b" + std::to_string(blocks.size() + 1), 2, "Part  " + std::to_string(section++)));
    }
    ASSERT_EQ(blocks.size(), 135u);
    std::vector<std::string> chapters;
    for (int chapter = 1; chapter <= 10; ++chapter) chapters.push_back("- Chapter " + std::to_string(chapter));
    EXPECT_EQ(linesUnder(SummaryWriter::digest(ReadingPlan(test::documentOf(blocks), usual, true)).prompt, "Headings:"),
              chapters);

    // 130 of one level: 120 of them, from the first to the last, none indented; white space
    // runs made single spaces.
    std::vector<Block> flat;
    for (int i = 1; i <= 130; ++i) flat.push_back(test::heading("b" + std::to_string(i), 2, "Part\n " + std::to_string(i)));
    const std::vector<std::string> listed =
        linesUnder(SummaryWriter::digest(ReadingPlan(test::documentOf(flat), usual, true)).prompt, "Headings:");
    std::vector<std::string> expected;
    for (int i = 0; i < 120; ++i) expected.push_back("- Part " + std::to_string(i * 129 / 119 + 1));
    EXPECT_EQ(listed, expected);

    // Deeper levels are indented from the shallowest kept; long and empty headings.
    const std::string long101 = std::string(50, 'a') + " " + std::string(50, 'b');
    const Document mixed = test::documentOf({test::heading("b1", 2, "Top"), test::heading("b2", 4, long101),
                                             test::heading("b3", 3, "  "), test::para("b4", "Text here.")});
    EXPECT_EQ(linesUnder(SummaryWriter::digest(ReadingPlan(mixed, usual, true)).prompt, "Headings:"),
              (std::vector<std::string>{"- Top", "    - " + long101.substr(0, 99) + "\u2026"}));
}

TEST(SummaryWriterTest, DigestShowsTheOpeningsOfSectionsSpreadFromStartToEnd) {
    const auto pageOf = [](int sections) {
        std::vector<Block> blocks;
        for (int i = 1; i <= sections; ++i) {
            blocks.push_back(test::heading("b" + std::to_string(blocks.size() + 1), 2, "Part " + std::to_string(i)));
            blocks.push_back(test::para("b" + std::to_string(blocks.size() + 1), "Part " + std::to_string(i) + " says this."));
        }
        return generatedPage(std::move(blocks));
    };
    const auto shownSections = [](const std::string& prompt) {
        std::vector<int> numbers;
        const std::regex header("\nSection (\\d+) of (\\d+): Part (\\d+):\n");
        for (auto it = std::sregex_iterator(prompt.begin(), prompt.end(), header); it != std::sregex_iterator(); ++it) {
            EXPECT_EQ((*it)[1], (*it)[3]);
            numbers.push_back(std::stoi((*it)[1]));
        }
        return numbers;
    };

    const ReadingPlan hundred(pageOf(100), usual, true);
    ASSERT_EQ(hundred.sections.size(), 100u);
    const SummaryWriter::Digest digest = SummaryWriter::digest(hundred);
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(i * 99 / 39 + 1);
    EXPECT_EQ(shownSections(digest.prompt), expected);
    EXPECT_NE(digest.prompt.find("\nSection 3 of 100: Part 3:\n[s6] Part 3 says this.\n"), std::string::npos);
    EXPECT_TRUE(digest.prompt.starts_with("Title: Title\nThe text runs 600 words in 100 sections. This is a digest of "
                                          "it, not the whole.\n\nHeadings:\n- Part 1\n"));
    EXPECT_EQ(digest.shown.size(), 40u);  // the last section's opening was the closing too
    EXPECT_EQ(digest.prompt.find("Closing:"), std::string::npos);

    const ReadingPlan forty(pageOf(40), usual, true);
    std::vector<int> all(40);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(shownSections(SummaryWriter::digest(forty).prompt), all);
}

TEST(SummaryWriterTest, OpeningsAndTheClosingTakeWholeSentencesUpTo120Words) {
    // A first sentence of 150 words stands alone; 50-word sentences give two.
    const ReadingPlan longFirst(test::documentOf({test::para("b1", test::words(150, 150) + " " + test::words(20))}), usual,
                                true);
    EXPECT_EQ(SummaryWriter::opening(longFirst.sections.at(0), longFirst).size(), 1u);
    const ReadingPlan fifties(test::documentOf({test::heading("b1", 1, "Head line"), test::para("b2", test::words(200, 50))}),
                              usual, true);
    const auto opening = SummaryWriter::opening(fifties.sections.at(0), fifties);
    ASSERT_EQ(opening.size(), 2u);
    EXPECT_EQ(opening[0].id, "s2");  // the heading's sentence is passed over
    EXPECT_EQ(SummaryWriter::words(opening[0], fifties), 50);

    // The closing: a last sentence of 150 words alone, after an opening of two sentences.
    const ReadingPlan closing(
        test::documentOf({test::para("b1", test::words(200, 50)), test::para("b2", test::words(150, 150))}), usual, true);
    const SummaryWriter::Digest digest = SummaryWriter::digest(closing);
    EXPECT_EQ(digest.shown, (std::set<std::string>{"s1", "s2", "s5"}));
    EXPECT_TRUE(digest.prompt.ends_with("\n\nClosing:\n[s5] " + closing.sentences[4].text)) << digest.prompt;

    // Nothing left after the opening: no closing.
    const SummaryWriter::Digest shortOne = SummaryWriter::digest(ReadingPlan(test::paragraphs({30}), usual, true));
    EXPECT_EQ(shortOne.shown, (std::set<std::string>{"s1", "s2", "s3"}));
    EXPECT_EQ(shortOne.prompt.find("Closing:"), std::string::npos);
}

struct SummaryWriterCallTest : ::testing::Test {
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    SummaryWriter writer{FakeEngine::connection(engine), "model", nullptr};

    // Built once: the plans of 30,000 and 30,001 words are the slow part of these tests.
    static const Document& document(std::int64_t words) {
        static const Document whole = test::wordsDocument(30000, 600);
        static const Document over = test::wordsDocument(30001, 600);
        return words == 30000 ? whole : over;
    }
};

TEST_F(SummaryWriterCallTest, TextsUpTo30000WordsGoWholeAndLongerOnesAsADigest) {
    const SummaryWriter::Prepared whole = SummaryWriter::prepared(document(30000));
    EXPECT_EQ(whole.words, 30000);
    EXPECT_FALSE(whole.shown);
    EXPECT_EQ(whole.prompt, SummaryWriter::wholeText(whole.plan));
    const ModelRequest wholeRequest = writer.request(whole);
    EXPECT_EQ(wholeRequest.system, SummaryWriter::system(3, 300, false));
    EXPECT_EQ(test::settings(wholeRequest), "low 4000 120s retried");

    const SummaryWriter::Prepared over = SummaryWriter::prepared(document(30001));
    ASSERT_TRUE(over.shown);
    const SummaryWriter::Digest digest = SummaryWriter::digest(over.plan);
    EXPECT_EQ(over.prompt, digest.prompt);
    EXPECT_EQ(*over.shown, digest.shown);
    EXPECT_EQ(lineCount(writer.request(over).system), 4);
}

TEST_F(SummaryWriterCallTest, ADigestsTakeawaysRestOnlyOnSentencesItShowed) {
    const SummaryWriter::Prepared over = SummaryWriter::prepared(document(30001));
    const std::string shown = *over.shown->begin();
    std::string unshown;
    for (const auto& sentence : over.plan.sentences)
        if (!over.shown->contains(sentence.id)) {
            unshown = sentence.id;
            break;
        }
    ASSERT_FALSE(unshown.empty());
    engine->replies(R"({"gist": "What do the words say?  Words follow words.",
                        "takeaways": [{"text": "Shown.", "evidence": ")" + shown + R"("},
                                      {"text": "Not shown.", "evidence": ")" + unshown + R"("}]})");
    const Salience salience = writer.summary(document(30001));
    EXPECT_EQ(salience.gist, "What do the words say? Words follow words.");
    EXPECT_EQ(salience.takeaways, (std::vector<Salience::Takeaway>{{"Shown.", shown}}));
    EXPECT_EQ(salience.model, "model");
    EXPECT_EQ(salience.contentHash, Salience::contentHashOf(over.plan));
    ASSERT_EQ(engine->requests().size(), 1u);
    EXPECT_EQ(engine->requests()[0].prompt, over.prompt);
}

TEST_F(SummaryWriterCallTest, NothingToSummarizeIsRefusedBeforeAnyCall) {
    const Document cards = test::documentOf({test::block("b1", Block::Kind::code(), {nivlet::Run("x = 1")})});
    try {
        writer.summary(cards);
        ADD_FAILURE();
    } catch (const SalienceError& error) {
        EXPECT_EQ(error, SalienceError::empty());
        EXPECT_STREQ(error.what(), "Nothing to summarize");
    }
    EXPECT_TRUE(engine->requests().empty());
    engine->fails(ModelError::refused());
    EXPECT_THROW(writer.summary(test::wordsDocument(40)), ModelError);
}

}  // namespace
}  // namespace nivlet::summary_writer_test
