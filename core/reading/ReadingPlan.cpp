/*
 * Flattens a document into word and card tokens, in block order, and groups each block's words
 * into sentences. The constructor gathers the claim spans first, because a block that has claims
 * takes its sentences from them and other blocks take theirs from ICU. Builder appends straight to
 * the plan's own vectors, so token and sentence indices are positions in the whole plan, not in a
 * block. The token span of each block is read off the finished tokens, then the sections are cut,
 * and the term uses come last since they depend on those sections.
 */
#include "reading/ReadingPlan.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/locid.h>

#include "model/WordRanges.h"
#include "platform/StringCopyWarnings.h"
#include "reading/BlockShape.h"

namespace nivlet {

namespace {

// Sentence boundaries by ICU's rules with the standard suppressions ("Mr.", "e.g." and the
// like do not end a sentence). The prototype is made once; each plan works on a clone, since
// a break iterator holds the text it walks.
class SentenceBreaker {
public:
    SentenceBreaker() : iterator_(prototype().clone()) {
        if (!iterator_) throw std::runtime_error("no sentence break iterator");
    }

    // The sentence spans of the whole text, in order.
    std::vector<Text::Range> sentences(const icu::UnicodeString& text) {
        std::vector<Text::Range> out;
        // The iterator refers to the text without owning it, so the string must outlive this walk;
        // each call sets its own text before moving.
        iterator_->setText(text);
        std::int32_t start = iterator_->first();
        for (std::int32_t end = iterator_->next(); end != icu::BreakIterator::DONE; end = iterator_->next()) {
            out.push_back({start, end - start});
            start = end;
        }
        return out;
    }

private:
    static const icu::BreakIterator& prototype() {
        // The first call builds the prototype while concurrent callers wait; if building throws,
        // the next call tries again.
        static const std::unique_ptr<icu::BreakIterator> made = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> it(
                icu::BreakIterator::createSentenceInstance(icu::Locale("en@ss=standard"), status));
            if (U_FAILURE(status) || !it) throw std::runtime_error("no sentence break iterator");
            return it;
        }();
        return *made;
    }

    std::unique_ptr<icu::BreakIterator> iterator_;
};

bool readsWordByWord(const Block::Kind& kind) {
    return kind.is<Block::Kind::Paragraph>() || kind.is<Block::Kind::Heading>() || kind.is<Block::Kind::ListItem>() ||
           kind.is<Block::Kind::Quote>();
}

bool isCard(const Block::Kind& kind) {
    return kind.is<Block::Kind::Code>() || kind.is<Block::Kind::Table>() || kind.is<Block::Kind::Image>() ||
           kind.is<Block::Kind::EmbedSource>();
}

std::string unitSlice(const icu::UnicodeString& text, std::int32_t start, std::int32_t length) {
    return Text::toUTF8(text.tempSubString(start, length));
}

struct Builder {
    std::vector<ReadingPlan::Token>& tokens;
    std::vector<ReadingPlan::Sentence>& sentences;
    SentenceBreaker breaker;

    // The one token both opens and closes its block, and endsBlock is what lets the constructor
    // record its span. Its sentence stays absent and its range empty, as a card belongs to no
    // sentence.
    void addCard(const Block& block, std::int64_t b) {
        ReadingPlan::Token token;
        token.index = static_cast<std::int64_t>(tokens.size());
        token.text = cardLabel(block);
        token.kind = ReadingPlan::Token::Kind::card;
        token.block = b;
        token.startsBlock = token.endsSentence = token.endsBlock = true;
        tokens.push_back(std::move(token));
    }

    // A null or empty `claims` leaves the sentences to ICU. A block without words returns before
    // it touches the plan, so the later steps can count on at least one word.
    void addBlock(const Block& block, std::int64_t b, const std::vector<Text::Range>* claims) {
        const icu::UnicodeString text = Text::toUTF16(block.text());
        const std::int32_t n = text.length();
        std::vector<Marks> marks = unitMarks(block);
        marks.resize(static_cast<std::size_t>(n));  // never beyond the text; missing units are plain

        const auto words = wordRanges(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(n)), marks);
        if (words.empty()) return;

