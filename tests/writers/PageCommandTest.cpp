#include "nivlet-library/PageCommand.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/FakeStreamingEngine.h"
#include "support/FixedDates.h"
#include "support/PassageDocuments.h"
#include "support/TestLibrary.h"

namespace nivlet::page_command_test {
namespace {

using test::FakeStreamingEngine;

using test::december;

struct PageCommandTest : ::testing::Test, test::TestLibrary {
    std::shared_ptr<FakeStreamingEngine> engine = std::make_shared<FakeStreamingEngine>();
    Project mills = store.createProject("Mills", 0, december);

    PageCommandTest() : TestLibrary(december) {
        saved(test::documentOf("Valley mills", {test::para("b1", "The old mill closed when the river froze.")}),
              mills.id);
    }

    // The status and what was printed on standard output; standard error is kept in `err`.
    std::pair<int, std::string> page(const std::string& question) {
        std::ostringstream out, said;
        const tools::PageQuestion asked{"Mills", question, "m", false};
        const int status =
            tools::writeProjectPage(store, asked, FakeStreamingEngine::connection(engine), out, said, december);
        err = said.str();
        return {status, out.str()};
    }
    std::string err;
};

// The trail's steps and the page's blocks are printed as they come; the block held back while
// streaming comes once the stream has ended, and the page is filed in the project with its session.
TEST_F(PageCommandTest, PrintsTheTrailAndEachBlockThenFilesThePage) {
    engine->plays(FakeStreamingEngine::fixture("mills.jsonl"));
    const auto [status, printed] = page("Why did the mill close?");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed,
              "  \u00B7 Thinking\n"
              "  \u00B7 Searching the library for \u201Criver froze\u201D\n"
              "  \u00B7 Thinking\n"
              "  \u00B7 Writing\n"
              "# Valley mills\n\n"
              "The old mill closed when the river froze in January.\n\n"
              "## Causes\n\n"
              "Ice stopped the wheel.\n\n"
              "The bakers moved to town.\n\n"
              "## Sources\n\n"
              "See `notes/winter.md:1-4`.\n\n"
              "stored \"Valley mills\" in Mills (" +
                  store.projects().front().pages.at(0).documentID.string() + ")\n");
    // The search found the project's document through the session, over HTTP.
    ASSERT_EQ(engine->toolResults().size(), 1u);
    EXPECT_NE(engine->toolResults()[0].text.find("The old mill closed"), std::string::npos);

    const Project filed = store.projects().front();
    const Document stored = store.loadEntry(filed.pages.at(0).documentID)->document;
    EXPECT_EQ(stored.title, "Valley mills");
    EXPECT_EQ(stored.blocks.size(), 6u);
    ASSERT_TRUE(stored.session);
    EXPECT_EQ(stored.session->question, "Why did the mill close?");
    EXPECT_EQ(stored.session->project, "Mills");
    EXPECT_EQ(stored.session->state, PageSession::State::written);
}

TEST_F(PageCommandTest, AFailedStreamStoresNothing) {
    engine->plays(FakeStreamingEngine::fixture("failing.jsonl"));
    const auto [status, printed] = page("Why did the mill close?");
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("claude stopped: the model is overloaded"), std::string::npos) << err;
    EXPECT_TRUE(store.projects().front().pages.empty());
}

}  // namespace
}  // namespace nivlet::page_command_test
