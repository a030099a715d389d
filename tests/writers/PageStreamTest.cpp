#include "writers/PageStream.h"

#include <gtest/gtest.h>

#include "support/CorpusFiles.h"
#include "support/ReadmePages.h"

namespace nivlet::page_stream_test {
namespace {

// A page in one line: the title, then each block as id, kind and text.
std::string shown(const PageStream::Page& page) {
    std::string out = page.title ? "# " + *page.title : "(no title)";
    for (const Block& block : page.blocks) out += " | " + block.id + " " + std::string(block.kind.name()) + " " + block.text();
    return out;
}

struct PageCase {
    const char* name;
    std::string text;
    std::string streaming;  // page(final: false)
    std::string final;      // page(final: true)
};

TEST(PageStreamTest, ShowsOnlyWhatCanNoLongerChangeWhileStreaming) {
    const std::vector<PageCase> cases = {
        {"no blank line yet", "# Mills\nThe river", "(no title)", "# Mills | b2 paragraph The river"},
        {"the only paragraph is held back", "# Mills\n\nThe river froze.\n\n", "# Mills",
         "# Mills | b2 paragraph The river froze."},
        {"preamble before the title", "I will read the code first.\n\n# Mills\n\nOne.\n\nTwo.\n\n",
         "# Mills | b2 paragraph One.", "# Mills | b2 paragraph One. | b3 paragraph Two."},
        {"no title at all", "Just words.\n\nMore words.\n\n", "(no title)",
         "(no title) | b1 paragraph Just words. | b2 paragraph More words."},
        {"a second level 1 heading stays in the body", "# Mills\n\nOne.\n\n# Later\n\nTwo.\n\n",
         "# Mills | b2 paragraph One. | b3 heading Later",
         "# Mills | b2 paragraph One. | b3 heading Later | b4 paragraph Two."},
        {"title trimmed", "#   Mills   \n\nOne.\n\nTwo.\n\n", "# Mills | b2 paragraph One.",
         "# Mills | b2 paragraph One. | b3 paragraph Two."},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        PageStream stream(c.text);
        EXPECT_EQ(shown(stream.page(false)), c.streaming);
        EXPECT_EQ(shown(stream.page(true)), c.final);
    }
}

// A fence opened with blank lines inside holds back everything from its line on, for backtick
// and tilde fences alike, indented or not; once it closes and a blank line follows, the whole
// code block is settled (and held back as the last block until another follows).
TEST(PageStreamTest, AnOpenFenceHoldsBackStreamingWhateverItsCharacter) {
    for (const std::string fence : {"```", "~~~", "  ```", "   ~~~~ python"}) {
        SCOPED_TRACE(fence);
        const std::string open = "# Mills\n\nIntro.\n\nSetup:\n\n" + fence + "\nrun()\n\nstop()\n\n";
        EXPECT_EQ(shown(PageStream(open).page(false)), "# Mills | b2 paragraph Intro.");
        // The blank line before the fence stays: its line feed ends the settled text.
        EXPECT_EQ(PageStream(open).settled(), "# Mills\n\nIntro.\n\nSetup:\n");

        const std::string closer = fence.find('~') == std::string::npos ? "```" : "~~~~";
        const std::string closed = open + closer + "\n\nAfter.\n\n";
        EXPECT_EQ(shown(PageStream(closed).page(false)),
                  "# Mills | b2 paragraph Intro. | b3 paragraph Setup: | b4 code run()\n\nstop()");
        std::vector<Block> final = PageStream(closed).page(true).blocks;
        final.pop_back();
        EXPECT_EQ(PageStream(closed).page(false).blocks, final);
    }
}

// A fence line of the other character inside a code block is code: it neither closes the block
// nor opens a new one.
TEST(PageStreamTest, AFenceClosesOnlyWithItsOwnCharacter) {
    const std::string tildes = "# Mills\n\nIntro.\n\nMore.\n\n~~~\n```\n\nstill code\n\n";
    EXPECT_EQ(PageStream(tildes).settled(), "# Mills\n\nIntro.\n\nMore.\n");
    const std::string backticks = "# Mills\n\nIntro.\n\nMore.\n\n```\n~~~\n\nstill code\n```\n\nAfter.\n\n";
    EXPECT_EQ(shown(PageStream(backticks).page(false)),
              "# Mills | b2 paragraph Intro. | b3 paragraph More. | b4 code ~~~\n\nstill code");
}

TEST(PageStreamTest, DropUnshownKeepsTheSettledTextAndStartsANewBlock) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"# Mills\n\nThe river froze.\n\nHalf a sen", "# Mills\n\nThe river froze.\n\n"},
        {"Let me read the folder", ""},
        {"# Mills\n\nIntro.\n\n~~~\nrun()\n\nhalf", "# Mills\n\nIntro.\n\n\n"},
        {"~~~\nrun()\n\nhalf", ""},
        {"# Mills\n\nIntro.\n\n\t```\nrun()\n\nhalf", "# Mills\n\nIntro.\n\n\n"},  // a tab before the fence
    };
    for (const auto& [text, kept] : cases) {
        PageStream stream(text);
        stream.dropUnshown();
        EXPECT_EQ(stream.text(), kept) << text;
    }
}

