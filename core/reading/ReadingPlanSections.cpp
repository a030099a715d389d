/*
 * Cuts a plan's tokens into consecutive sections and answers questions about them. The ends come
 * from one of three sources: headings for generated documents, a stored plan that still fits, or
 * else a cut by word counts. Each end is an exclusive token index, and the section maker turns
 * each pair of neighbouring ends into a section with its title, counts and sentence links. Tokens,
 * sentences and the block-to-token map must be filled before cutting. The break candidates and
 * anchors are the counterpart: they describe positions in a form that can be stored and mapped
 * back later.
 */
#include <algorithm>
#include <set>

#include <unicode/uchar.h>

#include "reading/FoldedWords.h"
#include "reading/ReadingPlan.h"

namespace nivlet {

namespace {

using Token = ReadingPlan::Token;
using Ends = std::vector<std::int64_t>;
using BlockTokens = std::map<std::string, ReadingPlan::TokenSpan, std::less<>>;

// A key idea is matched to a sentence by words only when it has this many key-idea words, and a
// sentence must share this many to carry it.
constexpr std::size_t ideaWordsNeeded = 2;

// A generated page's opening before its first level 1 or 2 heading stays its own section only
// from this many words on, whatever the options say.
constexpr std::int64_t openingWords = 150;

bool isWord(const Token& token) { return token.kind == Token::Kind::word; }

bool isHeading(const Document& document, const Token& token) { return document.blocks[token.block].isHeading(); }

// The end a stored anchor names: the end of its block, or the sentence end its offset names.
std::optional<std::int64_t> mappedEnd(const SectionPlan::Anchor& anchor, const std::vector<Token>& tokens,
                                      const BlockTokens& blockTokens) {
    const auto found = blockTokens.find(anchor.block);
    if (found == blockTokens.end()) return std::nullopt;
    // Without an offset the anchor means the whole block, so the end is the block's exclusive
    // upper token.
    if (!anchor.offset) return found->second.upper;
    return ReadingPlan::breakToken(anchor.block, *anchor.offset, tokens, blockTokens);
}

// The sentence of the token before a mapped end, when that token lies in the section.
std::optional<std::int64_t> sentenceInSection(const SectionPlan::Anchor& anchor, const ReadingPlan::TokenSpan& section,
                                              const std::vector<Token>& tokens, const BlockTokens& blockTokens) {
    const auto end = mappedEnd(anchor, tokens, blockTokens);
    // Ends are exclusive, so the sentence meant is that of the token just before. The section
    // check comes before the indexing, and an anchor that maps into another section counts as
    // absent.
    if (!end || !section.contains(*end - 1)) return std::nullopt;
    return tokens[*end - 1].sentence;
}

// Holds references to the plan's own data, so it must not outlive them; `cutIntoSections` makes
// one for a single cut.
struct SectionMaker {
    const Document& document;
    const std::vector<Token>& tokens;
    const std::vector<ReadingPlan::Sentence>& sentences;
    const BlockTokens& blockTokens;

    // The span must not be empty, as its first and last tokens are read at once. Two neighbouring
    // sections may share a block when the cut falls inside it, so block spans can overlap while
    // token spans do not.
    ReadingPlan::Section make(std::int64_t index, ReadingPlan::TokenSpan span, const SectionPlan::Section* stored) const {
        const ReadingPlan::IndexSpan blocks{tokens[span.lower].block, tokens[span.upper - 1].block + 1};
        std::int64_t words = 0;
        std::optional<std::int64_t> firstSentence, lastSentence;
        for (auto t = span.lower; t < span.upper; ++t) {
            if (!isWord(tokens[t])) continue;
            ++words;
            if (!firstSentence) firstSentence = tokens[t].sentence;
            lastSentence = tokens[t].sentence;
        }
        // Taken from word tokens alone, so a section without words has an empty sentence span.
        const ReadingPlan::IndexSpan sentenceSpan =
            firstSentence ? ReadingPlan::IndexSpan{*firstSentence, *lastSentence + 1} : ReadingPlan::IndexSpan{};

        std::optional<std::string> title = headingTitle(blocks);
        if (!stored) return {index, title, span, blocks, words, sentenceSpan, {}, {}, {}, std::nullopt, std::nullopt};

        const std::string_view storedTitle = Text::trimmed(stored->title, Text::isWhitespaceOrNewline);
        // A stored title made of white space alone leaves the heading's title in place.
        if (!storedTitle.empty()) title = std::string(storedTitle);
        return {index,
                title,
                span,
                blocks,
                words,
                sentenceSpan,
                stored->keyIdeas,
                ideaSentences(*stored, span, sentenceSpan),
                terms(*stored, span),
                shape(*stored, span),
                stored->genre};
    }

