#pragma once

#include <optional>
#include <string_view>

#include "reading/WordTagger.h"

namespace nivlet::LexiconWords {

// The class the word lists give a word (lower case): the closed classes of English (determiners,
// pronouns, prepositions, conjunctions, particles), auxiliary and modal verbs, common adverbs and
// nouns the suffix rules would misread; absent for any other word.
std::optional<LexicalClass> listedClass(std::string_view word);
// Whether the word is a verb's base form in the list of common verbs.
bool isCommonVerb(std::string_view base);
// Past forms of irregular verbs ("given", "wrote").
bool isIrregularVerbForm(std::string_view word);
// Auxiliaries and modals after which a plain word is a verb ("can run", "did say").
bool leadsToVerb(std::string_view word);
// Subject pronouns, after which a word that can be a verb is one ("it returns").
bool isSubjectPronoun(std::string_view word);
// A word that names what kind of name a capitalised run is ("Foundation", "River").
std::optional<NameType> nameKindWord(std::string_view word);

}  // namespace nivlet::LexiconWords
