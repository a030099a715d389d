#include "reading/LexiconTagger.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "reading/LexiconWords.h"
#include "reading/Pacing.h"

namespace nivlet {

namespace {

// Whether `word` ends with `suffix` and holds more than it.
bool hasProperSuffix(std::string_view word, std::string_view suffix) {
    return word.size() > suffix.size() && word.substr(word.size() - suffix.size()) == suffix;
}

// Whether the word ends with one of the suffixes after a stem of at least three letters
// ("readable", not "table").
bool endsWithAny(std::string_view word, std::initializer_list<std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](auto s) { return word.size() >= s.size() + 3 && hasProperSuffix(word, s); });
}

// Whether `stem` names a listed verb as it is, with a final "e" restored, or with a doubled
// final consonant undone ("stopp" → "stop").
bool isVerbStem(std::string stem) {
    if (LexiconWords::isCommonVerb(stem) || LexiconWords::isCommonVerb(stem + "e")) return true;
    const std::size_t n = stem.size();
    return n > 2 && stem[n - 1] == stem[n - 2] && LexiconWords::isCommonVerb(stem.substr(0, n - 1));
}

enum class VerbForm { none, base, thirdPerson, other };

// How the word stands to the listed verbs: a base form, an -s form, or another inflected or
// irregular form (-ed, -d, -ied, -ing, "given").
VerbForm verbForm(std::string_view word) {
    const std::string w(word);
    if (LexiconWords::isCommonVerb(w)) return VerbForm::base;
    if ((hasProperSuffix(w, "ies") && LexiconWords::isCommonVerb(w.substr(0, w.size() - 3) + "y")) ||
        (hasProperSuffix(w, "es") && LexiconWords::isCommonVerb(w.substr(0, w.size() - 2))) ||
        (hasProperSuffix(w, "s") && LexiconWords::isCommonVerb(w.substr(0, w.size() - 1))))
        return VerbForm::thirdPerson;
    if (LexiconWords::isIrregularVerbForm(w) ||
        (hasProperSuffix(w, "ied") && LexiconWords::isCommonVerb(w.substr(0, w.size() - 3) + "y")) ||
        (hasProperSuffix(w, "ed") && isVerbStem(w.substr(0, w.size() - 2))) ||
        (hasProperSuffix(w, "ing") && isVerbStem(w.substr(0, w.size() - 3))))
        return VerbForm::other;
    return VerbForm::none;
}

bool isCapitalised(std::u16string_view word) {
    if (word.empty()) return false;
    UChar32 c = 0;
    std::size_t at = 0;
    U16_NEXT(word.data(), at, word.size(), c);
    return u_isupper(c) || u_istitle(c);
}

bool gapEndsSentence(std::u16string_view gap) {
    return gap.find_first_of(u".!?\u2026") != std::u16string_view::npos;
}