    // Takes the first heading anywhere in the section, not just one that opens it.
    std::optional<std::string> headingTitle(ReadingPlan::IndexSpan blocks) const {
        for (auto b = blocks.lower; b < blocks.upper; ++b)
            if (document.blocks[b].isHeading()) return document.blocks[b].text();
        return std::nullopt;
    }

    // Gives one entry for each key idea, in the same order, with an empty entry where no sentence
    // fits. A stored anchor that lies in the section wins over matching by words.
    std::vector<std::optional<std::int64_t>> ideaSentences(const SectionPlan::Section& stored,
                                                           ReadingPlan::TokenSpan span,
                                                           ReadingPlan::IndexSpan sectionSentences) const {
        std::vector<std::optional<std::int64_t>> out;
        std::vector<std::set<std::string>> sentenceWords;  // made when a first idea is matched by words
        for (std::size_t i = 0; i < stored.keyIdeas.size(); ++i) {
            std::optional<std::int64_t> found;
            if (stored.ideaSentences && i < stored.ideaSentences->size() && (*stored.ideaSentences)[i])
                found = sentenceInSection(*(*stored.ideaSentences)[i], span, tokens, blockTokens);
            if (!found) found = sentenceByWords(stored.keyIdeas[i], sectionSentences, sentenceWords);
            out.push_back(found);
        }
        return out;
    }

    // The section's sentence sharing the most key-idea words with the idea (at least two), the
    // earliest on a tie.
    std::optional<std::int64_t> sentenceByWords(const std::string& idea, ReadingPlan::IndexSpan sectionSentences,
                                                std::vector<std::set<std::string>>& sentenceWords) const {
        const std::set<std::string> ideaWords = keyIdeaWords(idea);
        if (ideaWords.size() < ideaWordsNeeded || sectionSentences.empty()) return std::nullopt;
        // Filled once and shared by the section's later ideas. Entry `k` belongs to sentence
        // `lower + k`, so the cache must not be reused for another section.
        if (sentenceWords.empty())
            for (auto s = sectionSentences.lower; s < sectionSentences.upper; ++s)
                sentenceWords.push_back(keyIdeaWords(sentences[s].text));
        std::optional<std::int64_t> best;
        // Starting one below the minimum makes the strict comparison do two jobs: it demands two
        // shared words and keeps the earliest on a tie. Scores of 1, 3 and 3 pick the second
        // sentence.
        std::size_t bestScore = ideaWordsNeeded - 1;
        for (std::size_t k = 0; k < sentenceWords.size(); ++k) {
            const auto score = static_cast<std::size_t>(std::count_if(
                ideaWords.begin(), ideaWords.end(), [&](const std::string& w) { return sentenceWords[k].contains(w); }));
            if (score > bestScore) {
                bestScore = score;
                best = sectionSentences.lower + static_cast<std::int64_t>(k);
            }
        }
        return best;
    }

    std::vector<ReadingPlan::Term> terms(const SectionPlan::Section& stored, ReadingPlan::TokenSpan span) const {
        std::vector<ReadingPlan::Term> out;
        if (!stored.terms) return out;
        for (const auto& term : *stored.terms) {
            // The limit counts terms kept, so those whose sentence lies outside the section do not
            // use it up.
            if (out.size() == SectionPlan::maxTerms) break;
            if (const auto sentence = sentenceInSection(term.sentence, span, tokens, blockTokens))
                out.push_back({term.term, *sentence});
        }
        return out;
    }

