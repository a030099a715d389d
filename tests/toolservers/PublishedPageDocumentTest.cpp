#include <gtest/gtest.h>

#include "toolservers/PublishedPage.h"
#include "support/Caught.h"

namespace nivlet::published_page_document_test {
namespace {

using Case = PublishedPage::Refusal::Case;

TEST(PublishedPageDocumentTest, RefusesMarkdownWithNothingToRead) {
    const char* cases[] = {
        "",
        "  \n\n",
        "```swift\nlet x = 1\n```\n",
        "| a | b |\n|---|---|\n| 1 | 2 |\n",
        "```\ncode\n```\n\n---\n\n| a |\n|---|\n| 1 |\n",
        "---\ntitle: Front matter only\n---\n",
    };
    for (const char* markdown : cases) {
        const auto refusal = test::caught<PublishedPage::Refusal>(
            [&] { PublishedPage::document(std::nullopt, markdown, std::nullopt, 0); });
        EXPECT_EQ(refusal.errorCase(), Case::empty) << markdown;
    }
}

TEST(PublishedPageDocumentTest, TitlesThePage) {
    const struct {
        std::optional<std::string> title;
        const char* markdown;
        const char* expected;
    } cases[] = {
        {std::nullopt, "# Storage design\n", "Storage design"},  // a single heading is enough
        {std::nullopt, "# Storage design\n\nWhy pages live in SQLite.\n", "Storage design"},
        {std::nullopt, "Pages live in SQLite. That is all.\n", "Pages live in SQLite"},
        {std::nullopt, "```\nx\n```\n\n- one item\n", "one item"},
        {"Given", "# Storage design\n", "Given"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PublishedPage::document(c.title, c.markdown, std::nullopt, 0).title, c.expected) << c.markdown;
}

TEST(PublishedPageDocumentTest, IsAResearchPageByTheAgentWithNothingElseStored) {
    const struct {
        std::optional<std::string> client;
        const char* app;
    } cases[] = {
        {"claude-code", "Claude Code"},
        {"Codex CLI", "Codex"},
        {"cursor-vscode", "Cursor"},
        {"  zed  ", "zed"},
        {std::nullopt, "An agent"},
        {"   ", "An agent"},
    };
    for (const auto& c : cases) {
        const Document page = PublishedPage::document(std::nullopt, "# Notes\n\nText.\n", c.client, 123.5);
        EXPECT_EQ(page.source, Source(Source::Kind::research, std::string(c.app))) << c.app;
        EXPECT_FALSE(page.source.record);
        EXPECT_EQ(page.createdAt, 123.5);
        ASSERT_EQ(page.blocks.size(), 2u);
        EXPECT_EQ(page.blocks[0].id, "b1");
        EXPECT_EQ(page.blocks[1].id, "b2");
        EXPECT_FALSE(page.sectionPlan || page.salience || page.generated || page.claims || page.secretsConfirmed ||
                     page.blocksMinted || page.editedAt || page.session || page.revision);
    }
    EXPECT_NE(PublishedPage::document(std::nullopt, "Text.", std::nullopt, 0).id,
              PublishedPage::document(std::nullopt, "Text.", std::nullopt, 0).id);
}

TEST(PublishedPageRequestTest, ReadsTheArguments) {
    using Request = PublishedPage::Request;
    const struct {
        const char* arguments;
        Request request;
    } cases[] = {
        {R"({"title": " Notes ", "markdown": "    code\n", "path": " a.md\n", "project": " P ",
             "folder": "A / B/"})",
         Request{"Notes", "    code\n", "a.md", "P", {"A", "B"}}},
        {R"({"markdown": " \n\t", "title": "", "path": 3, "project": null, "folder": [" A ", 1, "", "B"]})",
         Request{std::nullopt, std::nullopt, std::nullopt, std::nullopt, {"A", "B"}}},
        {R"({"markdown": ["# x"], "folder": {"a": 1}})", Request{}},
        {R"({})", Request{}},
        {R"([])", Request{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Request::fromArguments(json::parse(c.arguments)), c.request) << c.arguments;
}

// The text is imported as sent: four spaces at the start make a code block, not a paragraph.
TEST(PublishedPageDocumentTest, KeepsTheTextAsSent) {
    const Document page = PublishedPage::document(std::nullopt, "    make test\n\nRun it first.\n", std::nullopt, 0);
    ASSERT_EQ(page.blocks.size(), 2u);
    EXPECT_TRUE(page.blocks[0].kind.is<Block::Kind::Code>());
    EXPECT_EQ(page.blocks[0].text(), "make test");
    EXPECT_EQ(page.title, "Run it first");
}

}  // namespace
}  // namespace nivlet::published_page_document_test
