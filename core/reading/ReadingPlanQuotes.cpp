/*
 * Finds where a quoted passage stands in a plan, first as a sentence and then as a range of word
 * tokens. The sentence lookup is forgiving about spacing and falls back to a nearby guess, while
 * the word lookup needs the quote literally. The block lookup tries the literal match on each
 * sentence in turn and then widens to a sentence or the block. The plan is read and not changed; a
 * returned sentence pointer points into its sentence list and lasts as long as that list stays as
 * it is.
 */
#include <algorithm>

#include "reading/ReadingPlanQuotes.h"
#include "platform/SpacedText.h"

namespace nivlet {

const ReadingPlan::Sentence* sentenceHolding(const ReadingPlan& plan, std::string_view quote, std::int64_t block) {
    using Sentence = ReadingPlan::Sentence;
    std::vector<const Sentence*> candidates;
    for (const Sentence& sentence : plan.sentences)
        if (sentence.block == block) candidates.push_back(&sentence);
    if (candidates.empty()) return nullptr;

    const std::string wanted = singleSpaced(quote);
    std::vector<std::string> texts;
    texts.reserve(candidates.size());
    for (const Sentence* sentence : candidates) texts.push_back(singleSpaced(sentence->text));
    // An empty `wanted` is found at position 0 of any text, so it yields the first candidate here.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (texts[i].find(wanted) != std::string::npos) return candidates[i];

    // A quote running over two sentences: the one holding its opening words.
    std::vector<std::string> words = spacedWords(wanted);
    if (words.size() > 3) words.resize(3);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // This is a substring test in any order, so the word "art" counts as held by "party".
        const bool holdsAll = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return texts[i].find(word) != std::string::npos;
        });
        if (holdsAll) return candidates[i];
    }
    return candidates.front();
}

std::optional<WordRange> wordRangeOfQuote(const ReadingPlan& plan, std::string_view quote,
                                          const ReadingPlan::Sentence& sentence) {
    const Document& document = plan.document;
    const std::size_t found = sentence.text.find(quote);
    if (found == std::string::npos) return std::nullopt;
    if (sentence.block < 0 || sentence.block >= static_cast<std::int64_t>(document.blocks.size()))
        return std::nullopt;

    // The sentence's text is its span trimmed, so it begins after the span's leading white
    // space: counting from its first word would shift every quote of a sentence that opens
    // with punctuation ("— She said") to the right.
    const icu::UnicodeString units = Text::toUTF16(document.blocks[sentence.block].text());
    std::int32_t textStart = std::clamp<std::int32_t>(sentence.range.location, 0, units.length());
    const std::int32_t spanEnd = std::clamp<std::int32_t>(sentence.range.end(), textStart, units.length());
    while (textStart < spanEnd) {
        const UChar32 c = units.char32At(textStart);
        if (!Text::isWhitespaceOrNewline(c)) break;
        textStart += U16_LENGTH(c);
    }
    // `found` counts UTF-8 bytes while token ranges count UTF-16 units, so the prefix is measured
    // again. For a span at 10 with one leading space and the text "— She said", the quote "She" is
    // at byte 4, its prefix is 2 units long, and the result is 11 + 2 = 13 to 16.
    const auto start = static_cast<std::int32_t>(textStart + Text::utf16Length(sentence.text.substr(0, found)));
    const auto end = static_cast<std::int32_t>(start + Text::utf16Length(quote));

    std::optional<std::int64_t> first, last;
    for (std::int64_t t = sentence.tokens.lower; t < sentence.tokens.upper; ++t) {
        if (t < 0 || t >= static_cast<std::int64_t>(plan.tokens.size())) break;
        const ReadingPlan::Token& token = plan.tokens[t];
        if (token.kind != ReadingPlan::Token::Kind::word) continue;
        // Touching is enough: "he sa" in "She said" covers units 1 to 6 and takes both words.
        if (token.range.location < end && token.range.end() > start) {
            if (!first) first = t;
            last = t;
        }
    }
    if (!first) return std::nullopt;
    // The stored quote is rebuilt from whole words, so it can be longer than the quote passed in.
    return WordRange(*first, *last, plan.quote(*first, *last), std::nullopt, plan.place(*first, *last));
}

std::optional<WordRange> wordRangeInBlock(const ReadingPlan& plan, std::string_view blockID,
                                          const std::optional<std::string>& quote) {
    const std::vector<Block>& blocks = plan.document.blocks;
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& block) { return block.id == blockID; });
    if (found == blocks.end()) return std::nullopt;
    const auto block = static_cast<std::int64_t>(found - blocks.begin());

    std::vector<const ReadingPlan::Sentence*> sentences;
    for (const ReadingPlan::Sentence& sentence : plan.sentences)
        if (sentence.block == block) sentences.push_back(&sentence);
    if (quote && !quote->empty())
        for (const ReadingPlan::Sentence* sentence : sentences)
            if (std::optional<WordRange> range = wordRangeOfQuote(plan, *quote, *sentence)) return range;
    // A first sentence without tokens gives no range, and the whole block is used then too.
    if (!sentences.empty())
        if (std::optional<WordRange> range = plan.wordRangeOfSentence(sentences.front()->index)) return range;
    return plan.wordRangeOfBlock(blockID);
}

}  // namespace nivlet
