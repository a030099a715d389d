#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/WordRanges.h"
#include "reading/FoldedWords.h"
#include "reading/ReadingPlan.h"
#include "reading/StopWords.h"

namespace nivlet::folded_words_test {
namespace {

using Words = std::vector<std::string>;

TEST(FoldedWords, FoldsCaseAndDiacriticsAndSplitsAtEverythingButLettersMarksAndNumbers) {
    const std::vector<std::pair<std::string, Words>> cases = {
        {"Naïve café—au lait", {"naive", "cafe", "au", "lait"}},
        {"Éclair", {"eclair"}},
        {"RÉSUMÉ, résumé and Resume", {"resume", "resume", "and", "resume"}},
        {"Hello, world! 42 times; x_y don't", {"hello", "world", "42", "times", "x", "y", "don", "t"}},
        {"Straße", {"strasse"}},        // full case folding
        {"\xEF\xAC\x81ne", {"fine"}},   // the "fi" ligature folds to two letters
        {"İstanbul Ångström", {"istanbul", "angstrom"}},
        {"Λόγος", {"λογοσ"}},           // folded but not Latin
        {"日本語のテキスト。二つ目", {"日本語のテキスト", "二つ目"}},
        {"e\xCC\x81t\xC3\xA9", {"ete"}},  // decomposed and composed accents alike
        {"", {}},
        {" \t—…  ", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(foldedWords(text), words) << text;
}

TEST(FoldedWords, VisitsWordsUntilAskedToStop) {
    std::string room;
    Words seen;
    const auto upTo = [&](std::size_t count) {
        return [&seen, count](std::string_view word) {
            seen.emplace_back(word);
            return seen.size() < count;
        };
    };
    EXPECT_FALSE(forEachFoldedWord("Alpha, b\u00C9ta gamma", room, upTo(2)));
    EXPECT_EQ(seen, (Words{"alpha", "beta"}));
    seen.clear();
    EXPECT_TRUE(forEachFoldedWord("Alpha, b\u00C9ta gamma", room, upTo(4)));
    EXPECT_EQ(seen, (Words{"alpha", "beta", "gamma"}));
}

TEST(FoldedWords, KeyIdeaWordsAreStemmedFoldedWordsWithoutShortAndStopWords) {
    using Set = std::set<std::string>;
    const std::string longWord(70, 'z');
    const std::vector<std::pair<std::string, Set>> cases = {
        {"The running dogs of Paris", {"run", "dog", "pari"}},
        {"Running, RUNNING and runs", {"run"}},
        {"ox at go çà", {}},                          // two characters or fewer, bytes aside
        {"Which of these were there", {}},            // stop words only
        {"Λόγος and naïve ideas", {"λογοσ", "naiv", "idea"}},  // Greek stays unstemmed
        {"Generalizations " + longWord, {"gener", longWord}},  // over 64 bytes: unstemmed
        {"", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(keyIdeaWords(text), words) << text;
}

TEST(FoldedWords, StopWordsAreTheCommonWordsOfPassageSearch) {
    EXPECT_EQ(stopWords().size(), 124u);
    for (const char* word : {"a", "the", "which", "read", "really", "getting", "your"}) EXPECT_TRUE(isStopWord(word)) << word;
    for (const char* word : {"The", "paris", "", "reading"}) EXPECT_FALSE(isStopWord(word)) << word;
}

ReadingPlan::Sentence sentenceAt(std::int64_t index, std::string text) {
    ReadingPlan::Sentence s;
    s.index = index;
    s.id = "s" + std::to_string(index + 1);
    s.text = std::move(text);
    return s;
}

TEST(FoldedWords, SentenceIndexPrefersTheSentenceAQuoteOpens) {
    const std::vector<ReadingPlan::Sentence> sentences = {
        sentenceAt(0, "Cats sleep all day, and the cats sleep all night."),
        sentenceAt(1, "The cats sleep in the sun."),
        sentenceAt(2, "Café au lait she said today."),
        sentenceAt(3, "Nothing else happened here."),
        sentenceAt(4, "Then nothing else happened at all."),
    };
    const std::span<const ReadingPlan::Sentence> all(sentences);
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"the cats sleep", 1},                       // opens s2, also inside s1: openings win
        {"sleep all night", 0},                      // only inside s1
        {"“Cafe au lait,” she said", 2},             // case, accents and punctuation do not matter
        {"CAFÉ AU LAIT SHE SAID TODAY", 2},
        {"nothing else happened", 3},
        {"cats sleep", std::nullopt},                // two words are never enough
        {"the — cats", std::nullopt},
        {"", std::nullopt},
        {"dogs sleep all day", std::nullopt},
    };
    for (const auto& [quote, index] : cases) EXPECT_EQ(sentenceIndex(quote, all), index) << quote;

    // A slice answers with the plan's sentence indices, and sees only its own sentences.
    EXPECT_EQ(sentenceIndex("nothing else happened", all.subspan(4)), 4);
    EXPECT_EQ(sentenceIndex("the cats sleep", all.subspan(0, 1)), 0);
    EXPECT_EQ(sentenceIndex("the cats sleep", all.subspan(0, 0)), std::nullopt);
}

TEST(FoldedWords, SentenceIndexFindsQuotesInAPlansSentences) {
    const Document document(UUID(), "Title", Source(Source::Kind::paste), 0,
                            {Block("b1", Block::Kind::paragraph(), {nivlet::Run("First we boil the water. Then we pour it.")}),
                             Block("b2", Block::Kind::paragraph(), {nivlet::Run("Then we pour it slowly over the leaves.")})});
    const ReadingPlan plan(document);
    ASSERT_EQ(plan.sentences.size(), 3u);
    EXPECT_EQ(sentenceIndex("then we pour it slowly", plan.sentences), 2);
    EXPECT_EQ(sentenceIndex("Then we pour", plan.sentences), 1);
    EXPECT_EQ(sentenceIndex("we boil the", plan.sentences), 0);
}

// Chinese and Japanese, written without spaces: a quote's words are counted as the word
// tokenizer cuts them, and a quote meets its sentence with its words written together or apart.
TEST(FoldedWords, SentenceIndexFindsQuotesOfChineseAndJapanese) {
    const std::string japanese = "日本の首都は東京です。首都には多くの人が住んでいます。";
    // ICU's dictionary cuts the sentence into 17 words (住/んで/い/ます among them), as the
    // reading plan counts it.
    EXPECT_EQ(quoteWordCount(japanese), 17u);
    EXPECT_EQ(quoteWordCount(japanese), wordRanges(japanese, {}).size());
    EXPECT_EQ(quoteWordCount("the cats sleep"), 3u);
    EXPECT_EQ(quoteWordCount("don't stop"), 3u) << "Latin words are counted as before";

    const Document document(UUID(), "Title", Source(Source::Kind::paste), 0,
                            {Block("b1", Block::Kind::paragraph(), {nivlet::Run(japanese)}),
                             Block("b2", Block::Kind::paragraph(), {nivlet::Run("北京是中国的首都。北京有很多历史名胜。")})});
    const ReadingPlan plan(document);
    ASSERT_EQ(plan.sentences.size(), 4u);
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"日本の首都は東京です。", 0},              // as it stands
        {"日本 の 首都", 0},                        // cut into words by hand
        {"首都には多くの", 1},                      // opens the second sentence
        {"人が住んで", 1},                          // inside it
        {"中国的首都", 2},
        {"有 很多 历史", 3},
        {"首都は", std::nullopt},                   // two words
        {"東京 首都 人", std::nullopt},             // words of the text that do not stand together
    };
    for (const auto& [quote, index] : cases) EXPECT_EQ(sentenceIndex(quote, plan.sentences), index) << quote;
}

}  // namespace
}  // namespace nivlet::folded_words_test
