/*
 * Answers questions about a single English word from fixed word tables. The class lookup reads one
 * map that gives a word one class, while the other tests have sets of their own, so a word can be
 * in several at once: "to" is listed as a preposition and also leads to a verb. Matching is exact,
 * so a word must arrive in lower case, without surrounding punctuation and with the ASCII
 * apostrophe in contractions. The tables are built on first use and then only read.
 */
#include "reading/LexiconWords.h"

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace nivlet::LexiconWords {

namespace {

using Set = std::unordered_set<std::string_view>;

// Keys are views of string literals, which live as long as the program, so the map can hold them
// without copying. A key made from a temporary string would dangle.
const std::unordered_map<std::string_view, LexicalClass>& closedWords() {
    static const auto words = [] {
        std::unordered_map<std::string_view, LexicalClass> out;
        const auto put = [&](LexicalClass kind, std::initializer_list<std::string_view> list) {
            for (auto w : list) out.emplace(w, kind);
        };
        // The first list a word is in decides its class.
        put(LexicalClass::determiner,
            {"the", "a", "an", "this", "that", "these", "those", "each", "every", "some", "any", "all", "both",
             "either", "neither", "no", "my", "your", "his", "its", "our", "their", "another", "what", "which",
             "whose", "whatever", "whichever"});
        // "her" sits here while "his" is a determiner, so "her book" and "his book" get different
        // listed classes for their first word. The map has room for only one use of a word.
        put(LexicalClass::pronoun,
            {"i", "you", "he", "she", "it", "we", "they", "me", "him", "her", "us", "them", "myself", "yourself",
             "himself", "herself", "itself", "ourselves", "yourselves", "themselves", "mine", "yours", "hers",
             "ours", "theirs", "who", "whom", "whoever", "someone", "somebody", "something", "anyone", "anybody",
             "anything", "everyone", "everybody", "everything", "nobody", "nothing", "oneself", "there"});
        // Words that also open clauses, such as "after", "since" and "until", get this class in
        // either use. "to" is here even before a verb; leadsToVerb has its own entry for that
        // case.
        put(LexicalClass::preposition,
            {"of", "in", "on", "at", "by", "for", "with", "from", "to", "into", "onto", "about", "above", "across",
             "after", "against", "along", "among", "amongst", "around", "before", "behind", "below", "beneath",
             "beside", "besides", "between", "beyond", "despite", "during", "except", "inside", "near", "outside",
             "over", "past", "per", "since", "through", "throughout", "toward", "towards", "under", "underneath",
             "until", "till", "upon", "via", "within", "without", "like", "unlike", "than", "as", "amid", "versus",
             "vs"});
        put(LexicalClass::conjunction,
            {"and", "or", "but", "nor", "yet", "so", "if", "because", "although", "though", "while", "whilst",
             "whereas", "unless", "whether", "once", "lest", "plus"});
        put(LexicalClass::particle, {"up", "out", "off", "down", "away", "back", "not"});
        // Lookup does no stemming, so an inflected form or contraction needs its own entry: "has"
        // is found because it is spelled out, not through "have".
        put(LexicalClass::verb,
            {"is", "are", "was", "were", "be", "been", "being", "am", "has", "have", "had", "having", "do", "does",
             "did", "done", "will", "would", "can", "could", "should", "shall", "may", "might", "must", "ought",
             "isn't", "aren't", "wasn't", "weren't", "hasn't", "haven't", "hadn't", "don't", "doesn't", "didn't",
             "won't", "wouldn't", "can't", "cannot", "couldn't", "shouldn't", "mustn't", "let's"});
        put(LexicalClass::adverb,
            {"also", "very", "too", "just", "only", "even", "still", "already", "always", "never", "often",
             "sometimes", "here", "now", "then", "when", "where", "why", "how", "however", "thus", "hence",
             "therefore", "instead", "again", "almost", "quite", "rather", "perhaps", "soon", "else", "ever",
             "well", "together", "otherwise", "anyway", "indeed", "further", "first"});
        put(LexicalClass::interjection, {"yes", "oh", "hello", "please", "ok", "okay"});
        // Nouns the suffix rules would take for verbs or adjectives.
        put(LexicalClass::noun, {"string", "strings", "thing", "things", "morning", "evening", "ceiling", "king",
                                 "spring", "ring", "speed", "hundred", "animal", "interval",
                                 "terminal", "signal", "manual", "tutorial", "topic", "logic", "music", "public", "one", "ones",
                                 "none", "other", "others", "same", "such", "more", "most", "less", "least", "many",
                                 "much", "few", "several", "enough"});
        return out;
    }();
    return words;
}

// Base forms only: "return" is here, "returns" and "returned" are not, so the ending has to come
// off before asking. The auxiliaries "be", "have" and "do" are in closedWords instead.
const Set& commonVerbs() {
    static const Set verbs{
        "accept", "access", "add", "allow", "apply", "ask", "assign", "avoid", "become", "begin", "believe",
        "bring", "build", "call", "change", "check", "choose", "close", "come", "compare", "compute", "consider",
        "contain", "continue", "convert", "copy", "create", "define", "delete", "depend", "describe", "determine",
        "display", "divide", "enable", "ensure", "enter", "evaluate", "exist", "expect", "explain", "fail",
        "feel", "fill", "find", "follow", "get", "give", "go", "handle", "happen", "help", "hold", "ignore",
        "implement", "import", "include", "indicate", "install", "keep", "know", "learn", "leave", "let", "load",
        "look", "make", "mean", "modify", "move", "need", "open", "pass", "perform", "print", "produce",
        "provide", "put", "raise", "reach", "read", "receive", "refer", "remain", "remove", "replace", "represent",
        "require", "return", "run", "save", "say", "see", "seem", "send", "set", "show", "specify", "start", "stop",
        "store", "support", "take", "tell", "think", "try", "turn", "understand", "update", "use", "want",
        "work", "write", "yield"};
    return verbs;
}

}  // namespace

// An empty result means the lists do not know the word. That differs from noun, which they do give
// to words such as "string".
std::optional<LexicalClass> listedClass(std::string_view word) {
    const auto& words = closedWords();
    if (auto found = words.find(word); found != words.end()) return found->second;
    return std::nullopt;
}

bool isCommonVerb(std::string_view base) { return commonVerbs().contains(base); }

// Goes by spelling alone: "left" and "thought" pass even when used as an adjective or a noun. Past
// forms spelled like their base, such as "put", "read" and "set", are found by isCommonVerb, and
// "had", "did" and "was" by listedClass.
bool isIrregularVerbForm(std::string_view word) {
    static const Set forms{"given",  "gave",   "found",  "written", "wrote",  "made",   "built",  "taken",
                           "took",   "known",  "knew",   "seen",    "saw",    "gone",   "went",   "shown",
                           "got",    "gotten", "held",   "kept",    "left",   "sent",   "told",   "thought",
                           "brought", "began", "begun",  "became",  "chose",  "chosen", "came",   "said",
                           "ran",    "meant",  "felt",   "understood", "stood", "lost", "paid",  "spent"};
    return forms.contains(word);
}

// Apart from "to", these words are all verbs in closedWords, but the reverse does not hold: "is"
// and "has" are absent, since a participle can follow them, as in "has written".
bool leadsToVerb(std::string_view word) {
    static const Set words{"to", "will", "would", "can", "could", "should", "shall", "may", "might", "must",
                           "do", "does", "did", "don't", "doesn't", "didn't", "won't", "wouldn't", "can't",
                           "cannot", "couldn't", "shouldn't", "mustn't", "let's"};
    return words.contains(word);
}

// listedClass cannot stand in for this test: it gives "which" and "that" as determiners, and it
// gives pronoun to object forms such as "them".
bool isSubjectPronoun(std::string_view word) {
    static const Set words{"i", "you", "he", "she", "it", "we", "they", "who", "which", "that"};
    return words.contains(word);
}

// Takes one word at a time. Organisations are tried first, which would settle a word put in both
// sets; at present none is. The places mix generic words ("river") with actual names ("paris").
std::optional<NameType> nameKindWord(std::string_view word) {
    static const Set organisations{"inc",        "corp",     "corporation", "company", "co",      "ltd",
                                   "llc",        "foundation", "university", "institute", "association",
                                   "society",    "group",    "agency",      "bank",    "college", "committee",
                                   "council",    "ministry", "department",  "press",   "labs",    "laboratory"};
    static const Set places{"city",   "county",  "river",  "lake",     "mount",  "mountain", "island",
                            "street", "avenue",  "road",   "ocean",    "sea",    "bay",      "valley",
                            "state",  "kingdom", "republic", "province", "park",   "london",   "paris",
                            "berlin", "amsterdam", "europe", "asia",   "africa", "america",  "england",
                            "france", "germany", "netherlands", "china", "japan", "india", "canada"};
    if (organisations.contains(word)) return NameType::organizationName;
    if (places.contains(word)) return NameType::placeName;
    return std::nullopt;
}

}  // namespace nivlet::LexiconWords
