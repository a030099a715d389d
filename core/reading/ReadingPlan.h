#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/Document.h"
#include "model/Marks.h"
#include "model/RevisionSummary.h"
#include "model/SectionPlan.h"
#include "platform/Text.h"
#include "reading/DrawnWords.h"
#include "reading/IndexSpan.h"
#include "reading/WordRange.h"

namespace nivlet {

struct ReadingFrame;

// The view of one document that reading shares: its blocks flattened into word and card
// tokens, the words grouped into sentences with stable ids ("s1", "s2", …). Built whole from
// a document and read only afterwards; a changed document needs a new plan.
struct ReadingPlan {
    using IndexSpan = nivlet::IndexSpan;
    using TokenSpan = IndexSpan;

    struct Token {
        enum class Kind { word, card };

        std::int64_t index = 0;
        std::string text;  // a word as it stands in its block, or a card's label
        Kind kind = Kind::word;
        std::int64_t block = 0;                // index into the document's blocks
        std::optional<std::int64_t> sentence;  // present exactly on words
        Marks marks;                           // the union of the marks under the word's units
        bool startsBlock = false;
        bool endsSentence = false;
        bool endsBlock = false;
        Text::Range range;  // UTF-16 units in the block's text; empty for a card

        bool operator==(const Token&) const = default;
    };

    struct Sentence {
        std::int64_t index = 0;
        std::string id;  // "s" + (index + 1)
        std::int64_t block = 0;
        std::string text;   // the span trimmed of white space and newlines
        TokenSpan tokens;   // its words; never empty
        Text::Range range;  // the untrimmed span, up to the next sentence of the block

        bool operator==(const Sentence&) const = default;
    };

    // Section sizes in words (cards count nothing).
    struct Options {
        std::int64_t target = 600;
        std::int64_t min = 150;
        std::int64_t max = 900;

        Options() = default;
        Options(std::int64_t target, std::int64_t min, std::int64_t max) : target(target), min(min), max(max) {}
        bool operator==(const Options&) const = default;
    };

    // ---- Sections (ReadingPlanSections.cpp) ----

    // A defined term of a planned section and the sentence that defines it.
    struct Term {
        std::string term;
        std::int64_t sentence = 0;

        auto fields() const { return std::tie(term, sentence); }
        bool operator==(const Term& other) const { return Record::same(*this, other); }
    };

    struct Shape {
        SectionPlan::Shape::Kind kind = SectionPlan::Shape::Kind::table;
        std::int64_t sentence = 0;

        Shape() = default;
        Shape(SectionPlan::Shape::Kind kind, std::int64_t sentence) : kind(kind), sentence(sentence) {}
        auto fields() const { return std::tie(kind, sentence); }
        bool operator==(const Shape& other) const { return Record::same(*this, other); }
    };

    // What the reader shows at once. Sections follow each other without gaps and cover every token.
    struct Section {
        std::int64_t index = 0;
        std::optional<std::string> title;
        TokenSpan tokens;
        IndexSpan blocks;     // from the block of the first token to that of the last, inclusive
        std::int64_t wordCount = 0;
        IndexSpan sentences;  // {0, 0} for a section of cards only
        std::vector<std::string> keyIdeas;
        std::vector<std::optional<std::int64_t>> ideaSentences;  // exactly one entry per key idea
        std::vector<Term> terms;
        std::optional<Shape> shape;
        std::optional<Genre> genre;

        Section() = default;
        // `ideaSentences` is cut or padded with absent entries to the number of key ideas.
        Section(std::int64_t index, std::optional<std::string> title, TokenSpan tokens, IndexSpan blocks,
                std::int64_t wordCount, IndexSpan sentences, std::vector<std::string> keyIdeas,
                std::vector<std::optional<std::int64_t>> ideaSentences, std::vector<Term> terms,
                std::optional<Shape> shape, std::optional<Genre> genre);

        auto fields() const {
            return std::tie(index, title, tokens, blocks, wordCount, sentences, keyIdeas, ideaSentences, terms, shape,
                            genre);
        }
        bool operator==(const Section& other) const { return Record::same(*this, other); }
    };

    using BreakCandidate = SectionPlan::BreakCandidate;

