#include "citations/DocumentPassage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/PassageDocuments.h"

namespace nivlet::document_passage_test {
namespace {

using Kind = Block::Kind;
using DocumentPassage::Passage;

SourceRef cite(const Document& document, std::string block, std::string quote,
               SourceRef::Check check = SourceRef::Passed{SourceRef::QuoteKind::doc}) {
    return SourceRef(SourceRef::Passage{"notes.txt", document.id, document.title, std::move(block)}, std::move(quote),
                     std::move(check));
}

std::vector<std::string> ids(const Passage& passage) {
    std::vector<std::string> out;
    for (const auto& part : passage.parts) out.push_back(part.id);
    return out;
}

const Document notes = test::documentOf(
    "Notes", {test::block("b1", Kind::heading(1), "Tides"), test::para("b2", "The moon pulls the sea."),
              test::para("b3", ""), test::para("b4", "Two bulges form.\nOne faces the moon."),
              test::block("b5", Kind::separator()), test::block("b6", Kind::heading(2), "Charts"),
              test::block("b7", Kind::image("")), test::block("b8", Kind::table({{"Port", "High"}, {"Brest", "6 m"}}))});

TEST(DocumentPassageTest, TheCitedBlockWithItsNeighboursThatHaveText) {
    const auto reading = DocumentPassage::read(cite(notes, "b4", "bulges form. One faces"), notes);
    const auto& passage = std::get<Passage>(reading);
    EXPECT_EQ(ids(passage), (std::vector<std::string>{"b2", "b4", "b6"}));
    EXPECT_EQ(passage.heading, "Tides");
    EXPECT_EQ(passage.block, 3);
    EXPECT_TRUE(passage.parts[1].isCited);
    EXPECT_TRUE(passage.parts[2].isHeading);
    // One range on each line of the block the quote touches, from the block's start.
    EXPECT_EQ(passage.parts[1].quote, (std::vector<Text::Range>{{4, 12}, {17, 9}}));
    EXPECT_TRUE(passage.parts[0].quote.empty());
}

TEST(DocumentPassageTest, EdgesOfTheDocument) {
    const auto first = std::get<Passage>(DocumentPassage::read(cite(notes, "b1", "Tides"), notes));
    EXPECT_EQ(ids(first), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_FALSE(first.heading);  // a heading is not its own heading

    const auto charts = std::get<Passage>(DocumentPassage::read(cite(notes, "b6", "Charts"), notes, 0));
    EXPECT_EQ(ids(charts), (std::vector<std::string>{"b6"}));
    EXPECT_EQ(charts.heading, "Tides");

    const auto table = std::get<Passage>(DocumentPassage::read(cite(notes, "b8", "High Brest"), notes, 2));
    EXPECT_EQ(ids(table), (std::vector<std::string>{"b4", "b6", "b8"}));
    EXPECT_EQ(table.parts[2].text, "Port | High\nBrest | 6 m");
    EXPECT_EQ(table.parts[2].quote, (std::vector<Text::Range>{{7, 4}, {12, 5}}));
    // A quote no longer in the block still shows the passage.
    const auto moved = DocumentPassage::read(cite(notes, "b2", "The sun pulls", SourceRef::Failed{SourceRef::NotInDocument{}}), notes);
    EXPECT_TRUE(std::get<Passage>(moved).parts[0].quote.empty());
}

TEST(DocumentPassageTest, ReasonsAPassageCannotBeShown) {
    using Reading = DocumentPassage::Reading;
    const std::string gone(DocumentPassage::blockGone), removed(DocumentPassage::removed);
    EXPECT_EQ(DocumentPassage::read(cite(notes, "b7", "a chart"), notes), Reading(gone));  // an image without alt text
    EXPECT_EQ(DocumentPassage::read(cite(notes, "b3", "anything"), notes), Reading(gone));
    EXPECT_EQ(DocumentPassage::read(cite(notes, "b99", "anything"), notes), Reading(gone));
    EXPECT_EQ(DocumentPassage::read(cite(notes, "b2", "moon"), std::nullopt), Reading(removed));
    SourceRef noID = cite(notes, "b2", "moon");
    noID.passage->document.reset();
    EXPECT_EQ(DocumentPassage::read(noID, notes), Reading(removed));
    EXPECT_EQ(DocumentPassage::read(cite(notes, "b2", "moon", SourceRef::Failed{SourceRef::DocumentNotRead{}}), notes),
              Reading(std::string("Document was not in this run")));
}

}  // namespace
}  // namespace nivlet::document_passage_test
