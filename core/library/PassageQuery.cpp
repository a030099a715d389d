/*
 * Turns typed text into the terms, phrases, date interval and FTS5 match string of a passage
 * search. The text is cut to a maximum length, the date parser reads it first, and only the text
 * it returns is normalized and split into tokens. Quoted phrases stay whole, while single words
 * pass through a filter that drops or shortens them. A second entry point rebuilds a finished
 * query as a wider one that matches on any of its words. The clock and calendar come in as
 * arguments, and no state is kept between calls.
 */
#include "library/PassageQuery.h"

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "library/LibrarySearch.h"
#include "library/PassageDates.h"
#include "model/WordRanges.h"
#include "platform/Text.h"
#include "reading/StopWords.h"

namespace nivlet::PassageSearch {

namespace {

bool isPunctuationOrSymbol(UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; }

// The start of a long text, cut at a character boundary.
std::string_view readPart(std::string_view text) {
    if (text.size() <= LibrarySearch::maxTextBytes) return text;
    // Steps back while the byte at the cut is a UTF-8 continuation byte, so a character that
    // straddles the limit is left out whole. Reading text[end] is in range because the text is
    // longer than the limit.
    std::size_t end = LibrarySearch::maxTextBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string joinedTerms(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        // Looks at the output rather than a position, which works because the parts passed in are
        // never empty: match strings have at least their quotes, and plain words hold a word
        // character.
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

// The pieces of `text` between runs of white space.
std::vector<std::string> splitAtWhiteSpace(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes; these stay in the word they stand
        // in.
        if (c >= 0 && Text::isWhitespaceOrNewline(c)) {
            if (!word.empty()) out.push_back(std::move(word));
            // A moved-from string has no guaranteed content, so it is cleared before the next word
            // is built.
            word.clear();
        } else {
            word.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

}  // namespace

std::optional<Query> loosened(const Query& query) {
    std::vector<std::string> words = query.terms;
    for (const std::string& phrase : query.phrases)
        for (std::string& word : splitAtWhiteSpace(phrase)) words.push_back(std::move(word));
    Query out;
    // The interval is deliberately not carried over, so the looser search is not held to the
    // dates.
    out.dateWords = query.dateWords;
    std::vector<std::string> matches;
    for (const std::string& word : words) {
        // Words out of a phrase have not been through the stop word filter yet, so it is applied
        // here, on the cleaned form: "The," is tested as "the". Repeats are kept.
        if (isStopWord(cleaned(word)) || !hasWordCharacter(word)) continue;
        matches.push_back(termMatch(word));
        out.terms.push_back(word);
    }
    if (out.terms.empty()) return std::nullopt;
    out.fts = joinedTerms(matches, " OR ");
    return out;
}

std::string cleaned(std::string_view word) { return Text::lowercased(Text::trimmed(word, &isPunctuationOrSymbol)); }

// "map" may match longer words, "of" may not. The matcher asks the same of stems, so a change here
// alters both what FTS5 finds and what counts as matched.
bool allowsPrefix(std::string_view word) { return !Text::isASCII(word) || Text::graphemeCount(word) > 2; }

std::string matchString(std::string_view text, bool prefix) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    // The star must follow the closing quote, since inside it would be ordinary text. The phrase
    // say "hi" becomes "say ""hi""" without a prefix.
    out += '"';
    if (prefix) out += '*';
    return out;
}

// The cleaned form decides on the prefix, though the term is sent as typed: "(of)" has four
// characters but counts as two.
std::string termMatch(std::string_view term) { return matchString(term, allowsPrefix(cleaned(term))); }

std::optional<std::string> keptTerm(std::string_view word) {
    std::string c;
    const std::string typed = cleaned(word);
    const std::string_view rightQuote = "\u2019";
    // Typographic apostrophes become plain ones first, so both spellings meet the contraction
    // rules below.
    for (std::size_t at = 0; at < typed.size();) {
        if (std::string_view(typed).substr(at).starts_with(rightQuote)) {
            c += '\'';
            at += rightQuote.size();
        } else {
            c += typed[at++];
        }
    }
    std::string r = c;
    // Splits at the last apostrophe: "don't" gives "don" and "t" and is dropped, "Reader's" is cut
    // to "reader", and "o'clock" has no listed ending and stays whole.
    if (const auto apostrophe = c.rfind('\''); apostrophe != std::string::npos) {
        const std::string_view head = std::string_view(c).substr(0, apostrophe);
        const std::string_view tail = std::string_view(c).substr(apostrophe + 1);
        if (tail == "t" && head.ends_with('n')) return std::nullopt;
        if (tail == "s" || tail == "re" || tail == "ve" || tail == "ll" || tail == "d" || tail == "m") r = head;
    }
    if (isStopWord(r)) return std::nullopt;
    // A shortened word comes back lower-cased; an untouched one keeps its typed case and
    // punctuation.
    if (r != c) return r;
    return std::string(word);
}

std::optional<Query> query(std::string_view text, Date now, const GregorianDates& calendar) {
    const PassageDates::Parsed parsed = PassageDates::parse(readPart(text), now, calendar);

    std::vector<LibrarySearch::Term> kept;
    for (auto& token : LibrarySearch::terms(LibrarySearch::normalized(parsed.text))) {
        // Tokens without a word character are skipped before the count, so they use up none of the
        // limit; stop words do, as they are dropped later.
        if (!hasWordCharacter(token.text)) continue;
        if (kept.size() == LibrarySearch::maxTerms) break;
        kept.push_back(std::move(token));
    }

    Query out;
    out.interval = parsed.interval;
    out.dateWords = parsed.words;
    for (const auto& token : kept) {
        if (token.isPhrase) {
            out.phrases.push_back(token.text);
        } else if (auto term = keptTerm(token.text)) {
            if (std::find(out.terms.begin(), out.terms.end(), *term) == out.terms.end()) out.terms.push_back(*term);
        }
    }

    if (out.terms.empty() && out.phrases.empty()) {
        // Only stop words (or nothing) beside a date, as in "what did I read in March": the
        // date is the question, so the search goes by the date alone.
        if (parsed.interval) return out;
        // Every token was a word the filter dropped, so together they are searched as one phrase
        // in typed order rather than finding nothing.
        if (kept.empty()) return std::nullopt;
        std::vector<std::string> words;
        for (const auto& token : kept) words.push_back(token.text);
        out.phrases.push_back(joinedTerms(words, " "));
    }

    std::vector<std::string> matches;
    // With a phrase present, the match string holds the phrases alone, all required. For river
    // "stone bridge" it is just "stone bridge"; river stays in the terms, where the matcher still
    // flags it.
    if (!out.phrases.empty()) {
        for (const auto& phrase : out.phrases) matches.push_back(matchString(phrase, false));
        out.fts = joinedTerms(matches, " AND ");
    } else {
        for (const auto& term : out.terms) matches.push_back(termMatch(term));
        out.fts = joinedTerms(matches, " OR ");
    }
    return out;
}

}  // namespace nivlet::PassageSearch