// What a streaming page must show after each line: the settled text parsed whole, without its
// last block, and nothing without a title.
PageStream::Page streamingPageOfWhole(const std::string& settled) {
    PageStream::Page page = PageStream(settled).page(true);
    if (!page.title)
        page.blocks.clear();
    else if (page.blocks.empty())
        page.title.reset();
    else
        page.blocks.pop_back();
    return page;
}

// Streams the text in small pieces and compares, after every piece holding a line feed, the
// page the stream keeps making piece by piece with the settled text parsed whole.
void expectStreamingAgreesWithWhole(const std::string& text, std::size_t pieceBytes) {
    PageStream stream;
    std::string settled;
    for (std::size_t at = 0; at < text.size(); at += pieceBytes) {
        const std::string piece = text.substr(at, pieceBytes);
        stream.append(piece);
        if (piece.find('\n') == std::string::npos) continue;
        const PageStream::Page page = stream.page(false);
        if (stream.settled() == settled) continue;
        settled = stream.settled();
        ASSERT_EQ(page, streamingPageOfWhole(settled)) << "after " << at + piece.size() << " bytes";
    }
    EXPECT_EQ(stream.page(true), PageStream(text).page(true));
}

// The stream keeps the blocks before a paragraph that starts at the margin after a blank line
// and parses only what follows; these texts put fences, lists, quotes and constructs that reach
// across blocks around such paragraphs.
TEST(PageStreamTest, KeptBlocksAgreeWithTheSettledTextParsedWhole) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"paragraphs and headings", "# Mills\n\nOne.\n\n## Two\n\nThree and\nfour.\n\nFive.\n\nSix.\n\n"},
        {"a longer fence is not closed by a shorter one",
         "# Mills\n\nIntro.\n\n````\ncode\n```\n\nstill code\n````\n\nAfter.\n\nMore.\n\n"},
        {"a fence with an info string does not close", "# M\n\nA.\n\n```\nx\n``` no\n\nstill\n```\n\nB.\n\nC.\n\n"},
        {"loose list, its continuation and a paragraph after",
         "# M\n\nIntro.\n\n- one\n\n- two\n\n  two more\n\nAfter the list.\n\n1. a\n\n   b\n\nEnd.\n\nLast.\n\n"},
        {"quote and indented code", "# M\n\n> quoted\n\nplain\n\n    code\n\n    more code\n\nafter\n\nend\n\n"},
        {"a table and a setext heading",
         "# M\n\nName | Age\n--- | ---\nAda | 36\n\nTitle\n=====\n\nText.\n\nMore.\n\n"},
        {"a link definition after its use",
         "# M\n\nSee [the mill][m].\n\nMore text.\n\n[m]: https://example.org\n\nEnd.\n\nLast.\n\n"},
        {"an HTML comment across blank lines", "# M\n\nOne.\n\n<!--\n\nhidden\n\n-->\n\nTwo.\n\nThree.\n\n"},
        {"a footnote",
         "# M\n\nText[^1].\n\nMore.\n\n[^1]: The note.\n\n    Its second paragraph.\n\nEnd.\n\nLast.\n\n"},
        {"display math", "# M\n\nIntro.\n\n$$\na\n\nb\n$$\n\nAfter.\n\nEnd.\n\n"},
        {"a separator just before a kept paragraph", "# M\n\nOne.\n\n---\n\nTwo.\n\n- a\n- ***\n\nThree.\n\nFour.\n\n"},
        {"preamble before the title", "Let me look.\n\nFirst I read.\n\n# Mills\n\nOne.\n\nTwo.\n\n"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        for (std::size_t pieceBytes : {1, 7, 40}) expectStreamingAgreesWithWhole(text, pieceBytes);
    }
}

// Real READMEs (up to 16 KB each) as a model would stream them, without the lines that make the
// stream parse everything again.
TEST(PageStreamTest, StreamedReadmesAgreeWithTheSettledTextParsedWhole) {
    std::size_t streamed = 0;
    for (const auto& file : test::documentationReadmes()) {
        const std::string text = test::readDocumentation(file);
        if (text.size() > 16'000) continue;
        SCOPED_TRACE(file.string());
        expectStreamingAgreesWithWhole("# Page\n\n" + test::withoutLinesReachingAcrossBlocks(text), 40);
        ++streamed;
    }
    EXPECT_GT(streamed, 10u);
}

}  // namespace
}  // namespace nivlet::page_stream_test
