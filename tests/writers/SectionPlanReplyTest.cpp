#include <gtest/gtest.h>

#include "writers/PlannedDocuments.h"
#include "writers/SectionPlanner.h"

namespace nivlet::section_plan_reply_test {
namespace {

using Reply = SectionPlanner::Reply;
using Draft = SectionPlanner::Draft;

struct Planned {
    ReadingPlan plan;
    std::vector<ReadingPlan::BreakCandidate> candidates;
};

Planned planned(Document document, std::int64_t min, std::int64_t max, std::int64_t target = 600) {
    ReadingPlan plan(std::move(document), ReadingPlan::Options(target, min, max), false);
    auto candidates = plan.breakCandidates();
    return {std::move(plan), std::move(candidates)};
}

Reply::Section ending(std::int64_t end, std::string title = "") {
    Reply::Section section;
    section.end = end;
    section.title = std::move(title);
    section.genre = Genre::essay;
    return section;
}

std::vector<Reply::Section> endings(const std::vector<std::int64_t>& ends) {
    std::vector<Reply::Section> sections;
    for (const std::int64_t end : ends) sections.push_back(ending(end, "Part " + std::to_string(end)));
    return sections;
}

SectionPlanner::Outcome outcome(const std::vector<Reply::Section>& reply, const Planned& made) {
    return SectionPlanner::outcome(reply, made.plan, made.candidates, "m", 100);
}

// The message of the invalid reply, or what happened instead.
std::string failure(const std::vector<Reply::Section>& reply, const Planned& made) {
    try {
        outcome(reply, made);
        return "(kept)";
    } catch (const SectionPlanError& error) {
        if (const auto* invalid = std::get_if<SectionPlanError::Invalid>(&error.value())) return invalid->message;
        return error.what();
    }
}

// The words of each section of the reading plan built with the outcome stored in the document.
std::vector<std::int64_t> sectionWords(const SectionPlanner::Outcome& kept, const Planned& made) {
    Document document = made.plan.document;
    document.sectionPlan = kept.plan;
    const ReadingPlan replanned(std::move(document), made.plan.options, true);
    EXPECT_TRUE(replanned.isPlanned);
    std::vector<std::int64_t> words;
    for (const auto& section : replanned.sections) words.push_back(section.wordCount);
    return words;
}

TEST(SectionPlanReplyTest, ShortSectionsMergeTheWayTheLimitsRequire) {
    // Each row: the reply's sections (one per paragraph, of these words), the limits, then the
    // sections kept and how many went into others, or the reply's failure.
    struct Row {
        std::vector<std::int64_t> parts;
        std::int64_t min, max;
        std::vector<std::int64_t> kept;
        std::int64_t merged;
        std::string failure;
    };
    const std::vector<Row> rows = {
        {{100, 500, 400}, 150, 900, {600, 400}, 1, ""},  // the opening joins the section after it
        {{500, 400, 100}, 150, 900, {500, 500}, 1, ""},  // the closing joins the section before it
        {{400, 100, 400}, 150, 900, {400, 500}, 1, ""},  // both fit; joining forward costs nothing
        {{600, 100}, 150, 650, {}, 0, "a section has 100 words, and no merge keeps every section within 150 to 650"},
        {{200, 300, 250}, 150, 900, {200, 300, 250}, 0, ""},
    };
    for (const Row& row : rows) {
        const Planned made = planned(test::paragraphs(row.parts), row.min, row.max);
        std::vector<std::int64_t> ends;
        for (std::size_t i = 0; i < row.parts.size(); ++i) ends.push_back(static_cast<std::int64_t>(i) + 1);
        SCOPED_TRACE(::testing::PrintToString(row.parts));
        if (!row.failure.empty()) {
            EXPECT_EQ(failure(endings(ends), made), row.failure);
            continue;
        }
        const SectionPlanner::Outcome kept = outcome(endings(ends), made);
        EXPECT_EQ(sectionWords(kept, made), row.kept);
        EXPECT_EQ(kept.merged, row.merged);
        EXPECT_EQ(kept.plan.model, "m");
        EXPECT_EQ(kept.plan.createdAt, 100);
    }
}

TEST(SectionPlanReplyTest, MergingPicksTheMostRunsThenTheFewestBackwardJoins) {
    const auto words = [](const std::vector<std::int64_t>& parts) {
        std::vector<Draft> drafts;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            Draft draft;
            draft.candidate = static_cast<std::int64_t>(i);
            draft.words = parts[i];
            drafts.push_back(draft);
        }
        return drafts;
    };
    const auto sizes = [](const std::optional<std::vector<Draft>>& runs) {
        std::vector<std::int64_t> out;
        for (const Draft& run : runs.value_or(std::vector<Draft>{})) out.push_back(run.words);
        return out;
    };
    EXPECT_EQ(sizes(SectionPlanner::merged(words({100, 500, 400}), 150, 900)), (std::vector<std::int64_t>{600, 400}));
    // Two short parts in the middle go forward, not back: 300 | 50+50+300 rather than 300+50 | 50+300.
    EXPECT_EQ(sizes(SectionPlanner::merged(words({300, 50, 50, 300}), 150, 900)), (std::vector<std::int64_t>{300, 400}));
    // Parts without words (a table between two paragraphs) ride along with a neighbour.
    EXPECT_EQ(sizes(SectionPlanner::merged(words({300, 0, 300}), 150, 900)), (std::vector<std::int64_t>{300, 300}));
    EXPECT_FALSE(SectionPlanner::merged({}, 150, 900));
    EXPECT_FALSE(SectionPlanner::merged(words({100}), 150, 900));
}

TEST(SectionPlanReplyTest, InvalidRepliesAreRefusedWithTheirReason) {
    const Planned fourParts = planned(test::paragraphs({200, 200, 200, 200}), 150, 900);
    const Planned tight = planned(test::paragraphs({200, 200, 200, 200}), 150, 500);
    struct Row {
        const Planned* made;
        std::vector<std::int64_t> ends;
        std::string message;
    };
    const std::vector<Row> rows = {
        {&fourParts, {}, "no sections"},
        {&fourParts, {0, 4}, "c0 is not a candidate"},
        {&fourParts, {2, 5}, "c5 is not a candidate"},
        {&fourParts, {-3}, "c-3 is not a candidate"},
        {&fourParts, {3, 3, 9}, "breaks are out of order"},
        {&fourParts, {2, 1, 4}, "breaks are out of order"},
        {&fourParts, {2}, "the last section does not end at the end of the text"},
        {&tight, {1, 4}, "a section has 600 words"},
    };
    for (const Row& row : rows) EXPECT_EQ(failure(endings(row.ends), *row.made), row.message) << row.message;

    try {
        outcome({}, fourParts);
        FAIL();
    } catch (const SectionPlanError& error) {
        EXPECT_STREQ(error.what(), "Unusable section plan: no sections");
        EXPECT_EQ(error, SectionPlanError::invalid("no sections"));
    }
    EXPECT_STREQ(SectionPlanError::tooShort().what(), "Too short to plan sections");
    EXPECT_STREQ(SectionPlanError::tooLong().what(), "Too long to plan sections");
    EXPECT_NE(SectionPlanError::invalid("a"), SectionPlanError::invalid("b"));
}

TEST(SectionPlanReplyTest, APlanTheReadingPlanWouldNotFollowIsRefused) {
    // Every check passes, but a generated page is cut at its headings whatever plan it stores.
    Document page = test::paragraphs({200, 200});
    page.generated = GeneratedPage("Why?", std::nullopt, std::nullopt, "claude", "m", "page", 0, std::nullopt);
    EXPECT_EQ(failure(endings({1, 2}), planned(page, 150, 900)), "the breaks do not resolve");
}

TEST(SectionPlanReplyTest, AMergedSectionIsLedByItsLargestPart) {
    const auto draft = [](std::int64_t candidate, std::int64_t words, std::string title, std::vector<std::string> ideas,
                          std::vector<std::string> terms, std::optional<SectionPlan::Shape::Kind> shape, Genre genre) {
        Draft made;
        made.candidate = candidate;
        made.words = words;
        made.title = std::move(title);
        for (auto& idea : ideas) made.ideas.push_back({std::move(idea), "quote of " + std::to_string(candidate)});
        for (auto& term : terms) made.terms.push_back({std::move(term), "defining words here"});
        if (shape) made.shape = {{*shape, "shape words here"}};
        made.genre = genre;
        return made;
    };
    const Draft opening = draft(0, 100, "Opening", {"Small point"}, {"Café"}, SectionPlan::Shape::Kind::steps, Genre::news);
    const Draft largest = draft(1, 500, "", {"First idea", "Second idea"}, {"cafe ", "Mill"}, SectionPlan::Shape::Kind::table,
                                Genre::essay);
    const Draft middle = draft(2, 300, "Middle", {"first IDEA", "Third idea", "Fourth idea"}, {"Wheel"}, std::nullopt,
                               Genre::technical);

    const Draft merged = SectionPlanner::merge({opening, largest, middle});
    EXPECT_EQ(merged.candidate, 2);
    EXPECT_EQ(merged.words, 900);
    EXPECT_EQ(merged.title, "Middle");  // the largest part has none
    std::vector<std::string> ideas, terms;
    for (const auto& idea : merged.ideas) ideas.push_back(idea.text);
    for (const auto& term : merged.terms) terms.push_back(term.value);
    EXPECT_EQ(ideas, (std::vector<std::string>{"First idea", "Second idea", "Third idea", "Fourth idea"}));
    EXPECT_EQ(merged.ideas.front().quote, "quote of 1");
    EXPECT_EQ(terms, (std::vector<std::string>{"Café", "Mill", "Wheel"}));  // text order, "cafe " folds onto "Café"
    ASSERT_TRUE(merged.shape);
    EXPECT_EQ(merged.shape->value, SectionPlan::Shape::Kind::table);
    EXPECT_EQ(merged.genre, Genre::essay);

    // Equal words: the earlier part leads.
    const Draft tie = SectionPlanner::merge({draft(0, 300, "Earlier", {}, {}, std::nullopt, Genre::news),
                                             draft(1, 300, "Later", {}, {}, std::nullopt, Genre::other)});
    EXPECT_EQ(tie.title, "Earlier");
    EXPECT_EQ(tie.genre, Genre::news);
    EXPECT_EQ(SectionPlanner::merge({opening}), opening);
}

// Three paragraphs: a tensor is defined in the first, broadcasting in the second, and both are
// used in the third; the summary is defined last and never used again.
Document tensors() {
    return test::documentOf(
        {test::para("b1", "A tensor is an array of numbers with a shape. We start with a small example today. "
                          "Every tensor here is small."),
         test::para("b2", "Broadcasting stretches a smaller tensor across a larger one. It saves memory in practice. "
                          "The steps run in order each time."),
         test::para("b3", "Each tensor in this part uses broadcasting again. Nothing else is new here at all. "
                          "The chapter ends with a summary.")});
}

TEST(SectionPlanReplyTest, IdeasTermsAndShapesAreTiedToTheirSentencesOrDropped) {
    const Planned made = planned(tensors(), 5, 100, 20);
    ASSERT_EQ(made.candidates.size(), 3u);
    const auto& sentences = made.plan.sentences;
    ASSERT_EQ(sentences.size(), 9u);
    const auto anchor = [&](std::size_t sentence) { return made.plan.anchor(sentences[sentence]); };

    Reply::Section first = ending(1, "  Tensors\n");
    first.keyIdeas = {{"We start small.", "We start with a small"},
                      {" A tensor is an array. ", "A tensor is an array"},
                      {"Nowhere said.", "no such words anywhere here"},
                      {"Tensors here are small.", "Every tensor here is"},
                      {"A fifth idea.", "A tensor is an array"},
                      {"  ", "A tensor is an array"}};
    first.terms = std::vector<Reply::Term>{
        {" tensor ", "A tensor is an array"}, {"shape", "A tensor is an array"}, {" ", "A tensor is"}};
    first.shape = Reply::Shape{"table", "nothing like this exists at all"};

    Reply::Section second = ending(2, "Broadcasting");
    second.keyIdeas = {{"It saves memory.", "words that are not there"}, {"A bare idea.", std::nullopt}};
    second.terms = std::vector<Reply::Term>{{"Tensor", "Broadcasting stretches a smaller"},
                                            {"Broadcasting", "Broadcasting stretches a smaller"}};
    second.shape = Reply::Shape{"steps", "The steps run in order"};

    Reply::Section third = ending(3, "");
    third.terms = std::vector<Reply::Term>{{"summary", "The chapter ends with a"}};
    third.shape = Reply::Shape{"none", ""};

    const SectionPlanner::Outcome kept = outcome({first, second, third}, made);
    ASSERT_EQ(kept.plan.sections.size(), 3u);
    const SectionPlan::Section& one = kept.plan.sections[0];
    EXPECT_EQ(one.title, "Tensors");
    EXPECT_EQ(one.end, made.candidates[0].anchor);
    EXPECT_EQ(one.keyIdeas, (std::vector<std::string>{"We start small.", "A tensor is an array.", "Nowhere said.",
                                                      "Tensors here are small."}));
    EXPECT_EQ(one.ideaSentences, (std::vector<std::optional<SectionPlan::Anchor>>{anchor(1), anchor(0), std::nullopt,
                                                                                  anchor(2)}));
    EXPECT_EQ(one.terms, (std::vector<SectionPlan::Term>{{"tensor", *anchor(0)}}));  // "shape" is never used again
    EXPECT_FALSE(one.shape);
    EXPECT_EQ(one.genre, Genre::essay);

    const SectionPlan::Section& two = kept.plan.sections[1];
    EXPECT_EQ(two.keyIdeas, (std::vector<std::string>{"It saves memory.", "A bare idea."}));
    EXPECT_FALSE(two.ideaSentences);  // no idea found its sentence
    EXPECT_EQ(two.terms, (std::vector<SectionPlan::Term>{{"Broadcasting", *anchor(3)}}));  // "Tensor" was defined
    EXPECT_EQ(two.shape, (SectionPlan::Shape{SectionPlan::Shape::Kind::steps, *anchor(5)}));

    EXPECT_FALSE(kept.plan.sections[2].terms);
    EXPECT_FALSE(kept.plan.sections[2].shape);
    EXPECT_EQ(kept.merged, 0);
    EXPECT_EQ(kept.termsDropped, 3);   // shape, Tensor again, summary (the blank one never counted)
    EXPECT_EQ(kept.shapesDropped, 1);  // the table; "none" is no shape

    // The reading plan follows the stored plan with those terms.
    Document document = made.plan.document;
    document.sectionPlan = kept.plan;
    const ReadingPlan read(std::move(document), made.plan.options, true);
    ASSERT_TRUE(read.isPlanned);
    EXPECT_FALSE(read.termUses.empty());
}

TEST(SectionPlanReplyTest, RepliesDecodeWithBareIdeasAndRefuseUnknownGenres) {
    const Reply reply = decoded<Reply>(replyFromText(R"({"sections": [
        {"end": 2, "title": "One", "key_ideas": ["A bare idea.", {"idea": "An idea.", "sentence": "The first six words"}],
         "terms": [{"term": "mill", "sentence": "A mill is"}], "shape": {"kind": "none", "sentence": ""},
         "genre": "ai_reply"},
        {"end": 3, "title": "Two", "key_ideas": [], "genre": "news"}]})"));
    ASSERT_EQ(reply.sections.size(), 2u);
    EXPECT_EQ(reply.sections[0].keyIdeas,
              (std::vector<Reply::Idea>{{"A bare idea.", std::nullopt}, {"An idea.", "The first six words"}}));
    EXPECT_EQ(reply.sections[0].terms, (std::vector<Reply::Term>{{"mill", "A mill is"}}));
    EXPECT_EQ(reply.sections[0].shape, (Reply::Shape{"none", ""}));
    EXPECT_EQ(reply.sections[0].genre, Genre::aiReply);
    EXPECT_FALSE(reply.sections[1].terms);
    EXPECT_FALSE(reply.sections[1].shape);

    for (const char* text : {R"({"sections": [{"end": 1, "title": "x", "key_ideas": [], "genre": "poem"}]})",
                             R"({"sections": [{"end": 1.5, "title": "x", "key_ideas": [], "genre": "news"}]})",
                             R"({"sections": [{"end": 1, "title": "x", "key_ideas": [7], "genre": "news"}]})",
                             R"({"parts": []})"})
        EXPECT_THROW(decoded<Reply>(replyFromText(text)), ModelError) << text;
}

}  // namespace
}  // namespace nivlet::section_plan_reply_test
