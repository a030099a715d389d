#include "ai/PageStream.h"

#include <gtest/gtest.h>

namespace nivlet {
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
        const PageStream stream(c.text);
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
        EXPECT_EQ(stream.text, kept) << text;
    }
}

}  // namespace
}  // namespace nivlet
