#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/BlockEdit.h"
#include "reading/PlanDocuments.h"
#include "reading/ReadingPlan.h"

namespace nivlet::revision_summary_test {
namespace {

using test::documentOf;
using test::heading;
using test::para;
using List = std::vector<std::int64_t>;

// Blocks 0 h1, 1 p, 2 h2, 3 p, 4 p, 5 h2, 6 h3, 7 p, 8 h2, 9 p. As a generated page it is cut
// at its level 1 and 2 headings: sections from blocks 0, 2, 5 and 8.
ReadingPlan guidePlan() {
    Document doc = documentOf({heading("b1", 1, "Guide"), para("b2", "Opening words."), heading("b3", 2, "Setup"),
                               para("b4", "Install it."), para("b5", "Run it."), heading("b6", 2, "Use"),
                               heading("b7", 3, "Detail"), para("b8", "Detail words."), heading("b9", 2, "End"),
                               para("b10", "Closing words.")});
    doc.generated = GeneratedPage("How?", std::nullopt, std::nullopt, "claude", "model", "page", 0, std::nullopt);
    return ReadingPlan(std::move(doc));
}

TEST(RevisionSummaryTest, StopsEditedAndNewSections) {
    const ReadingPlan plan = guidePlan();
    ASSERT_EQ(plan.sections.size(), 4u);
    const struct {
        const char* name;
        std::set<std::string> revised;
        RevisionSummary summary;  // blocks, newHeadings, editedSections, newSections, stops
    } cases[] = {
        {"a new level-2 section with its paragraphs", {"b3", "b4", "b5"}, {{}, {2}, {}, {1}, {2}}},
        {"a revised heading over one unrevised paragraph", {"b3", "b4"}, {{2, 3}, {}, {1}, {}, {2}}},
        {"runs of revised paragraphs stop at their first block", {"b4", "b5", "b8"}, {{3, 4, 7}, {}, {1, 2}, {}, {3, 7}}},
        {"a nested new section is not listed again", {"b6", "b7", "b8"}, {{}, {5}, {}, {2}, {5}}},
        {"a new level-3 section inside an old one", {"b7", "b8"}, {{}, {6}, {}, {}, {6}}},
        {"a new last section runs to the end", {"b9", "b10"}, {{}, {8}, {}, {3}, {8}}},
        {"new and edited together", {"b2", "b9", "b10"}, {{1}, {8}, {0}, {3}, {1, 8}}},
        {"ids that name no block", {"b99"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(plan.revisionSummary(c.revised), c.summary) << c.name;

    EXPECT_EQ(plan.revisionSummary(std::set<std::string>{}), std::nullopt);
    EXPECT_EQ(plan.revisionSummary(), std::nullopt);  // the document has no revision
    EXPECT_EQ(plan.sectionsHolding({9, 0, 4}), (List{0, 1, 3}));
}

TEST(RevisionSummaryTest, ADocumentsOwnRevision) {
    // The "Use" heading replaced by a new heading and paragraph, and the "End" heading removed, so
    // the new heading's section now runs over the old "Detail" part and the closing paragraph.
    Document doc = guidePlan().document;
    const auto replaced = doc.apply(BlockEdit::replace("b6", {heading("new", 2, "New part"), para("new", "New text.")}),
                                    doc.blocks[5], 0);
    const auto removed = doc.apply(BlockEdit::delete_("b9"), doc.blocks[9], 0);
    doc.revise({replaced, removed}, 0);
    ASSERT_EQ(doc.revisedBlocks(), (std::set<std::string>{"b6", "b11"}));  // a replacement keeps its id

    const ReadingPlan plan(doc);  // sections from blocks 0, 2 and 5
    EXPECT_EQ(plan.revisionSummary(), (RevisionSummary{{5, 6}, {}, {2}, {}, {5}}));
}

}  // namespace
}  // namespace nivlet::revision_summary_test