    // The sentences of one block inside a section; `opens` when it starts with the block's first sentence.
    struct Paragraph {
        std::int64_t block = 0;
        IndexSpan sentences;
        bool opens = false;

        bool operator==(const Paragraph&) const = default;
    };

    // A later use of a term a section defines: the term as defined, the defining section and
    // sentence, the section of the use and the words of the use.
    struct TermUse {
        std::string term;
        std::int64_t definedIn = 0;
        std::int64_t sentence = 0;
        std::int64_t section = 0;
        WordRange words;

        auto fields() const { return std::tie(term, definedIn, sentence, section, words); }
        bool operator==(const TermUse& other) const { return Record::same(*this, other); }
    };

    // ---- Tokens and sentences ----

    Document document;
    std::vector<Token> tokens;
    std::vector<Sentence> sentences;
    std::vector<Section> sections;
    // For every block id that has tokens, the indices of its tokens.
    std::map<std::string, TokenSpan, std::less<>> blockTokens;
    Options options;
    bool isPlanned = false;
    // Section by section, the first use in each later section of every term an earlier section
    // defines; filled when the plan is planned. The one field an owner may replace.
    std::vector<TermUse> termUses;

    // Never fails: a document without words or cards gives a plan with no tokens.
    explicit ReadingPlan(Document document);
    ReadingPlan(Document document, Options options, bool usesSectionPlan = true);

    // The sentence named "sN" with 1 ≤ N ≤ the number of sentences; absent for anything else.
    const Sentence* sentence(std::string_view id) const;
    std::int64_t wordCount() const;
    // The token range of a block, absent when the block has no tokens.
    std::optional<TokenSpan> tokensOf(std::string_view blockID) const;

    // ---- Sections ----

    // Where a section may end, given the plan's `max`: block ends (never right after a heading),
    // the end of the plan, and sentence ends inside blocks of more than `max` words.
    std::vector<BreakCandidate> breakCandidates() const;
    // How a stored plan names the end of the sentence; absent when it has no word.
    std::optional<SectionPlan::Anchor> anchor(const Sentence& sentence) const;
    // The section holding the token; the last one for an index no section holds; null without sections.
    const Section* section(std::int64_t containing) const;
    // The title, else the first `words` words (with "…" when there are more), else "Section N".
    std::string label(const Section& section, std::int64_t words) const;
    // As `label` with 6 words, except "Opening" for a section titled as the document is.
    std::string listedLabel(const Section& section) const;
    std::vector<Paragraph> paragraphs(const Section& section) const;

    // Section ends (exclusive token indices, rising, the last one the number of tokens) from
    // each source: the level 1 and 2 headings of a generated page, the sizes of the options.
    static std::vector<std::int64_t> headingBreaks(const Document& document, const std::vector<Token>& tokens);
    static std::vector<std::int64_t> sizedBreaks(const Document& document, const std::vector<Token>& tokens,
                                                 const Options& options);
    // The end a stored anchor with an offset names inside its block: after the last word ending
    // at or before the offset, which must end its sentence with no word straddling the offset.
    static std::optional<std::int64_t> breakToken(std::string_view block, std::int64_t offset,
                                                  const std::vector<Token>& tokens,
                                                  const std::map<std::string, TokenSpan, std::less<>>& blockTokens);

    // ---- Word ranges (ReadingPlanRanges.cpp) ----

    // The words a card token stands for: a table's rows (cells joined by " · ", rows by line
    // breaks) or one data row of it, any other card block's text; absent for a word token, an
    // index outside the plan or a row the table lacks.
    std::optional<std::string> cardWords(std::int64_t token, std::optional<std::int64_t> row) const;
    // The block text from `first` to `last`, the pieces of different blocks joined by one space
    // and cards left out; empty for an invalid span.
    std::string quote(std::int64_t first, std::int64_t last) const;
    // What a range over the span stores as its quote: a lone card's words, else `quote`.
    std::string quoteOf(std::int64_t first, std::int64_t last, std::optional<std::int64_t> row) const;
    std::optional<WordRange::Place> place(std::int64_t first, std::int64_t last) const;
    // The place of one token, the index clamped into the plan.
    std::optional<WordRange::Place> placeOf(std::int64_t token) const;
    // The token a place starts at, kept inside its block.
    std::optional<std::int64_t> token(const WordRange::Place& at) const;