    std::optional<ReadingPlan::Shape> shape(const SectionPlan::Section& stored, ReadingPlan::TokenSpan span) const {
        if (!stored.shape) return std::nullopt;
        const auto sentence = sentenceInSection(stored.shape->sentence, span, tokens, blockTokens);
        if (!sentence) return std::nullopt;
        return ReadingPlan::Shape(stored.shape->kind, *sentence);
    }
};

}  // namespace

ReadingPlan::Section::Section(std::int64_t index, std::optional<std::string> title, TokenSpan tokens,
                              IndexSpan blocks, std::int64_t wordCount, IndexSpan sentences,
                              std::vector<std::string> keyIdeas, std::vector<std::optional<std::int64_t>> ideaSentences,
                              std::vector<Term> terms, std::optional<Shape> shape, std::optional<Genre> genre)
    : index(index), title(std::move(title)), tokens(tokens), blocks(blocks), wordCount(wordCount),
      sentences(sentences), keyIdeas(std::move(keyIdeas)), ideaSentences(std::move(ideaSentences)),
      terms(std::move(terms)), shape(shape), genre(genre) {
    // The parameters share the members' names and have been moved from, so `this->` is needed to
    // reach the members. The resize pads with empty entries or cuts, keeping one sentence entry
    // for each key idea.
    this->ideaSentences.resize(this->keyIdeas.size());
}

// Starts from a clean state, so it can run again with another choice. Generated documents go by
// their headings even when they carry a stored plan.
void ReadingPlan::cutIntoSections(bool usesSectionPlan) {
    sections.clear();
    isPlanned = false;
    Ends ends;
    const SectionPlan* stored = nullptr;
    if (document.generated) {
        ends = headingBreaks(document, tokens);
    } else if (usesSectionPlan && document.sectionPlan) {
        // A stored plan is followed only when each of its ends maps onto this plan and the cut
        // passes the planner's own checks; otherwise it is set aside without a word.
        Ends mapped;
        for (const auto& section : document.sectionPlan->sections) {
            const auto end = mappedEnd(section.end, tokens, blockTokens);
            // Stopping early leaves `mapped` shorter than the stored list, and the size comparison
            // below then rejects the whole plan.
            if (!end) break;
            mapped.push_back(*end);
        }
        if (mapped.size() == document.sectionPlan->sections.size() &&
            !SectionPlan::problem(mapped, breakCandidates(), options.min, options.max)) {
            ends = std::move(mapped);
            stored = &*document.sectionPlan;
            isPlanned = true;
        }
    }
    // `stored` is set just when the stored plan was accepted, so it also tells whether the cut by
    // size is needed.
    if (!document.generated && !stored) ends = sizedBreaks(document, tokens, options);

    const SectionMaker maker{document, tokens, sentences, blockTokens};
    std::int64_t lower = 0;
    // Each section starts where the one before ended, so no token is skipped or shared. With a
    // stored plan there is one end for each stored section, which makes `k` valid for both lists.
    for (std::size_t k = 0; k < ends.size(); ++k) {
        sections.push_back(maker.make(static_cast<std::int64_t>(k), {lower, ends[k]},
                                      stored ? &stored->sections[k] : nullptr));
        lower = ends[k];
    }
}

std::vector<std::int64_t> ReadingPlan::headingBreaks(const Document& document, const std::vector<Token>& tokens) {
    Ends ends;
    if (tokens.empty()) return ends;
    // Starts at 1 because a heading at token 0 opens the first section anyway; a break there would
    // make an empty one.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (!tokens[i].startsBlock) continue;
        const auto* heading = document.blocks[tokens[i].block].kind.as<Block::Kind::Heading>();
        if (heading && (heading->level == 1 || heading->level == 2)) ends.push_back(static_cast<std::int64_t>(i));
    }
    if (!ends.empty() && !document.blocks.front().isHeading()) {
        const auto opening = std::count_if(tokens.begin(), tokens.begin() + ends.front(), isWord);
        // Dropping the first break joins a short opening to the first headed section. With breaks
        // at 90 and 400 and fewer than 150 words before token 90, the first section runs to 400.
        if (opening < openingWords) ends.erase(ends.begin());
    }
    ends.push_back(static_cast<std::int64_t>(tokens.size()));
    return ends;
}

