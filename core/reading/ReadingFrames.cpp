/*
 * Cuts a range of a reading plan into frames, the small groups of words shown together. The
 * tagger's findings and the word lengths are gathered first for the whole range, then the tokens
 * are walked in order. Cards and headings become frames directly, while every other run goes
 * through FrameAssembly as drafts, has its stray function words merged and gets a head word per
 * draft. The frames come out in token order without gaps, which `index` relies on to map tokens
 * back to frames.
 */
#include "reading/ReadingFrames.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "reading/LexiconTagger.h"
#include "reading/Pacing.h"

namespace nivlet::ReadingFrames {

namespace {

using Reason = ReadingFrame::Reason;
using Token = ReadingPlan::Token;

bool isObjectPronoun(std::string_view word) {
    return word == "them" || word == "him" || word == "her" || word == "me" || word == "us";
}

// Lower case, only letters (with their marks), numbers and hyphen-minus kept.
std::string normalized(std::string_view text) {
    // ASCII text needs no conversion to UTF-16. Punctuation goes and hyphens stay, so "Don't,"
    // becomes "dont" and "Well-known." becomes "well-known".
    if (Text::isASCII(text)) {
        std::string out;
        for (char c : text)
            if (c == '-' || std::isalnum(static_cast<unsigned char>(c)))
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    const icu::UnicodeString lower = Text::toUTF16(Text::lowercased(text));
    icu::UnicodeString kept;
    // Steps by whole code points, so a letter outside the basic plane is classified as one
    // character and not as two surrogate halves.
    for (std::int32_t at = 0; at < lower.length();) {
        const UChar32 c = lower.char32At(at);
        if (c == '-' || (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))) kept.append(c);
        at += U16_LENGTH(c);
    }
    return Text::toUTF8(kept);
}

// What the frames need to know of each token of a range: what the tagger found, its normalised
// word and its length in characters. Indexed by token − `lo`.
struct Tags {
    std::int64_t lo = 0;
    std::vector<bool> function, verb, objectPronoun;
    std::vector<std::string> normal;
    std::vector<std::int64_t> characters;
    std::vector<std::int64_t> letters;
    std::map<std::int64_t, std::int64_t> nameRuns;  // first token → length, at least 2
    bool anyFunctionWord = false;