    WordRange wordRange(std::int64_t first, std::int64_t last, std::optional<std::int64_t> row) const;
    std::optional<WordRange> wordRangeOfBlock(std::string_view blockID) const;
    std::optional<WordRange> wordRangeOfSentence(std::int64_t sentence) const;
    // The range widened to the whole blocks holding its ends (a row is dropped).
    std::optional<WordRange> wholeBlocks(const WordRange& range) const;
    // The occurrence of `quote` in the block of `within` (whole words only) whose first token is
    // nearest to `near`, the earlier on a tie: its first and last tokens.
    std::optional<std::pair<std::int64_t, std::int64_t>> nearestOccurrence(std::string_view quote, TokenSpan within,
                                                                          std::int64_t near) const;

    // The span drawn as its block's text from its first token on.
    DrawnWords drawnWords(TokenSpan span) const;
    // The sentences drawn one after another as their trimmed texts, one unit apart plus
    // `after(i)` units after sentence i; then the first `removed` units replaced by `added`.
    DrawnWords drawnWords(const std::vector<std::int64_t>& sentences,
                          const std::function<std::int64_t(std::int64_t)>& after, std::int64_t removed,
                          std::int64_t added) const;

    // ---- Defined terms (ReadingPlanTerms.cpp) ----
    // A match ignores case and accents and must stand as a whole word; a found span is the
    // closed range of the word tokens it overlaps (first and last).

    std::vector<TermUse> termUsesIn(const Section& section) const;
    const TermUse* termUseAt(std::int64_t token) const;
    // Whether the sentence holds the term.
    bool holds(std::string_view term, std::int64_t sentence) const;
    // The first occurrence in the text blocks (headings left out) of the span, clamped to the plan.
    std::optional<std::pair<std::int64_t, std::int64_t>> firstUse(std::string_view term, TokenSpan span) const;
    // The first occurrence of a usable term between two tokens of one block.
    std::optional<std::pair<std::int64_t, std::int64_t>> occurrence(std::string_view term, std::int64_t from,
                                                                    std::int64_t through) const;
    // The term trimmed; absent when it holds no letter, mark or number.
    static std::optional<std::string> usableTerm(std::string_view term);
    // Fills `termUses` from the sections' terms (each section searched for the earlier ones').
    void collectTermUses();

    // ---- Revisions (ReadingPlanRevision.cpp) ----

    // Where the blocks with these ids stand in the plan; absent when the set is empty.
    std::optional<RevisionSummary> revisionSummary(const std::set<std::string>& revised) const;
    // The same for the blocks the document's current revision added.
    std::optional<RevisionSummary> revisionSummary() const;
    // The sections whose blocks hold any of the block indices, in plan order.
    std::vector<std::int64_t> sectionsHolding(const std::vector<std::int64_t>& blocks) const;

    // ---- Paced reading (ReadingPlanPins.cpp) ----

    // The label pinned above the frames while the token's block is read: a callout's label, a
    // list item's place in its list ("2. · 2 of 4", "List · 3 of 5"), "Quote"; else empty.
    std::string pin(const Token& token) const;
    // Whether the frame lies wholly inside the label that opens its block (a callout's opening
    // word, a list item's lead-in term).
    bool isPinnedLabel(const ReadingFrame& frame) const;

    // ---- Claims ----

    // The text spans the document's claims anchor, per block id, ordered by start (claims at
    // the same start keep their order). Row anchors have no span.
    static std::map<std::string, std::vector<Text::Range>, std::less<>> claimRanges(const Document& document);

private:
    // Sets `sections` and `isPlanned` from the generated page's headings, the stored plan or sizing.
    void cutIntoSections(bool usesSectionPlan);
};

// The maximal runs of letters and numbers (whole characters), in order.
std::vector<std::string> alphanumericWords(std::string_view text);

// What a card token shows for a table, code, image or embed block; other blocks' text.
std::string cardLabel(const Block& block);

}  // namespace nivlet
