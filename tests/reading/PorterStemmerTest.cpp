#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "reading/PorterStemmer.h"
#include "reading/PorterVocabulary.h"

namespace nivlet::porter_stemmer_test {
namespace {

struct Case {
    std::string word;
    std::string stem;
};

TEST(PorterStemmer, StemsTheClassicExamples) {
    const std::vector<Case> cases = {
        {"caresses", "caress"},  {"ponies", "poni"},       {"cats", "cat"},       {"agreed", "agre"},
        {"motoring", "motor"},   {"hopping", "hop"},       {"falling", "fall"},   {"filing", "file"},
        {"relational", "relat"}, {"hopefulness", "hope"},  {"adjustment", "adjust"}, {"controll", "control"},
        {"its", "it"},           {"2020s", "2020"},
        // Step 2's "bli" and "logi", where the published rules stop at "sensibli" and "archaeologi".
        {"sensibly", "sensibl"}, {"archaeology", "archaeolog"},
        // y is a vowel after a consonant and a consonant after a vowel or at the start.
        {"syzygy", "syzygi"},    {"yyyy", "yyyi"},         {"sayings", "sai"},
    };
    for (const Case& c : cases) EXPECT_EQ(PorterStemmer::stem(c.word), c.stem) << c.word;
}

TEST(PorterStemmer, ReturnsWordsOutsideTheGateUnchanged) {
    const std::vector<std::string> words = {
        "",        "is",     "as",       "s",
        "Running",  // a capital
        "naïve",    // a letter outside ASCII
        "don't",    "well-being", "cats ", "\xff\xfe" "ies",
        std::string(65, 'a') + "ing",  // over 64 bytes
        std::string(65, 'a'),
    };
    for (const std::string& word : words) EXPECT_EQ(PorterStemmer::stem(word), word) << word;
    // The longest word the gate lets through is stemmed.
    std::string longest;
    for (int i = 0; i < 30; ++i) longest += "ba";
    EXPECT_EQ(PorterStemmer::stem(longest + "ness"), longest);
}

// The whole Porter vocabulary against the published algorithm's stems: equal except words of one
// or two letters, which stay as they are, and the words the "bli" and "logi" rules stem further.
TEST(PorterStemmer, AgreesWithThePublishedStemsOfThePorterVocabulary) {
    const std::vector<std::string> words = test::porterVocabulary();
    const std::vector<std::string> published = test::porterPublishedStems();
    ASSERT_EQ(words.size(), 30'428u) << test::porterVocabularyFolder
                                     << "/voc.txt is missing: scripts/install-deps installs snowball-data";
    ASSERT_EQ(published.size(), words.size());

    const std::map<std::string, std::string> departures = {
        {"apologies", "apolog"},         {"apology", "apolog"},         {"archaeologies", "archaeolog"},
        {"archaeology", "archaeolog"},   {"assemblies", "assembl"},     {"assembly", "assembl"},
        {"corruptibly", "corrupt"},      {"dissembly", "dissembl"},     {"dumbly", "dumbl"},
        {"forcibly", "forcibl"},         {"horribly", "horribl"},       {"humbly", "humbl"},
        {"ignobly", "ignobl"},           {"inexpressibly", "inexpress"}, {"infallibly", "infal"},
        {"nimbly", "nimbl"},             {"palynologies", "palynolog"}, {"palynology", "palynolog"},
        {"philologies", "philolog"},     {"philology", "philolog"},     {"phonologies", "phonolog"},
        {"phonology", "phonolog"},       {"possibly", "possibl"},       {"sensibly", "sensibl"},
        {"terribly", "terribl"},         {"visibly", "visibl"},         {"volubly", "volubl"},
    };
    std::size_t shortWords = 0;
    std::size_t departed = 0;
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        std::string expected = published[i];
        if (word.size() <= 2) {
            if (published[i] != word) ++shortWords;
            expected = word;
        } else if (const auto departure = departures.find(word); departure != departures.end()) {
            EXPECT_NE(published[i], departure->second) << word;
            ++departed;
            expected = departure->second;
        }
        const std::string stem = PorterStemmer::stem(word);
        if (stem != expected && ++mismatches <= 20) ADD_FAILURE() << word << " → " << stem << ", expected " << expected;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(departed, departures.size());
    EXPECT_EQ(shortWords, 12u);  // s, as, ay, es, ey, is, ns, os, rs, ts, us, uy
}

}  // namespace
}  // namespace nivlet::porter_stemmer_test