// Walks the tokens once and cuts greedily: before a heading once `min` words are gathered, after a
// block at `target` words or when the next block would overshoot, and inside a block at a sentence
// end once `max` is reached. No tokens give no ends; otherwise the last end is the token count.
std::vector<std::int64_t> ReadingPlan::sizedBreaks(const Document& document, const std::vector<Token>& tokens,
                                                   const Options& options) {
    Ends ends;
    const auto n = static_cast<std::int64_t>(tokens.size());
    if (n == 0) return ends;

    std::int64_t lastEnd = 0;
    std::int64_t count = 0;  // words since the last end
    const auto placeAfter = [&](std::int64_t i) {
        ends.push_back(i + 1);
        lastEnd = i + 1;
        count = 0;
    };
    for (std::int64_t i = 0; i < n; ++i) {
        const Token& token = tokens[i];
        const std::int64_t word = isWord(token) ? 1 : 0;
        // `lastEnd < i` prevents an empty section when the block before has just ended one at this
        // token.
        if (token.startsBlock && isHeading(document, token) && lastEnd < i && count >= options.min) {
            // The section stops before the heading.
            ends.push_back(i);
            lastEnd = i;
            // The heading belongs to the new section, so its first token is already counted there.
            count = word;
        } else {
            count += word;
        }

        if (token.endsBlock) {
            std::int64_t nextBlockWords = 0;
            for (auto j = i + 1; j < n && tokens[j].block == tokens[i + 1].block; ++j) nextBlockWords += isWord(tokens[j]);
            // With `min` 100, `target` 200 and `max` 300, a count of 150 before a block of 180
            // words cuts here, as 330 is over the limit; before a block of 120 words it goes on to
            // 270.
            if (count >= options.target || (count >= options.min && count + nextBlockWords > options.max))
                placeAfter(i);
        } else if (token.endsSentence && count >= options.max) {
            // The cut waits for the sentence to end, so a section can run past `max` by the rest
            // of that sentence.
            placeAfter(i);
        }
    }

    if (ends.empty() || ends.back() != n) ends.push_back(n);
    if (ends.size() >= 2) {
        const auto tail = std::count_if(tokens.begin() + ends[ends.size() - 2], tokens.end(), isWord);
        // A short tail joins the section before it, even past `max`.
        if (tail < options.min) ends.erase(ends.end() - 2);
    }
    return ends;
}

// Goes back from the block's end to the last word that ends at or before the offset, and gives the
// token after it as an exclusive end. Absent when that word does not end a sentence, or when no
// word ends that early.
std::optional<std::int64_t> ReadingPlan::breakToken(std::string_view block, std::int64_t offset,
                                                    const std::vector<Token>& tokens, const BlockTokens& blockTokens) {
    const auto found = blockTokens.find(block);
    if (found == blockTokens.end()) return std::nullopt;
    const TokenSpan span = found->second;
    for (auto t = span.upper - 1; t >= span.lower; --t) {
        const Token& token = tokens[t];
        if (!isWord(token) || token.range.end() > offset) continue;
        if (!token.endsSentence) return std::nullopt;
        // The offset may fall in the gap between two tokens but not inside the next one. After a
        // word ending at 11 with the next token at 13 to 18, offset 12 is accepted and 15 is not.
        if (t + 1 < span.upper && tokens[t + 1].range.location < offset) return std::nullopt;
        return t + 1;
    }
    return std::nullopt;
}

// Lists the places where a section may end, each with the running word count from the start of the
// document. `cutIntoSections` checks stored ends against this list.
std::vector<ReadingPlan::BreakCandidate> ReadingPlan::breakCandidates() const {
    std::vector<BreakCandidate> out;
    const auto n = static_cast<std::int64_t>(tokens.size());
    std::vector<std::int64_t> blockWords(document.blocks.size(), 0);
    for (const Token& token : tokens) blockWords[token.block] += isWord(token);

    std::int64_t words = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const Token& token = tokens[i];
        words += isWord(token);
        const Block& block = document.blocks[token.block];
        SectionPlan::Anchor anchor{block.id, std::nullopt, std::nullopt};
        if (token.sentence) anchor.sentence = sentences[*token.sentence].id;
        // The end of a heading is not offered, since that would part it from the text it
        // introduces; the document's last token is offered whatever its block.
        if (i + 1 == n || (token.endsBlock && !block.isHeading())) {
            out.push_back({i + 1, words, std::move(anchor)});
        } else if (isWord(token) && token.endsSentence && !token.endsBlock && blockWords[token.block] > options.max) {
            // The word's own end is what `breakToken` looks for, so the anchor maps back to this
            // index. Sentence ends inside a block are offered just for blocks with more than `max`
            // words.
            anchor.offset = token.range.end();
            out.push_back({i + 1, words, std::move(anchor)});
        }
    }
    return out;
}

