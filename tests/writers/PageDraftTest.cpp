#include "writers/PageDraft.h"

#include <gtest/gtest.h>

#include "reading/ReadingPlan.h"

namespace nivlet::page_draft_test {
namespace {

using DraftClaim = PageDraft::DraftClaim;

const UUID pageID = *UUID::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

SourceRef source(std::string quote) {
    return SourceRef("notes/plan.md", 3, 4, std::move(quote), SourceRef::Check(SourceRef::Unchecked{}));
}

PageDraft::DraftBlock paragraph(std::string text, std::vector<DraftClaim> claims = {}) {
    return {Block::Kind::paragraph(), {Run(std::move(text))}, std::move(claims)};
}

DraftClaim onText(std::int64_t start, std::int64_t length, std::optional<std::string> takeaway = std::nullopt) {
    return {DraftClaim::TextSpan{start, length}, false, {source("quoted words")}, std::move(takeaway)};
}

GeneratedPage generated() {
    return GeneratedPage("How is the plan laid out?", "notes", std::nullopt, "claude", "m", "page", 50, std::nullopt);
}

// Two sections: the first with two paragraphs and a table, the second with one paragraph.
// Claims cut their block into sentences where they start: "First one. Second one." and
// "Third one here." (from 23).
PageDraft twoSections() {
    PageDraft draft;
    draft.gist = "How is it laid out? In two parts.";
    draft.sections = {
        {"Layout",
         "layout",
         {paragraph("First one. Second one. Third one here.",
                    {onText(23, 15, "The third sentence bears it."), onText(80, 2, "Past every sentence."),
                     onText(0, 10)}),
          {Block::Kind::table({{"Part", "Lines"}, {"Store", "40"}}), {}, {{DraftClaim::Row{0}, true, {}, "Not kept."}}},
          paragraph("Plain text.")}},
        {"Results", std::nullopt, {paragraph("It works.", {{DraftClaim::TextSpan{0, 2}, true, {}, std::nullopt}})}},
    };
    return draft;
}

TEST(PageDraftTest, BlocksAndClaimsAreNumberedThroughThePage) {
    const PageDraft draft = twoSections();
    const Document page = draft.document(pageID, "Plan page", 100, "Claude Code", "m", generated());

    std::vector<std::string> ids, kinds;
    for (const Block& block : page.blocks) {
        ids.push_back(block.id);
        kinds.push_back(std::string(block.kind.name()));
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"b1", "b2", "b3", "b4", "b5", "b6"}));
    EXPECT_EQ(kinds, (std::vector<std::string>{"heading", "paragraph", "table", "paragraph", "heading", "paragraph"}));
    EXPECT_EQ(page.blocks[0], Block("b1", Block::Kind::heading(2), {nivlet::Run("Layout")}));
    EXPECT_EQ(page.blocks[4].text(), "Results");

    ASSERT_TRUE(page.claims);
    ASSERT_EQ(page.claims->size(), 5u);
    EXPECT_EQ((*page.claims)[0], Claim("c1", Claim::TextSpan{"b2", 23, 15}, false, {source("quoted words")}));
    EXPECT_EQ((*page.claims)[2].id, "c3");
    EXPECT_EQ((*page.claims)[3], Claim("c4", Claim::Row{"b3", 0}, true, {}));
    EXPECT_EQ((*page.claims)[4], Claim("c5", Claim::TextSpan{"b6", 0, 2}, true, {}));

    EXPECT_EQ(draft.blocks(), page.blocks);
    EXPECT_EQ(draft.claims(), *page.claims);
}

TEST(PageDraftTest, TheDocumentIsAResearchPageWithItsTakeawaysTiedToSentences) {
    const PageDraft draft = twoSections();
    const Document page = draft.document(pageID, "Plan page", 100, "Claude Code", "m", generated());
    EXPECT_EQ(page.id, pageID);
    EXPECT_EQ(page.title, "Plan page");
    EXPECT_EQ(page.source, Source(Source::Kind::research, "Claude Code"));
    EXPECT_EQ(page.createdAt, 100);
    EXPECT_EQ(page.generated, generated());
    EXPECT_FALSE(page.sectionPlan || page.secretsConfirmed || page.blocksMinted || page.editedAt || page.session ||
                 page.revision);

    const ReadingPlan plan(page, ReadingPlan::Options(600, 150, 900), true);
    const auto idOf = [&](std::string_view text) {
        for (const auto& sentence : plan.sentences)
            if (sentence.text == text) return sentence.id;
        return std::string("?");
    };
    ASSERT_TRUE(page.salience);
    EXPECT_EQ(page.salience->gist, "How is it laid out? In two parts.");
    EXPECT_EQ(page.salience->takeaways, (std::vector<Salience::Takeaway>{
                                            {"The third sentence bears it.", idOf("Third one here.")},
                                            {"Past every sentence.", idOf("First one. Second one.")},  // the block's first
                                        }));
    EXPECT_EQ(page.salience->model, "m");
    EXPECT_EQ(page.salience->contentHash, Salience::contentHashOf(plan));
    EXPECT_FALSE(page.salience->formatsAsked);
}

TEST(PageDraftTest, ADraftWithoutClaimsHasAnEmptyListOfEach) {
    PageDraft draft;
    draft.title = "Unused";
    draft.sections = {{"", std::nullopt, {paragraph("One."), paragraph("Two.")}}};
    const Document page = draft.document(pageID, "Named", 0, std::nullopt, "m", generated());
    EXPECT_EQ(page.blocks.size(), 3u);
    EXPECT_EQ(page.blocks[0], Block("b1", Block::Kind::heading(2), {nivlet::Run("")}));  // kept although empty
    EXPECT_EQ(page.claims, std::vector<Claim>{});
    ASSERT_TRUE(page.salience);
    EXPECT_FALSE(page.salience->gist);
    EXPECT_EQ(page.salience->takeaways, std::vector<Salience::Takeaway>{});
    EXPECT_EQ(page.title, "Named");
    EXPECT_FALSE(page.source.app);
}

}  // namespace
}  // namespace nivlet::page_draft_test
