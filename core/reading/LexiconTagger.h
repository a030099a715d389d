#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "reading/WordTagger.h"

namespace nivlet {

// A small, deterministic English tagger: closed lists of function words, auxiliaries and common
// verbs, suffix rules and the neighbouring words for the rest, and capitalised runs for names.
// It decides the same way on every machine and needs no model; what it gets wrong only moves
// words between frames.
class LexiconTagger : public WordTagger {
public:
    void setText(std::u16string_view text) override;
    std::optional<LexicalClass> lexicalClass(std::int32_t at) const override;
    std::optional<NameType> nameType(std::int32_t at) const override;

    // The class of a word on its own, from the word lists and suffix rules alone (lower case).
    static LexicalClass classOfWord(std::string_view lowercaseWord);

private:
    struct Word {
        Text::Range range;
        std::string lower;
        bool capitalised = false;
        bool opensSentence = false;
        bool joinedToNext = false;  // only spaces between it and the next word
        std::optional<LexicalClass> listed;  // what the word lists say
        LexicalClass kind = LexicalClass::noun;
        std::optional<NameType> name;
    };

    const Word* wordAt(std::int32_t at) const;
    void classify();
    void findNames();

    Text::WordTokenizer tokenizer_;
    std::vector<Word> words_;
};

}  // namespace nivlet
