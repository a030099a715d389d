/*
 * Checks how a highlight is read from storage, shown, compared with another and found again in a
 * document that has since changed. Highlights are built in memory by highlightOf, with word spans
 * from span, so a test sets just the fields it is about. The later checks fall back step by step:
 * overlap goes from shared words to wording that ignores case and spacing, and the start token
 * goes from words to sentence to block.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/Highlight.h"
#include "reading/ReadingPlan.h"
#include "support/PassageDocuments.h"

namespace nivlet::highlight_test {
namespace {

using test::para;

// The id is random, so two highlights made here differ in identity even when text and document
// agree, and a match must come from their content.
Highlight highlightOf(std::string text, std::optional<UUID> document, std::optional<WordRange> words = std::nullopt) {
    Highlight out;
    out.id = UUID::random();
    out.text = std::move(text);
    out.documentID = document;
    out.words = std::move(words);
    return out;
}

// Both ends are inclusive. The third argument is the same for each span, so differing results come
// from the token numbers or the row.
WordRange span(std::int64_t first, std::int64_t last, std::optional<std::int64_t> row = std::nullopt) {
    return WordRange(first, last, "q", row, std::nullopt);
}

TEST(HighlightTest, ColoursAndKindsReadFromTheirStoredNames) {
    // A missing, empty or unknown name falls back to yellow here, while enumFromRaw reports an
    // unknown one as nullopt and matches case exactly.
    EXPECT_EQ(storedColour(std::nullopt), HighlightColour::yellow);
    EXPECT_EQ(storedColour(""), HighlightColour::yellow);
    EXPECT_EQ(storedColour("Green"), HighlightColour::yellow);  // labels are not stored names
    EXPECT_EQ(storedColour("pink"), HighlightColour::pink);
    EXPECT_EQ(enumFromRaw<HighlightColour>("blue"), HighlightColour::blue);
    EXPECT_EQ(enumFromRaw<HighlightColour>("Blue"), std::nullopt);
    EXPECT_EQ(label(HighlightColour::green), "Green");
    EXPECT_EQ(allCases<HighlightColour>().size(), 4u);
    EXPECT_EQ(enumFromRaw<Highlight::Kind>("sentence"), Highlight::Kind::sentence);
    EXPECT_EQ(enumFromRaw<Highlight::Kind>("typed"), std::nullopt);
    EXPECT_EQ(label(Highlight::Kind::selection), "Selection");
}

TEST(HighlightTest, NotesBecomeOneLineOfAtMost140Characters) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // one character, four bytes
    // 140 emoji take 560 bytes, so a limit counted in bytes would cut this note after the 35th.
    std::string manyEmoji, longLine(200, 'x');
    for (int i = 0; i < 140; ++i) manyEmoji += emoji;
    struct Case {
        std::optional<std::string> note;
        std::optional<std::string> line;
    };
    // A run of line breaks becomes one space and the spaces beside it stay, which is why "first"
    // and "second" end up two spaces apart. An e with a combining accent counts as one character,
    // so 139 x still fit after it. The literal is split before the last e because \x0B would
    // otherwise take it in as another hex digit.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n\r\n \u2028 ", std::nullopt},
        {"  first\n\n second  ", "first  second"},
        {"a\r\nb\u2029c\u0085d\x0B" "e", "a b c d e"},
        {"\u00A0keep  inner\ttabs\t", "keep  inner\ttabs"},
        {longLine, std::string(140, 'x')},
        {manyEmoji, manyEmoji},
        {manyEmoji + "!", manyEmoji},
        {std::string(139, 'x') + " y", std::string(139, 'x') + " "},  // the space before the cut stays
        {"e\u0301" + std::string(140, 'x'), "e\u0301" + std::string(139, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(Highlight::line(c.note), c.line) << c.note.value_or("(nil)");
}

TEST(HighlightTest, ComparableFormIgnoresCaseAndRunsOfWhiteSpace) {
    EXPECT_EQ(Highlight::comparable("  The Moon\n pulls\tTHE sea "), "the moon pulls the sea");
    EXPECT_EQ(Highlight::comparable("\u00C9T\u00C9"), "\u00E9t\u00E9");
    EXPECT_EQ(Highlight::comparable(" \n "), "");
}

TEST(HighlightTest, OverlapNeedsTheSameDocumentThenSharedWordsOrTheSameWording) {
    const UUID d = UUID::random(), e = UUID::random();
    struct Case {
        const char* what;
        Highlight a, b;
        bool overlaps;
    };
    // This highlight has a span but its partners below have none, which forces the comparison onto
    // wording, where original takes precedence over text.
    Highlight reworded = highlightOf("Other words", d, span(1, 2));
    reworded.original = "The Moon  pulls";
    // When both sides have words, equal wording does not help: rows 1 and 2 share the text "a" and
    // still do not overlap. A span without a row meets any row of its card.
    const std::vector<Case> cases{
        {"different documents, same words", highlightOf("x", d, span(3, 5)), highlightOf("x", e, span(3, 5)), false},
        {"no documents, wording up to case and spaces", highlightOf("The  moon\npulls", std::nullopt),
         highlightOf("the moon pulls", std::nullopt), true},
        {"no documents, other wording", highlightOf("moon", std::nullopt), highlightOf("sea", std::nullopt), false},
        {"spans meet at a token", highlightOf("a", d, span(3, 5)), highlightOf("b", d, span(5, 9)), true},
        {"spans apart", highlightOf("a", d, span(3, 5)), highlightOf("b", d, span(6, 9)), false},
        {"rows 1 and 2 of one card", highlightOf("a", d, span(4, 4, 1)), highlightOf("a", d, span(4, 4, 2)), false},
        {"rows 1 and 1", highlightOf("a", d, span(4, 4, 1)), highlightOf("b", d, span(4, 4, 1)), true},
        {"a row and the whole card", highlightOf("a", d, span(4, 4, 1)), highlightOf("b", d, span(4, 4)), true},
        {"one without words: by wording", highlightOf("Moon", d, span(1, 1)), highlightOf("moon", d), true},
        {"reworded: by its first wording", reworded, highlightOf("the moon pulls", d), true},
        {"reworded: not by its new wording", reworded, highlightOf("other words", d), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.overlaps(c.b), c.overlaps) << c.what;
        // Overlap must not depend on which of the two highlights is asked.
        EXPECT_EQ(c.b.overlaps(c.a), c.overlaps) << c.what << " (reversed)";
    }
}

TEST(HighlightTest, DocumentsAndSourceLine) {
    const UUID d = UUID::random(), e = UUID::random();
    auto passage = [](std::optional<UUID> document) {
        return SourceRef(SourceRef::Passage{"f.md", document, std::nullopt, "b1"}, "q", SourceRef::Unchecked{});
    };
    Highlight h = highlightOf("x", d);
    // The expected list drops the second e and skips the sources that carry no document id.
    h.sources = {passage(d), passage(e), passage(std::nullopt), passage(e),
                 SourceRef("notes.txt", 1, 2, "q", SourceRef::Unchecked{})};
    EXPECT_EQ(h.documents(), (std::vector<UUID>{d, e}));
    EXPECT_TRUE(highlightOf("x", std::nullopt).documents().empty());

    h.documentTitle = "Notes";
    h.kind = Highlight::Kind::sentence;
    h.documentInLibrary = true;
    EXPECT_EQ(h.sourceLine(), "Notes · Sentence");
    h.kind = Highlight::Kind::selection;
    h.documentInLibrary = false;
    EXPECT_EQ(h.sourceLine(), "Notes · Removed · Selection");
}

TEST(HighlightTest, StartTokenFollowsWordsThenSentenceThenBlock) {
    const Document before = test::documentOf(
        "Tides", {para("b1", "The moon pulls the sea. It rises twice a day."), para("b2", "Neaps are mild.")});
    // Tokens are numbered from 0 across blocks: the sentences cover 0 to 4, 5 to 9 and 10 to 12.
    const ReadingPlan old(before);
    ASSERT_EQ(old.sentences.size(), 3u);

    // The same words moved later by a new first block: the words settle there.
    Document moved = before;
    moved.blocks.insert(moved.blocks.begin(), para("b0", "A new opening line."));
    const ReadingPlan plan(moved);
    // The range comes from the old plan. The new block adds four words, so tokens 5 and 6 now read
    // "moon pulls" and the stored numbers alone would point at the wrong place; "It" has moved to
    // 9.
    Highlight h = highlightOf("It rises", before.id, old.wordRange(5, 6, std::nullopt));
    EXPECT_EQ(h.token(plan), 9);
    EXPECT_EQ(h.range(plan)->first, 9);

    // Without words: the stored sentence id when it still reads the same.
    h.words.reset();
    // A range needs stored words, while a token can still be found from the sentence.
    EXPECT_EQ(h.range(plan), std::nullopt);
    h.sentence = "It  rises twice\na DAY.";
    h.sentenceID = "s3";
    EXPECT_EQ(h.token(plan), 9);
    // A stale id: the first sentence that reads the same.
    h.sentenceID = "s1";
    EXPECT_EQ(h.token(plan), 9);

    // A stored sentence the changed plan now reads as two: the first of the two.
    Document split = before;
    // Now s2 reads just "It rises." and s3 holds the rest, so neither equals the stored sentence
    // alone.
    split.blocks[0] = para("b1", "The moon pulls the sea. It rises. Twice a day.");
    h.sentence = "It rises. Twice a day.";
    h.sentenceID = "s2";
    EXPECT_EQ(h.token(ReadingPlan(split)), 5);

    // Only the block is known.
    Highlight byBlock = highlightOf("x", before.id);
    // The block is a zero-based index: 1 is b2, whose first token is 10. An index past the end
    // gives no token.
    byBlock.block = 1;
    EXPECT_EQ(byBlock.token(old), 10);
    byBlock.block = 7;
    EXPECT_EQ(byBlock.token(old), std::nullopt);
    EXPECT_EQ(highlightOf("x", before.id).token(old), std::nullopt);
}

}  // namespace
}  // namespace nivlet::highlight_test
