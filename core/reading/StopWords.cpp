/*
 * Keeps one fixed set of lower-case English words and answers whether a word belongs to it. Both
 * functions share that set, and the lookup changes neither the word nor the set, so callers must
 * lower-case a word before asking.
 */
#include "reading/StopWords.h"

namespace nivlet {

// A local static is built by the first call, even when several threads arrive together, and the
// returned reference stays valid until the program exits.
const std::set<std::string, std::less<>>& stopWords() {
    static const std::set<std::string, std::less<>> words = {
        "a",       "about",   "above", "after", "again",   "all",     "am",      "an",      "and",   "any",
        "are",     "as",      "at",    "be",    "because", "been",    "before",  "being",   "below", "between",
        "both",    "but",     "by",    "can",   "could",   "did",     "do",      "does",    "doing", "down",
        "during",  "each",    "ever",  "few",   "for",     "from",    "further", "get",     "gets",  "getting",
        "got",     "had",     "has",   "have",  "having",  "he",      "her",     "here",    "hers",  "him",
        "his",     "how",     "i",     "if",    "in",      "into",    "is",      "it",      "its",   "itself",
        "just",    "me",      "more",  "most",  "much",    "my",      "no",      "nor",     "not",   "now",
        "of",      "off",     "on",    "once",  "only",    "or",      "other",   "our",     "out",   "over",
        "own",     "read",    "really", "said", "same",    "she",     "should",  "so",      "some",  "such",
        "than",    "that",    "the",   "their", "them",    "then",    "there",   "these",   "they",  "this",
        "those",   "through", "to",    "too",   "under",   "until",   "up",      "very",    "was",   "we",
        "were",    "what",    "when",  "where", "which",   "while",   "who",     "whom",    "why",   "will",
        "with",    "would",   "you",   "your",
    };
    return words;
}

// The set's transparent comparator lets the view be looked up without building a string. The match
// is exact: "the" is found, "The" is not.
bool isStopWord(std::string_view word) { return stopWords().contains(word); }

}  // namespace nivlet