// Names the end of the sentence's last token, so looking up the token before the mapped end leads
// back to the sentence.
std::optional<SectionPlan::Anchor> ReadingPlan::anchor(const Sentence& sentence) const {
    if (sentence.tokens.empty() || sentence.tokens.upper > static_cast<std::int64_t>(tokens.size())) return std::nullopt;
    const Token& last = tokens[sentence.tokens.upper - 1];
    return SectionPlan::Anchor{document.blocks[sentence.block].id, last.range.end(), sentence.id};
}

// The binary search relies on the sections being in order and without gaps. An index outside all
// of them, even a negative one, gives the last section. The pointer is good until the sections are
// cut again.
const ReadingPlan::Section* ReadingPlan::section(std::int64_t containing) const {
    if (sections.empty()) return nullptr;
    std::size_t low = 0, high = sections.size();
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (containing < sections[mid].tokens.lower) high = mid;
        else if (containing >= sections[mid].tokens.upper) low = mid + 1;
        else return &sections[mid];
    }
    return &sections.back();
}

// A title is returned whole, whatever `words` says. Without one, nine words and a limit of six
// give the first six and an ellipsis, and a section without words is numbered from 1.
std::string ReadingPlan::label(const Section& section, std::int64_t words) const {
    if (section.title) return *section.title;
    if (section.wordCount == 0) return "Section " + std::to_string(section.index + 1);
    std::string out;
    std::int64_t taken = 0;
    for (auto t = section.tokens.lower; t < section.tokens.upper && taken < words; ++t) {
        if (!isWord(tokens[t])) continue;
        if (taken++ > 0) out += ' ';
        out += tokens[t].text;
    }
    if (section.wordCount > words) out += "\u2026";
    return out;
}

std::string ReadingPlan::listedLabel(const Section& section) const {
    // Comparing lowercased words ignores case and punctuation, so "The Sea!" matches a document
    // titled "the sea".
    if (section.title &&
        alphanumericWords(Text::lowercased(*section.title)) == alphanumericWords(Text::lowercased(document.title)))
        return "Opening";
    return label(section, 6);
}

// Groups neighbouring sentences of one block. The last field tells whether the paragraph begins
// with its block's first sentence: if a block holds sentences 20 to 24 and the section starts at
// 22, the paragraph covers 22 to 25, upper end excluded, and the field is false.
std::vector<ReadingPlan::Paragraph> ReadingPlan::paragraphs(const Section& section) const {
    std::vector<Paragraph> out;
    for (auto s = section.sentences.lower; s < section.sentences.upper; ++s) {
        const std::int64_t block = sentences[s].block;
        if (!out.empty() && out.back().block == block) {
            out.back().sentences.upper = s + 1;
            continue;
        }
        out.push_back({block, {s, s + 1}, s == 0 || sentences[s - 1].block != block});
    }
    return out;
}

// Splits at each character that is neither alphabetic nor numeric, so "don't stop" gives "don",
// "t" and "stop".
std::vector<std::string> alphanumericWords(std::string_view text) {
    std::vector<std::string> out;
    const auto bounds = Text::graphemeBoundaries(text);
    std::size_t start = 0;
    bool inWord = false;
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        // The first scalar decides for the whole grapheme, so a letter stays together with its
        // combining marks.
        const UChar32 c = Text::firstScalar(text.substr(bounds[k], bounds[k + 1] - bounds[k]));
        const bool kept = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                          u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        if (kept && !inWord) start = bounds[k];
        if (!kept && inWord) out.emplace_back(text.substr(start, bounds[k] - start));
        inWord = kept;
    }
    // A word that runs to the end of the text meets no closing character, so it is added here.
    if (inWord) out.emplace_back(text.substr(start));
    return out;
}

}  // namespace nivlet