        std::vector<Text::Range> spans;
        if (claims && !claims->empty()) {
            spans = *claims;
        } else {
            spans = breaker.sentences(text);
            // Every word is given a span and the steps below index by it, so the list may not be
            // empty.
            if (spans.empty()) spans.push_back({0, n});
        }

        // Each word goes to the first span (from the previous word's on) that ends after the
        // word starts, else to the last span; assignment never moves backwards.
        std::vector<std::size_t> assigned(words.size());
        // With spans 0 to 12 and 12 to 20 and words starting at 0, 7 and 12, the words get spans
        // 0, 0 and 1: an end equal to the word's start already moves on.
        std::size_t r = 0;
        for (std::size_t w = 0; w < words.size(); ++w) {
            while (r + 1 < spans.size() && spans[r].end() <= words[w].location) ++r;
            assigned[w] = r;
        }

        // Spans that received words become sentences, numbered on from the plan's count.
        std::vector<std::size_t> kept;
        // -1 marks a span no word fell into. With 4 sentences already in the plan and three spans
        // of which the middle one has no word, the spans get 4, -1 and 5. Words are assigned in
        // rising order, so these numbers match the positions at which the last loop appends the
        // sentences.
        std::vector<std::int64_t> sentenceOfSpan(spans.size(), -1);
        for (std::size_t w = 0; w < words.size(); ++w) {
            if (sentenceOfSpan[assigned[w]] < 0) {
                sentenceOfSpan[assigned[w]] = static_cast<std::int64_t>(sentences.size() + kept.size());
                kept.push_back(assigned[w]);
            }
        }

        const auto firstToken = static_cast<std::int64_t>(tokens.size());
        for (std::size_t w = 0; w < words.size(); ++w) {
            const Text::Range range = words[w];
            ReadingPlan::Token token;
            token.index = static_cast<std::int64_t>(tokens.size());
            token.text = unitSlice(text, range.location, range.length);
            token.kind = ReadingPlan::Token::Kind::word;
            token.block = b;
            token.sentence = sentenceOfSpan[assigned[w]];
            for (std::int32_t u = range.location; u < range.end(); ++u) token.marks.insert(marks[u]);
            token.startsBlock = w == 0;
            token.endsBlock = w + 1 == words.size();
            // Testing for the block's last word first keeps assigned[w + 1] inside the list.
            token.endsSentence = token.endsBlock || assigned[w + 1] != assigned[w];
            token.range = range;
            tokens.push_back(std::move(token));
        }

        // A sentence's span runs to the next kept sentence's start, so the first one holds any
        // leading text and the text between two sentences belongs to the earlier one.
        std::int64_t t = firstToken;
        for (std::size_t k = 0; k < kept.size(); ++k) {
            // Claim spans come from stored records: keep them inside the text.
            const std::int32_t start = k == 0 ? 0 : std::clamp(spans[kept[k]].location, 0, n);
            // Kept spans at 5 and 20 in a text of 40 units give the ranges 0 to 20 and 20 to 40.
            // The lower bound `start` keeps an end from falling before its own start.
            const std::int32_t end = k + 1 < kept.size() ? std::clamp(spans[kept[k + 1]].location, start, n) : n;
            ReadingPlan::Sentence sentence;
            sentence.index = static_cast<std::int64_t>(sentences.size());
            NIVLET_IGNORE_STRING_COPY_WARNINGS
            sentence.id = "s" + std::to_string(sentence.index + 1);
            NIVLET_RESTORE_WARNINGS
            sentence.block = b;
            sentence.range = {start, std::max(0, end - start)};
            sentence.text = std::string(
                Text::trimmed(unitSlice(text, start, sentence.range.length), Text::isWhitespaceOrNewline));
            // The words of a sentence are consecutive, so one cursor runs through the block's
            // tokens and each sentence starts where the previous one stopped.
            const std::int64_t lower = t;
            while (t < static_cast<std::int64_t>(tokens.size()) && tokens[t].sentence == sentence.index) ++t;
            sentence.tokens = {lower, t};
            sentences.push_back(std::move(sentence));
        }
    }
};

}  // namespace

