/*
 * Checks how a stored summary of a document is made, matched to its text, merged with another and
 * marked for reading along. Plans are built from small documents, and a summary fits a plan when
 * their content hashes agree. Sentence ids such as "s5" tie takeaways and section keys to
 * sentences, counted from one through the whole document. A reply passes through trimming, length
 * limits and the plan's sentence ids before it becomes a gist and takeaways. The last two tests
 * use static helpers that cut a gist, split off its opening question and compare questions.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/Salience.h"
#include "platform/Text.h"
#include "reading/PlanDocuments.h"
#include "reading/ReadingPlan.h"

namespace nivlet::salience_reading_test {
namespace {

using test::documentOf;
using test::heading;
using test::para;
using Takeaway = Salience::Takeaway;

TEST(SalienceReadingTest, ContentHashFollowsTheSentenceTexts) {
    const ReadingPlan plan(documentOf({para("b1", "One."), para("b2", "Two.")}));
    // The digest is pinned as a literal, so a change in how sentence texts are joined or encoded
    // before hashing fails here. Such a change would also stop summaries hashed earlier from
    // fitting their documents.
    EXPECT_EQ(Salience::contentHashOf(plan), "d9613c9fbcb5f8543b8df74c6396c10dec440097a4877797d4ebe008971295a5");

    // An empty summary carries the plan's hash, so it fits even though it has neither a gist nor
    // takeaways.
    const Salience made = Salience::empty(plan, "model-a");
    EXPECT_TRUE(made.fits(plan));
    EXPECT_FALSE(made.hasSummary());
    EXPECT_FALSE(made.gist);

    // Neither change touches a sentence's text: one alters the marks of a run, the other adds a
    // block that holds no sentences. The hash stays the same and the summary still fits.
    Document bold = plan.document;
    bold.blocks[0].runs[0].marks = Marks::strong;
    bold.blocks.push_back(test::block("b3", Block::Kind::code(), {nivlet::Run("x = 1")}));  // cards have no sentences
    EXPECT_TRUE(made.fits(ReadingPlan(bold)));

    // The same two sentences in the other order give another hash, because ids such as "s1" count
    // by position and would now point at the wrong sentence.
    Document reordered = plan.document;
    std::swap(reordered.blocks[0], reordered.blocks[1]);
    EXPECT_FALSE(made.fits(ReadingPlan(reordered)));
    Document changed = plan.document;
    changed.blocks[1].runs[0].text = "Two!";
    EXPECT_FALSE(made.fits(ReadingPlan(changed)));
    // Putting the old text back makes the summary fit again, so the match rests on the texts and
    // not on which plan object the summary was made from.
    changed.blocks[1].runs[0].text = "Two.";
    EXPECT_TRUE(made.fits(ReadingPlan(changed)));

    EXPECT_EQ(Salience::contentHashOf(ReadingPlan(documentOf({}))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");  // the empty string
}

TEST(SalienceReadingTest, MergingSummariesAndReadAlongMarks) {
    Salience old(std::string("Old gist."), std::vector<Takeaway>{{"Old point.", "s1"}}, "model-a", "hash-1");
    old.formatsAsked = std::set<std::string>{"guide/s1"};
    Salience fresh(std::string("New gist."), std::vector<Takeaway>{{"New point.", "s2"}}, "model-b", "hash-1");
    fresh.formatsAsked = std::set<std::string>{"guide/s4"};

    // Merging keeps the receiver's gist when it has one, takes the argument's model, and joins
    // both sets of asked formats. Here that gives "Old gist." with "model-b" and the keys for s1
    // and s4.
    const Salience kept = old.merging(fresh);
    EXPECT_EQ(kept.gist, "Old gist.");
    EXPECT_EQ(kept.model, "model-b");
    EXPECT_EQ(kept.formatsAsked, (std::set<std::string>{"guide/s1", "guide/s4"}));

    Salience unsummarized(std::nullopt, std::nullopt, "model-a", "hash-1");
    // A receiver without a summary takes the gist and the takeaways from the argument.
    const Salience taken = unsummarized.merging(fresh);
    EXPECT_EQ(taken.gist, "New gist.");
    EXPECT_EQ(taken.takeaways, fresh.takeaways);
    EXPECT_EQ(unsummarized.merging(Salience(std::nullopt, std::nullopt, "m", "hash-1")).formatsAsked,
              std::set<std::string>{});  // always present after a merge

    // With different content hashes there is nothing to combine, since the two describe different
    // texts: the argument is returned whole and the receiver's gist and asked formats are dropped.
    Salience other = fresh;
    other.contentHash = "hash-2";
    EXPECT_EQ(old.merging(other), other);

    // Here just the summary is taken over. The receiver keeps its model, hash and asked formats,
    // even though the argument's hash is a different one, and missing takeaways become an empty
    // list rather than staying absent.
    const Salience summarized = old.summarized(Salience(std::string("G"), std::nullopt, "model-c", "hash-9"));
    EXPECT_EQ(summarized.gist, "G");
    EXPECT_EQ(summarized.takeaways, std::vector<Takeaway>{});
    EXPECT_EQ(summarized.model, "model-a");
    EXPECT_EQ(summarized.contentHash, "hash-1");
    EXPECT_EQ(summarized.formatsAsked, old.formatsAsked);

    EXPECT_FALSE(unsummarized.isReadAlong("s5"));
    // Marking a section stores its key with "guide/" in front, in the same set as the other asked
    // formats. Marking it twice leaves one entry, and the set is created if it was absent.
    const Salience marked = unsummarized.readAlong("s5").readAlong("s5");
    EXPECT_EQ(marked.formatsAsked, std::set<std::string>{"guide/s5"});
    EXPECT_TRUE(marked.isReadAlong("s5"));
    EXPECT_FALSE(marked.isReadAlong("s1"));
}

TEST(SalienceReadingTest, ReadAlongKeysOfSections) {
    // A generated page cut at its level 2 headings: the second section opens with the fifth sentence.
    Document doc = documentOf({heading("b1", 2, "First"), para("b2", "One. Two. Three."), heading("b3", 2, "Second"),
                               para("b4", "Four."), test::block("b5", Block::Kind::separator()), heading("b6", 2, "Cards"),
                               test::block("b7", Block::Kind::code(), {nivlet::Run("x")})});
    doc.generated = GeneratedPage("Q", std::nullopt, std::nullopt, "claude", "model", "page", 0, std::nullopt);
    const ReadingPlan plan(doc);
    // The keys below depend on this cut. Sentences are First 1, One to Three 2 to 4, Second 5,
    // Four 6 and Cards 7; the separator and the code block add none. A section's key is the number
    // of its first sentence, hence s1, s5 and s7, and an index outside 0 to 2 has no key.
    ASSERT_EQ(plan.sections.size(), 3u);
    EXPECT_EQ(Salience::key(0, plan), "s1");
    EXPECT_EQ(Salience::key(1, plan), "s5");
    EXPECT_EQ(Salience::key(2, plan), "s7");
    EXPECT_EQ(Salience::key(3, plan), std::nullopt);
    EXPECT_EQ(Salience::key(-1, plan), std::nullopt);
}

TEST(SalienceReadingTest, TakeawaysFromAReply) {
    // s1 is a heading; s2 to s6 are sentences of text.
    const ReadingPlan plan(documentOf({heading("b1", 1, "Title"), para("b2", "One. Two. Three."), para("b3", "Four. Five.")}));
    // The accented letter takes two bytes in UTF-8, so long160 is 160 characters but 161 bytes. It
    // is accepted below, which shows that the limit counts characters. The second string is built
    // from the first, so their order in this declaration matters.
    const std::string long160 = std::string(159, 'x') + "\u00E9", long161 = long160 + "y";
    const std::vector<Takeaway> reply{
        {"  First point. \n", "s2"},  // trimmed
        {long161, "s2"},               // too long
        {"Two\nlines", "s3"},          // not one line
        {"On the title", "s1"},        // a heading's sentence
        {"Nowhere", "s9"},             // no such sentence
        {"  ", "s2"},                  // empty
        {long160, "s3"},
        {"Third", "s4"},
        {"Fourth", "s5"},
        {"Fifth", "s6"},              // past the first four
    };
    // Rejected entries don't use up one of the four places: the six bad ones are skipped, then s2,
    // s3, s4 and s5 fill the list in reply order and "Fifth" is left out.
    const Salience made(" A gist. ", reply, plan, "model-a");
    EXPECT_EQ(made.gist, "A gist.");
    EXPECT_EQ(made.model, "model-a");
    EXPECT_EQ(made.contentHash, Salience::contentHashOf(plan));
    // A summary fresh from a reply has no set of asked formats at all, unlike a merged one, where
    // the set is present even when empty.
    EXPECT_FALSE(made.formatsAsked);
    EXPECT_EQ(made.takeaways, (std::vector<Takeaway>{{"First point.", "s2"}, {long160, "s3"}, {"Third", "s4"},
                                                     {"Fourth", "s5"}}));

    // The last argument limits takeaways to the given sentence ids. Naming s1 there doesn't let
    // the heading's takeaway in. The blank gist becomes absent, yet the takeaways alone still
    // count as a summary.
    const Salience shown("", reply, plan, "model-a", std::set<std::string>{"s3", "s5", "s1"});
    EXPECT_FALSE(shown.gist);
    EXPECT_TRUE(shown.hasSummary());
    EXPECT_EQ(shown.takeaways, (std::vector<Takeaway>{{long160, "s3"}, {"Fourth", "s5"}}));
}

// `count` characters as the reader sees them, none a sentence end, never two spaces in a row:
// accented letters written with combining marks, emoji with a skin tone, letters and spaces.
std::string filler(std::size_t count) {
    // The first two pieces are two code points each but one character to the reader, so counting
    // bytes or code points would give wrong lengths. Output starts with the accented letter, so a
    // space placed before it stays single and isn't collapsed by the cut.
    const char* pieces[] = {"e\u0301", "\U0001F44D\U0001F3FD", "x", " "};
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += pieces[i % 4];
    return out;
}

TEST(SalienceReadingTest, GistsAreCutAtSentenceEnds) {
    // Sentence ends (the spaces after them) at characters 180, 390 and 460 of 500.
    const std::string first = filler(179) + ".", second = filler(208) + ".", third = filler(68) + ".";
    // The lengths add up as 180 + 1 + 209 = 390, then 1 + 69 = 460, then 1 + 39 = 500. With a
    // limit of 420 the last usable end is the one at 390.
    const std::string gist500 = first + " " + second + " " + third + " " + filler(39);
    ASSERT_EQ(Text::graphemeCount(gist500), 500u);
    const std::string cut = first + " " + second;
    ASSERT_EQ(Text::graphemeCount(cut), 390u);

    const std::string exactly420 = filler(419) + ".";
    const std::string question = filler(199) + "?";
    // An opening question isn't enough by itself. The 200-character question followed by a
    // sentence ending at 502 gives no gist, while one ending at 302 gives both sentences. Closing
    // quotes and parentheses after the full stop belong to the sentence, so that cut falls at 303.
    const struct {
        const char* name;
        std::string reply;
        std::optional<std::string> gist;
    } cases[] = {
        {"500 characters cut at the last end within 420", gist500, cut},
        {"420 characters stay whole", exactly420, exactly420},
        {"an opening question with the next end past 420", question + " " + filler(300) + ". " + filler(10), std::nullopt},
        {"an opening question and a sentence within 420", question + " " + filler(100) + ". " + filler(200),
         question + " " + filler(100) + "."},
        {"no sentence end before 420", filler(500), std::nullopt},
        {"an end after closing quotes and parentheses", filler(300) + ".\u201D) " + filler(200),
         filler(300) + ".\u201D)"},
        {"line breaks and runs of spaces become single spaces", "  Line one.\n\n Line \t two.\n", "Line one. Line two."},
        {"white space only", " \n\t ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Salience::cutGist(c.reply), c.gist) << c.name;
        // The constructor must apply the same cut as the static helper, so each reply is also sent
        // through it.
        const ReadingPlan plan(documentOf({para("b1", "Text.")}));
        EXPECT_EQ(Salience(c.reply, {}, plan, "m").gist, c.gist) << c.name;
    }
}

TEST(SalienceReadingTest, GistPartsAndRepeatedQuestions) {
    using Parts = Salience::GistParts;
    // A split needs a first sentence that ends in a question mark, then a plain space, then some
    // text. Otherwise the question is absent and the gist comes back unchanged, trailing spaces
    // included. An earlier sentence end, as in "Really!" or "e.g.", means the question doesn't
    // come first.
    const struct {
        std::string gist;
        Parts parts;
    } cases[] = {
        {"Why do cats purr? Mostly to signal comfort.", {"Why do cats purr?", "Mostly to signal comfort."}},
        {"\u201CWhy do cats purr?\u201D Mostly comfort.", {"\u201CWhy do cats purr?\u201D", "Mostly comfort."}},
        {"(Why?) Because.", {"(Why?)", "Because."}},
        {"Why? \u00A0Spaces\u00A0", {"Why?", "Spaces"}},
        {"Why?\u00A0Spaces", {std::nullopt, "Why?\u00A0Spaces"}},  // only a plain space splits
        {"Cats purr. Why?", {std::nullopt, "Cats purr. Why?"}},
        {"Why?", {std::nullopt, "Why?"}},
        {"Why?   ", {std::nullopt, "Why?   "}},
        {"Really! Why? Because.", {std::nullopt, "Really! Why? Because."}},
        {"e.g. this? No.", {std::nullopt, "e.g. this? No."}},
        {"?", {std::nullopt, "?"}},
        {"", {std::nullopt, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Salience::gistParts(c.gist), c.parts) << c.gist;

    // The score is the number of shared words over the word count of the longer question in these
    // cases, and it passes from 0.6 up: 2 of 3 passes and 2 of 4 does not. Case is ignored,
    // accented letters included. With no words left to count on one side the answer is false.
    EXPECT_TRUE(Salience::questionRepeats("Cats purr?", "why cats purr"));            // 2 of 3
    EXPECT_FALSE(Salience::questionRepeats("Cats purr?", "cats purr often loudly"));  // 2 of 4
    EXPECT_TRUE(Salience::questionRepeats("Do CATS purr, as cats do?", "cats purr"));  // short words never count
    EXPECT_TRUE(Salience::questionRepeats("caf\u00C9 hours", "Caf\u00E9 HOURS open"));  // 2 of 3
    EXPECT_FALSE(Salience::questionRepeats("anything", "a an I"));
    EXPECT_FALSE(Salience::questionRepeats("cats", ""));
    EXPECT_TRUE(Salience::questionRepeats("one two three", "one two three four five"));  // exactly 0.6
}

}  // namespace
}  // namespace nivlet::salience_reading_test
