#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nivlet {

// The part of speech of a word, as the frames ask it.
enum class LexicalClass {
    noun,
    verb,
    adjective,
    adverb,
    pronoun,
    determiner,
    particle,
    preposition,
    number,
    conjunction,
    interjection,
    otherWord,
};

// What kind of proper name a word is part of.
enum class NameType { personalName, placeName, organizationName };

// A part-of-speech and name tagger over one text at a time. Positions are UTF-16 units of the
// text; a question is about the word holding that unit. Not shareable between threads.
class WordTagger {
public:
    virtual ~WordTagger() = default;
    // The text later questions are about; the view must outlive them.
    virtual void setText(std::u16string_view text) = 0;
    // Absent where no word holds the unit.
    virtual std::optional<LexicalClass> lexicalClass(std::int32_t at) const = 0;
    // Absent where no word holds the unit or the word is no name.
    virtual std::optional<NameType> nameType(std::int32_t at) const = 0;
};

}  // namespace nivlet