std::string cardLabel(const Block& block) {
    if (const auto* table = block.kind.as<Block::Kind::Table>())
        return "Table \u00B7 " + std::to_string(table->rows.size()) + " rows";
    if (const auto* code = block.kind.as<Block::Kind::Code>()) return code->language ? *code->language + " code" : "Code";
    if (const auto* image = block.kind.as<Block::Kind::Image>()) return image->alt;
    if (const auto* embed = block.kind.as<Block::Kind::EmbedSource>()) return std::string(embedLabel(embed->embed));
    return block.text();
}

std::map<std::string, std::vector<Text::Range>, std::less<>> ReadingPlan::claimRanges(const Document& document) {
    std::map<std::string, std::vector<Text::Range>, std::less<>> out;
    if (!document.claims) return out;
    for (const Claim& claim : *document.claims) {
        const auto* span = claim.anchor.as<Claim::TextSpan>();
        if (!span) continue;
        // Stored spans are outside data: narrowed by clamping into what a UTF-16 text can
        // span, never by truncation, so no far offset wraps onto the text and no end overflows.
        constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
        const std::int64_t start = std::clamp<std::int64_t>(span->start, 0, most);
        // A start of 2147483640 with a length of 100 is cut to a length of 7, which puts the end
        // exactly at the largest 32-bit value.
        const std::int64_t length = std::clamp<std::int64_t>(span->length, 0, most - start);
        out[span->block].push_back({static_cast<std::int32_t>(start), static_cast<std::int32_t>(length)});
    }
    // addBlock moves only forward through the spans, so they must come in order of their start.
    for (auto& [block, ranges] : out)
        std::stable_sort(ranges.begin(), ranges.end(),
                         [](const Text::Range& a, const Text::Range& b) { return a.location < b.location; });
    return out;
}

ReadingPlan::ReadingPlan(Document doc) : ReadingPlan(std::move(doc), Options()) {}

ReadingPlan::ReadingPlan(Document doc, Options opts, bool usesSectionPlan)
    : document(std::move(doc)), options(opts) {
    // `doc` has been moved from by now, so everything from here on reads the member.
    const auto claims = claimRanges(document);
    Builder builder{tokens, sentences, {}};
    for (std::size_t b = 0; b < document.blocks.size(); ++b) {
        const Block& block = document.blocks[b];
        if (readsWordByWord(block.kind)) {
            const auto found = claims.find(block.id);
            builder.addBlock(block, static_cast<std::int64_t>(b), found == claims.end() ? nullptr : &found->second);
        } else if (isCard(block.kind)) {
            builder.addCard(block, static_cast<std::int64_t>(b));
        }
    }

    // A block's tokens stand together and its last one has endsBlock set: a block of 3 words
    // followed by a card gives {0, 3} and {3, 4}. When two blocks share an id, the later one's
    // span is kept.
    std::int64_t lower = 0;
    for (const Token& token : tokens) {
        if (!token.endsBlock) continue;
        blockTokens.insert_or_assign(document.blocks[token.block].id, TokenSpan{lower, token.index + 1});
        lower = token.index + 1;
    }
    cutIntoSections(usesSectionPlan);
    // isPlanned is settled by the cut just made, so it can't be tested earlier; for an unplanned
    // document termUses stays empty.
    if (isPlanned) collectTermUses();
}

const ReadingPlan::Sentence* ReadingPlan::sentence(std::string_view id) const {
    // At most 18 digits may follow the "s", so n stays below 10^18 and the sum in the loop cannot
    // overflow.
    if (id.size() < 2 || id.size() > 19 || id[0] != 's') return nullptr;
    std::int64_t n = 0;
    for (char c : id.substr(1)) {
        if (c < '0' || c > '9') return nullptr;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > static_cast<std::int64_t>(sentences.size())) return nullptr;
    // Ids count from 1 and positions from 0, so "s1" is sentences[0]. The pointer leads into the
    // plan's vector and is good only as long as that is unchanged.
    return &sentences[n - 1];
}

std::int64_t ReadingPlan::wordCount() const {
    return std::count_if(tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == Token::Kind::word; });
}

std::optional<ReadingPlan::TokenSpan> ReadingPlan::tokensOf(std::string_view blockID) const {
    const auto found = blockTokens.find(blockID);
    if (found == blockTokens.end()) return std::nullopt;
    return found->second;
}

}  // namespace nivlet