    // Every vector gets one slot per token of the range, whatever the token's kind, so `at` needs
    // no lookup. The tagger's flags start as false, and a token that is never tagged therefore
    // counts as a content word.
    Tags(const ReadingPlan& plan, IndexSpan range) : lo(range.lower) {
        const auto n = static_cast<std::size_t>(range.count());
        function.assign(n, false), verb.assign(n, false), objectPronoun.assign(n, false);
        normal.resize(n), characters.resize(n), letters.resize(n);
        for (std::int64_t t = range.lower; t < range.upper; ++t) {
            normal[at(t)] = normalized(plan.tokens[t].text);
            characters[at(t)] = static_cast<std::int64_t>(Text::graphemeCount(plan.tokens[t].text));
            letters[at(t)] = Pacing::letterCount(plan.tokens[t].text);
        }
    }
    // The token must lie within the range the tags were built for, because nothing here checks it.
    std::size_t at(std::int64_t token) const { return static_cast<std::size_t>(token - lo); }
    bool isFunction(std::int64_t token) const { return function[at(token)]; }
    std::int64_t lettersOf(std::int64_t token) const { return letters[at(token)]; }
};

// The first unit of the token that is a letter, mark or number and not half of a surrogate pair.
std::optional<std::int32_t> tagPosition(const icu::UnicodeString& text, const Text::Range& range) {
    // Leading quotes or brackets are passed over, so the tagger is asked about the word itself. A
    // token with no such unit gives nothing and stays untagged.
    for (std::int32_t at = range.location; at < range.end() && at < text.length(); ++at) {
        const char16_t unit = text.charAt(at);
        if (U16_IS_SURROGATE(unit)) continue;
        if (U_GET_GC_MASK(unit) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) return at;
    }
    return std::nullopt;
}

// Collects the word classes and name runs, giving the tagger one block's text at a time. Token
// ranges are offsets into their block's UTF-16 text, so the text must be set again whenever the
// block changes.
Tags tagRange(const ReadingPlan& plan, IndexSpan range, WordTagger& tagger) {
    Tags tags(plan, range);
    const auto& tokens = plan.tokens;
    std::int64_t i = range.lower;
    while (i < range.upper) {
        if (tokens[i].kind != Token::Kind::word) {
            ++i;
            continue;
        }
        const std::int64_t block = tokens[i].block;
        const icu::UnicodeString text = Text::toUTF16(plan.document.blocks[block].text());
        // The view points into `text`, which lives until the end of this pass and so outlasts
        // every lookup made below.
        tagger.setText(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
        // The tag of the current name run (-1 for none), its last token and its first (-1 while it
        // is only a candidate start).
        int runTag = -1;
        std::int64_t previousName = -1;
        std::int64_t runStart = -1;
        for (; i < range.upper && tokens[i].block == block; ++i) {
            const Token& token = tokens[i];
            if (token.kind != Token::Kind::word) continue;
            const auto at = tagPosition(text, token.range);
            if (!at) continue;
            const bool code = token.marks.contains(Marks::code);
            const std::string& word = tags.normal[tags.at(i)];
            if (const auto kind = tagger.lexicalClass(*at)) {
                // A word marked as code is never a function word: "is" in code counts as content,
                // even though the tagger or the list of auxiliaries would say otherwise.
                if (isFunctionWord(*kind, word) && !code) tags.function[tags.at(i)] = tags.anyFunctionWord = true;
                if (*kind == LexicalClass::verb) tags.verb[tags.at(i)] = true;
            }
            if (isObjectPronoun(word)) tags.objectPronoun[tags.at(i)] = true;

            const auto name = tagger.nameType(*at);
            // Code, words outside a sentence and words without a name type break the run, so the
            // next name has to start a new one.
            if (!name || code || !token.sentence) {
                runTag = -1;
                continue;
            }
            // The check on `previousName` is needed because tokens skipped earlier in the loop
            // leave `runTag` as it was. Names also stay apart when their types differ, when the
            // earlier one ends a frame or when a sentence lies between them.
            const bool extends = runTag == static_cast<int>(*name) && previousName == i - 1 &&
                                 !Pacing::endsFrame(tokens[i - 1].text) && tokens[i - 1].sentence == token.sentence;
            if (extends) {
                // A lone name is only a candidate and gets no entry. The second name records a run
                // of 2 at the first one, and later names lengthen it: names at tokens 7, 8 and 9
                // leave the single entry 7 → 3.
                if (runStart >= 0)
                    ++tags.nameRuns[runStart];
                else
                    tags.nameRuns[i - 1] = 2, runStart = i - 1;
            } else {
                runTag = static_cast<int>(*name);
                runStart = -1;
            }
            previousName = i;
        }
    }
    return tags;
}

struct KeyIdeas {
    std::set<std::string> words;
    std::vector<std::vector<std::string>> phrases;  // two to four words, in key-idea order
};

KeyIdeas splitKeyIdeas(const std::vector<std::string>& ideas) {
    KeyIdeas out;
    for (const std::string& idea : ideas) {
        std::vector<std::string> pieces;
        for (std::size_t at = 0; at <= idea.size();) {
            // At the last piece `find` returns npos, which `min` turns into the size, so `at` ends
            // one past it and stops the loop. Double spaces only produce empty pieces, which are
            // dropped.
            const std::size_t space = std::min(idea.find(' ', at), idea.size());
            if (auto piece = normalized(std::string_view(idea).substr(at, space - at)); !piece.empty())
                pieces.push_back(std::move(piece));
            at = space + 1;
        }
        // Single words go into a set for quick lookup. Ideas of five or more words are left out,
        // as are those with nothing left after normalising.
        if (pieces.size() == 1)
            out.words.insert(pieces.front());
        else if (pieces.size() >= 2 && pieces.size() <= 4)
            out.phrases.push_back(std::move(pieces));
    }
    return out;
}

// A draft without a reason is plain text. Only such a draft, or one already marked as bound, may
// later take in function words that follow it.
struct FrameDraft {
    std::vector<std::int64_t> tokens;
    std::optional<Reason> reason;
};

// Cuts one run of words (one sentence, or the rest of one, of one block) into drafts.
class FrameAssembly {
public:
    FrameAssembly(const ReadingPlan& plan, const Tags& tags, const KeyIdeas& keys) : plan_(plan), tags_(tags), keys_(keys) {}

    // `step` returns at least 1, so the loop ends. The drafts are moved out, so an assembly serves
    // for one run.
    std::vector<FrameDraft> run(std::int64_t from, std::int64_t to) {
        for (std::int64_t i = from; i < to;) i += step(i, to);
        close();
        return std::move(drafts_);
    }

private:
    const std::string& text(std::int64_t token) const { return plan_.tokens[token].text; }
    const std::string& normal(std::int64_t token) const { return tags_.normal[tags_.at(token)]; }
    bool isFunction(std::int64_t token) const { return tags_.isFunction(token); }
    bool holdsContent() const {
        return std::any_of(pending_.tokens.begin(), pending_.tokens.end(), [&](auto t) { return !isFunction(t); });
    }
    // Length as displayed, with one space between words: pending words of 3 and 5 characters and a
    // new one of 4 make 12 + 2 = 14.
    std::int64_t lengthWith(std::int64_t extra, std::int64_t count) const {
        std::int64_t length = 0, n = 0;
        for (auto t : pending_.tokens) length += tags_.characters[tags_.at(t)], ++n;
        for (std::int64_t t = extra; t < extra + count; ++t) length += tags_.characters[tags_.at(t)], ++n;
        return length + std::max<std::int64_t>(n - 1, 0);
    }
    void close() {
        if (pending_.tokens.empty()) return;
        drafts_.push_back(std::move(pending_));
        // The moved-from draft is reset so that neither its tokens nor its reason carry over into
        // the next one.
        pending_ = {};
    }
    void closeAfter(std::int64_t token) {
        if (Pacing::endsFrame(text(token))) close();
    }

    // Tokens a name, number pair or key phrase at `i` binds together; fewer than 2 for none.
    std::pair<std::int64_t, Reason> group(std::int64_t i, std::int64_t to) {
        if (auto run = tags_.nameRuns.find(i); run != tags_.nameRuns.end()) {
            // The run is cut where the words being assembled end. If only one token is left, it
            // falls through to the tests below.
            const std::int64_t length = std::min(run->second, to - i);
            if (length > 1) return {length, Reason::name};
        }
        // Two numeric tokens in a row are kept together unless punctuation closes the first.
        if (i + 1 < to && Pacing::startsNumeric(text(i)) && Pacing::startsNumeric(text(i + 1)) &&
            !Pacing::endsFrame(text(i)))
            return {2, Reason::term};
        // The first phrase that matches wins, in key-idea order, even if a later one is longer.
        for (const auto& phrase : keys_.phrases) {
            const auto h = static_cast<std::int64_t>(phrase.size());
            if (i + h > to) continue;
            bool same = true;
            for (std::int64_t k = 0; k < h && same; ++k) same = normal(i + k) == phrase[static_cast<std::size_t>(k)];
            if (same) return {h, Reason::term};
        }
        return {0, Reason::word};
    }

    // The order decides between reasons: a key word that contains a number is reported as a
    // number, and a long word that is also a key idea as a key.
    std::optional<Reason> special(std::int64_t i) {
        const Token& token = plan_.tokens[i];
        if (token.marks.contains(Marks::code)) return Reason::code;
        if (Pacing::hasNumeric(token.text)) return Reason::number;
        if (keys_.words.contains(normal(i))) return Reason::key;
        if (tags_.lettersOf(i) >= longWord) return Reason::longWord;
        return std::nullopt;
    }

    // Places token i (and what it binds); returns how many tokens were taken.
    std::int64_t step(std::int64_t i, std::int64_t to) {
        if (const auto [length, reason] = group(i, to); length >= 2) {
            // Pending function words may lead the group, so "the" stays in front of a name.
            // Content words, or a total over the limit, are closed off first. The group then
            // closes at once, so nothing that follows joins it here.
            if (holdsContent() || lengthWith(i, length) > maxTermCharacters) close();
            for (std::int64_t t = i; t < i + length; ++t) pending_.tokens.push_back(t);
            pending_.reason = reason;
            close();
            return length;
        }
        // A special word is handled like a group of one: function words may precede it within
        // `maxCharacters`, and it ends its frame.
        if (const auto reason = special(i)) {
            if (holdsContent() || lengthWith(i, 1) > maxCharacters) close();
            pending_.tokens.push_back(i);
            pending_.reason = reason;
            close();
            return 1;
        }
        // A function word normally opens a new frame once content is pending, as it leans on what
        // comes next. An object pronoun right after a verb is the exception, so "saw them" stays
        // whole if it fits.
        if (isFunction(i)) {
            if (!(tags_.objectPronoun[tags_.at(i)] && lastContentIsVerb() && lengthWith(i, 1) <= maxCharacters) &&
                holdsContent())
                close();
        } else {
            const auto content = contentWords();
            // Two content words share a frame only if both have fewer than five letters: "big red"
            // may stay together, while "big house" is split. A third content word always starts a
            // new frame.
            if ((content.size() == 1 && (tags_.lettersOf(content.front()) >= 5 || tags_.lettersOf(i) >= 5)) ||
                content.size() >= 2)
                close();
            // This also splits function words from the content they lead when the two are too long
            // together. The merge after assembly may still join them.
            if (!pending_.tokens.empty() && lengthWith(i, 1) > maxCharacters) close();
        }
        pending_.tokens.push_back(i);
        closeAfter(i);
        return 1;
    }

    std::vector<std::int64_t> contentWords() const {
        std::vector<std::int64_t> out;
        for (auto t : pending_.tokens)
            if (!isFunction(t)) out.push_back(t);
        return out;
    }
    bool lastContentIsVerb() const {
        const auto content = contentWords();
        return !content.empty() && tags_.verb[tags_.at(content.back())];
    }

    const ReadingPlan& plan_;
    const Tags& tags_;
    const KeyIdeas& keys_;
    FrameDraft pending_;
    std::vector<FrameDraft> drafts_;
};

// Both lists together must hold at least one token, or the count of spaces would be -1. `close`
// never stores an empty draft, so the callers here meet this.
std::int64_t lengthOf(const Tags& tags, const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    std::int64_t length = 0;
    for (auto t : a) length += tags.characters[tags.at(t)];
    for (auto t : b) length += tags.characters[tags.at(t)];
    return length + static_cast<std::int64_t>(a.size() + b.size()) - 1;
}

// A draft of function words alone leans forward onto the next one, or else back onto the one before.
void mergeStrayFunctionWords(const ReadingPlan& plan, const Tags& tags, std::vector<FrameDraft>& drafts) {
    if (!tags.anyFunctionWord) return;
    for (std::size_t i = 0; i < drafts.size();) {
        FrameDraft& draft = drafts[i];
        // Function words that end in closing punctuation stay on their own, since joining them to
        // the next draft would run across the pause.
        const bool stray =
            std::all_of(draft.tokens.begin(), draft.tokens.end(), [&](auto t) { return tags.isFunction(t); }) &&
            !Pacing::endsFrame(plan.tokens[draft.tokens.back()].text);
        // Words of 2, 3 and 12 characters come to 17 plus two spaces, which is 19 and still
        // merges; one character more does not.
        if (stray && i + 1 < drafts.size() && lengthOf(tags, draft.tokens, drafts[i + 1].tokens) <= 19) {
            FrameDraft& next = drafts[i + 1];
            draft.tokens.insert(draft.tokens.end(), next.tokens.begin(), next.tokens.end());
            next.tokens = std::move(draft.tokens);
            if (!next.reason) next.reason = Reason::bound;
            // The index stays put, because the merged draft has moved into this slot. It is
            // checked again and can lean further forward if it still holds only function words.
            // The references into `drafts` must not be used after the erase.
            drafts.erase(drafts.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (stray && i > 0 && (!drafts[i - 1].reason || drafts[i - 1].reason == Reason::bound) &&
                   lengthOf(tags, drafts[i - 1].tokens, draft.tokens) <= maxCharacters) {
            FrameDraft& previous = drafts[i - 1];
            previous.tokens.insert(previous.tokens.end(), draft.tokens.begin(), draft.tokens.end());
            previous.reason = Reason::bound;
            drafts.erase(drafts.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The head is the content word with the most letters, the first of them on a tie; a draft of
// function words alone chooses among all its tokens. The range runs from the first token to the
// last, which is valid because drafts hold consecutive tokens.
ReadingFrame frameOf(const Tags& tags, const FrameDraft& draft) {
    std::vector<std::int64_t> candidates;
    for (auto t : draft.tokens)
        if (!tags.isFunction(t)) candidates.push_back(t);
    if (candidates.empty()) candidates = draft.tokens;
    std::int64_t head = candidates.front(), best = -1;
    for (auto t : candidates)
        if (const auto letters = tags.lettersOf(t); letters > best) best = letters, head = t;
    const Reason reason = draft.reason ? *draft.reason : draft.tokens.size() >= 2 ? Reason::bound : Reason::word;
    return {{draft.tokens.front(), draft.tokens.back() + 1}, head, reason};
}

}  // namespace

bool isFunctionWord(LexicalClass kind, std::string_view word) {
    // Forms of "be", "have" and "do", the modals and the negations, whatever class the tagger gives them.
    static const std::set<std::string_view> auxiliaries{
        "is",  "are",   "was", "were",  "be",     "been",  "being", "am",    "has",   "have", "had", "do", "does",
        "did", "will", "would", "can", "could", "should", "shall", "may", "might", "must", "not", "no", "nor"};
    // `word` must already be normalised, since the list is in lower case and is compared exactly.
    return kind == LexicalClass::determiner || kind == LexicalClass::preposition ||
           kind == LexicalClass::conjunction || kind == LexicalClass::pronoun || kind == LexicalClass::particle ||
           auxiliaries.contains(word);
}

std::vector<ReadingFrame> frames(const ReadingPlan& plan) { return frames(plan, {0, static_cast<std::int64_t>(plan.tokens.size())}); }

// Makes a tagger for this one call; a caller that cuts many ranges can pass its own to the
// overload below.
std::vector<ReadingFrame> frames(const ReadingPlan& plan, IndexSpan range) {
    LexiconTagger tagger;
    return frames(plan, range, tagger);
}

std::vector<ReadingFrame> frames(const ReadingPlan& plan, IndexSpan range, WordTagger& tagger) {
    const auto count = static_cast<std::int64_t>(plan.tokens.size());
    const std::int64_t lo = std::clamp<std::int64_t>(range.lower, 0, count);
    // The upper bound is clamped from `lo`, so a reversed range becomes empty: 8 to 5 gives 8 to
    // 8.
    const std::int64_t hi = std::clamp<std::int64_t>(range.upper, lo, count);
    std::vector<ReadingFrame> out;
    if (lo == hi) return out;
    const Tags tags = tagRange(plan, {lo, hi}, tagger);
    const auto& tokens = plan.tokens;
    const ReadingPlan::Section* keysOf = nullptr;
    KeyIdeas keys;
    for (std::int64_t i = lo; i < hi;) {
        if (tokens[i].kind == ReadingPlan::Token::Kind::card) {
            out.push_back({{i, i + 1}, i, Reason::card});
            ++i;
            continue;
        }
        // Token `i` is taken unconditionally, so the walk always advances. The run then stops
        // after a sentence end, or before a new block or a token that is not a word.
        std::int64_t j = i + 1;
        while (j < hi && tokens[j].kind == ReadingPlan::Token::Kind::word && tokens[j].block == tokens[i].block &&
               !tokens[j - 1].endsSentence)
            ++j;
        // A heading is not cut by length; each of its sentences is one frame with the first token
        // as head.
        if (plan.document.blocks[tokens[i].block].isHeading()) {
            out.push_back({{i, j}, i, Reason::heading});
        } else {
            // Key ideas are split again only when the section changes, so the runs within one
            // section share the result.
            if (const ReadingPlan::Section* section = plan.section(i); section != keysOf || i == lo) {
                keysOf = section;
                keys = splitKeyIdeas(section ? section->keyIdeas : std::vector<std::string>{});
            }
            auto drafts = FrameAssembly(plan, tags, keys).run(i, j);
            mergeStrayFunctionWords(plan, tags, drafts);
            for (const FrameDraft& draft : drafts) out.push_back(frameOf(tags, draft));
        }
        i = j;
    }
    return out;
}

// Puts the text into a one-paragraph document and cuts it like any other plan. `wpm` must be above
// zero, because it divides the time for each word.
std::vector<TextFrame> framesForText(std::string_view text, std::int64_t wpm, double sentenceEnd) {
    const Document document(UUID(), "", Source(Source::Kind::paste), 0,
                            {Block("b1", Block::Kind::paragraph(), {Run(std::string(text))})});
    const ReadingPlan plan(document, ReadingPlan::Options(), true);
    std::vector<TextFrame> out;
    for (const ReadingFrame& frame : frames(plan)) {
        TextFrame f;
        // Plan positions become positions within the frame, to match `words` and `marks`.
        f.head = frame.head - frame.tokens.lower;
        for (std::int64_t t = frame.tokens.lower; t < frame.tokens.upper; ++t) {
            const Token& token = plan.tokens[t];
            f.words.push_back(token.text);
            f.marks.push_back(token.marks);
            // At 300 words a minute a word with a pause factor of 1 adds 0.2 seconds, so three of
            // them make 0.6. `sentenceEnd` is a minimum for a frame that closes a sentence and is
            // not added on top.
            f.seconds += Pacing::pauseFactor(token) * 60.0 / static_cast<double>(wpm);
        }
        if (plan.tokens[frame.tokens.upper - 1].endsSentence) f.seconds = std::max(f.seconds, sentenceEnd);
        out.push_back(std::move(f));
    }
    return out;
}

// Repeats each frame's number once per token: frames of 2, 1 and 3 tokens give 0 0 1 2 2 2.
// Positions count from the first frame's first token, so for a partial range the caller subtracts
// its start.
std::vector<std::int64_t> index(const std::vector<ReadingFrame>& frames) {
    std::vector<std::int64_t> out;
    // A negative count is raised to zero, as the cast to an unsigned size would otherwise make it
    // huge.
    for (std::size_t k = 0; k < frames.size(); ++k)
        out.insert(out.end(), static_cast<std::size_t>(std::max<std::int64_t>(frames[k].tokens.count(), 0)),
                   static_cast<std::int64_t>(k));
    return out;
}

}  // namespace nivlet::ReadingFrames
