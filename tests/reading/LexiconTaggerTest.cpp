/*
 * The tests pin down how LexiconTagger classes words and names. A sentence is turned into UTF-16
 * and given to the tagger once, after which words are looked up by the offset at which they begin.
 * The first test covers word classes that depend on neighbouring words, the second the types of
 * capitalised names. The last uses the static entry point, which sees one word and no sentence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "reading/LexiconTagger.h"

namespace nivlet::lexicon_tagger_test {
namespace {

using C = LexicalClass;

// Tags `text` and answers for the first occurrence of `word` in it.
struct Tagged {
    // The tagger receives a view into this string's buffer, so the string is kept as a member for
    // as long as the tagger and is not changed after construction.
    icu::UnicodeString text;
    LexiconTagger tagger;

    explicit Tagged(const std::string& sentence) : text(Text::toUTF16(sentence)) {
        // ICU does not promise a terminator after the buffer, so the length has to travel with the
        // pointer.
        tagger.setText(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
    }
    // The search is by characters, case-sensitive, and takes the first match even inside a longer
    // word, so a case must pick a word that does not turn up earlier in its sentence. A missing
    // word gives -1, which fails the expectation but does not stop the test.
    std::int32_t at(const std::string& word) const {
        const auto found = text.indexOf(Text::toUTF16(word));
        EXPECT_GE(found, 0) << word;
        return found;
    }
    std::optional<C> kind(const std::string& word) const { return tagger.lexicalClass(at(word)); }
    std::optional<NameType> name(const std::string& word) const { return tagger.nameType(at(word)); }
};

TEST(LexiconTagger, WordsAndTheirClasses) {
    struct Case {
        const char* sentence;
        const char* word;
        C kind;
    };
    // Several words appear twice to show that context decides: "returns" is a verb after "It" but
    // a noun after "the", and "run" is a verb after "to" but a noun after "the". Both spellings of
    // the apostrophe, straight and curly, must give the same class.
    const std::vector<Case> cases{
        {"the cat", "the", C::determiner},         {"all of them", "of", C::preposition},
        {"cats and dogs", "and", C::conjunction},  {"they left", "they", C::pronoun},
        {"give them", "them", C::pronoun},         {"do not go", "not", C::particle},
        {"it is here", "is", C::verb},             {"you can't", "can't", C::verb},
        {"you don\u2019t", "don\u2019t", C::verb},  {"It returns a list", "returns", C::verb},
        {"It returns a list", "list", C::noun},    {"the returns were low", "returns", C::noun},
        {"how to run it", "run", C::verb},         {"the run ended", "run", C::noun},
        {"You must parse it", "parse", C::verb},   {"it parsed", "parsed", C::verb},
        {"reading the file", "reading", C::verb},  {"copied lines", "copied", C::verb},
        {"it stopped", "stopped", C::verb},        {"runs quickly", "quickly", C::adverb},
        {"a readable text", "readable", C::adjective}, {"in 2024", "2024", C::number},
        {"a strange table", "table", C::noun},     {"the organization", "organization", C::noun},
        {"they normalize it", "normalize", C::verb}, {"yes", "yes", C::interjection},
        {"The function returns None", "returns", C::verb},  // an -s form after a noun
        {"Return the value.", "Return", C::verb},           // an instruction
        {"the return value", "return", C::noun},           {"a value to return", "return", C::verb},
        {"You can also use it", "use", C::verb},           // past the adverb to the modal
        {"Some use it", "use", C::noun},                   // a base form with nothing before it that makes it a verb
        {"it was given", "given", C::verb},                {"the encoding of files", "encoding", C::noun},
        {"a few other ones", "other", C::noun},
    };
    // A new tagger is built for each row, so nothing can carry over from one sentence to the next.
    for (const auto& c : cases) EXPECT_EQ(Tagged(c.sentence).kind(c.word), c.kind) << c.sentence << ": " << c.word;

    // The offsets run from 0 to 8, with the comma at 4; -1 and 99 lie outside and must give no
    // class.
    Tagged t("one , two");
    EXPECT_EQ(t.tagger.lexicalClass(4), std::nullopt);  // the comma is no word
    EXPECT_EQ(t.tagger.lexicalClass(-1), std::nullopt);
    EXPECT_EQ(t.tagger.lexicalClass(99), std::nullopt);
}

TEST(LexiconTagger, CapitalisedRunsAreNames) {
    Tagged t("I met Ada Lovelace in London. The Python Software Foundation and the Thames River. Python is fun. "
             "Grace Hopper wrote it.");
    EXPECT_EQ(t.name("Ada"), NameType::personalName);
    // Any word of a run can be asked about, not just its first, and answers with the type of the
    // run.
    EXPECT_EQ(t.name("Lovelace"), NameType::personalName);
    EXPECT_EQ(t.name("London"), NameType::placeName);     // a lone name, known as a place
    EXPECT_EQ(t.name("The"), std::nullopt);               // a function word is never a name
    EXPECT_EQ(t.name("Software"), NameType::organizationName);
    EXPECT_EQ(t.name("Python Software"), NameType::organizationName);
    EXPECT_EQ(t.name("Thames"), NameType::placeName);
    // "Python" by itself would match the earlier one inside the organization, so the search text
    // includes "is" to reach the later sentence.
    EXPECT_EQ(t.name("Python is"), std::nullopt);         // opens its sentence alone
    EXPECT_EQ(t.name("Grace"), NameType::personalName);   // opens its sentence, but a name follows
    EXPECT_EQ(t.name("wrote"), std::nullopt);
    EXPECT_EQ(t.name("met"), std::nullopt);
    // A name type does not replace the word class: the same word still answers as a noun.
    EXPECT_EQ(t.kind("Lovelace"), C::noun);

    // The comma parts the two names, and each must still be recognised as personal without the
    // other.
    Tagged apart("We met Ada, Lovelace said.");
    EXPECT_EQ(apart.name("Ada"), NameType::personalName);
    EXPECT_EQ(apart.name("Lovelace"), NameType::personalName);
}

TEST(LexiconTagger, ClassOfAWordAlone) {
    EXPECT_EQ(LexiconTagger::classOfWord(""), C::otherWord);
    EXPECT_EQ(LexiconTagger::classOfWord("because"), C::conjunction);
    EXPECT_EQ(LexiconTagger::classOfWord("must"), C::verb);
    EXPECT_EQ(LexiconTagger::classOfWord("carefully"), C::adverb);
    EXPECT_EQ(LexiconTagger::classOfWord("useful"), C::adjective);
    // A leading digit outweighs the letters after it.
    EXPECT_EQ(LexiconTagger::classOfWord("3rd"), C::number);
}

}  // namespace
}  // namespace nivlet::lexicon_tagger_test