bool onlySpaces(std::u16string_view gap) {
    return std::all_of(gap.begin(), gap.end(), [](char16_t c) { return u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string lowerWord(std::u16string_view word) {
    if (std::all_of(word.begin(), word.end(), [](char16_t c) { return c < 0x80; })) {
        std::string out(word.size(), ' ');
        std::transform(word.begin(), word.end(), out.begin(), [](char16_t c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        return out;
    }
    const std::string lower =
        Text::lowercased(Text::toUTF8(icu::UnicodeString(false, word.data(), static_cast<std::int32_t>(word.size()))));
    // A typographic apostrophe reads as a straight one in the word lists ("don’t").
    static constexpr std::string_view apostrophe = "\u2019";
    std::string out;
    for (std::size_t at = 0; at < lower.size();) {
        if (std::string_view(lower).substr(at, apostrophe.size()) == apostrophe)
            out += '\'', at += apostrophe.size();
        else
            out += lower[at++];
    }
    return out;
}

// The class of a word alone, given what the lists say of it.
LexicalClass classOf(std::string_view word, std::optional<LexicalClass> listed, VerbForm form) {
    if (word.empty()) return LexicalClass::otherWord;
    if (Pacing::startsNumeric(word)) return LexicalClass::number;
    if (listed) return *listed;
    switch (form) {
        case VerbForm::base:
        case VerbForm::other: return LexicalClass::verb;
        case VerbForm::thirdPerson: return LexicalClass::noun;  // a plural until the words before say otherwise
        case VerbForm::none: break;
    }
    if (word.size() > 4 && hasProperSuffix(word, "ly")) return LexicalClass::adverb;
    if (endsWithAny(word, {"ing", "ize", "ise", "ify"})) return LexicalClass::verb;
    if (word.size() > 4 && hasProperSuffix(word, "ed")) return LexicalClass::verb;
    if (endsWithAny(word, {"ous", "ful", "ive", "able", "ible", "al", "ic", "less", "ish"}))
        return LexicalClass::adjective;
    return LexicalClass::noun;
}

}  // namespace

LexicalClass LexiconTagger::classOfWord(std::string_view word) {
    return classOf(word, LexiconWords::listedClass(word), verbForm(word));
}

void LexiconTagger::setText(std::u16string_view text) {
    words_.clear();
    const auto ranges = tokenizer_.tokens(text.data(), static_cast<std::int32_t>(text.size()));
    words_.reserve(ranges.size());
    std::int32_t previousEnd = 0;
    for (const Text::Range& range : ranges) {
        const auto word = text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
        const auto gap = text.substr(static_cast<std::size_t>(previousEnd),
                                     static_cast<std::size_t>(range.location - previousEnd));
        if (!words_.empty()) words_.back().joinedToNext = onlySpaces(gap);
        Word w;
        w.range = range;
        w.lower = lowerWord(word);
        w.capitalised = isCapitalised(word);
        w.opensSentence = words_.empty() || gapEndsSentence(gap);
        words_.push_back(std::move(w));
        previousEnd = range.end();
    }
    classify();
    findNames();
}

// Each word's class from the lists, then from the words before it (adverbs skipped): after "to"
// or a modal a plain word is a verb; after a subject pronoun a verb form is one; after a
// determiner, preposition, adjective or number a verb form or -ing word is a noun; after a noun
// an -s form is a verb. A listed verb's base form with none of these before it is a verb only
// where it opens a sentence (an instruction: "Return the value.").
void LexiconTagger::classify() {
    for (std::size_t i = 0; i < words_.size(); ++i) {
        Word& w = words_[i];
        w.listed = LexiconWords::listedClass(w.lower);
        const VerbForm form = w.listed ? VerbForm::none : verbForm(w.lower);
        w.kind = classOf(w.lower, w.listed, form);
        if (w.listed || w.opensSentence) continue;
        std::size_t b = i - 1;
        while (b > 0 && !words_[b].opensSentence && words_[b].kind == LexicalClass::adverb && i - b < 3) --b;
        const Word& before = words_[b];
        const bool open = w.kind == LexicalClass::noun || w.kind == LexicalClass::verb ||
                          w.kind == LexicalClass::adjective;
        const bool leads = before.kind == LexicalClass::determiner || before.kind == LexicalClass::preposition ||
                           before.kind == LexicalClass::adjective || before.kind == LexicalClass::number;
        if (LexiconWords::leadsToVerb(before.lower) && !w.capitalised && open)
            w.kind = LexicalClass::verb;
        else if (LexiconWords::isSubjectPronoun(before.lower) && (form != VerbForm::none || hasProperSuffix(w.lower, "ed")))
            w.kind = LexicalClass::verb;
        else if (leads && (form != VerbForm::none || hasProperSuffix(w.lower, "ing")))
            w.kind = LexicalClass::noun;
        else if (form == VerbForm::thirdPerson && before.kind == LexicalClass::noun)
            w.kind = LexicalClass::verb;
        else if (form == VerbForm::base)
            w.kind = LexicalClass::noun;
    }
}

// Runs of capitalised nouns and unlisted words with only spaces between them are names; a run that opens
// a sentence needs a second word, since the first word of a sentence is capitalised anyway.
void LexiconTagger::findNames() {
    const auto candidate = [](const Word& w) {
        return w.capitalised && (!w.listed || *w.listed == LexicalClass::noun);
    };
    for (std::size_t i = 0; i < words_.size();) {
        if (!candidate(words_[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < words_.size() && words_[end - 1].joinedToNext && candidate(words_[end]) &&
               !words_[end].opensSentence)
            ++end;
        if (words_[i].opensSentence && end - i < 2) {
            i = end;
            continue;
        }
        NameType type = NameType::personalName;
        for (std::size_t k = i; k < end; ++k)
            if (auto kind = LexiconWords::nameKindWord(words_[k].lower)) type = *kind;
        for (std::size_t k = i; k < end; ++k) {
            words_[k].name = type;
            words_[k].kind = LexicalClass::noun;
        }
        i = end;
    }
}

const LexiconTagger::Word* LexiconTagger::wordAt(std::int32_t at) const {
    auto after = std::upper_bound(words_.begin(), words_.end(), at,
                                  [](std::int32_t a, const Word& w) { return a < w.range.location; });
    if (after == words_.begin()) return nullptr;
    const Word& w = *std::prev(after);
    return at < w.range.end() ? &w : nullptr;
}

std::optional<LexicalClass> LexiconTagger::lexicalClass(std::int32_t at) const {
    const Word* w = wordAt(at);
    if (!w) return std::nullopt;
    return w->kind;
}

std::optional<NameType> LexiconTagger::nameType(std::int32_t at) const {
    const Word* w = wordAt(at);
    return w ? w->name : std::nullopt;
}

}  // namespace nivlet
