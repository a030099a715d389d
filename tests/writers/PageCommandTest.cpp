#include "nivlet-library/PageCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/FakeStreamingEngine.h"
#include "support/FixedDates.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"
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
// The project links no folder, so its one file reference cannot check out.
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
                  store.projects().front().pages.at(0).documentID.string() + ")\n"
              "citations: 0 sourced \u00B7 0 inference \u00B7 1 not verified\n"
              "  notes/winter.md:1-4: File was not among what the run could read\n");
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

// The project is deleted while the model writes: the command says the page was not stored,
// fails, and the library holds no trace of it (no document, filed or not, in any project), so
// trying again cannot make a second copy.
TEST_F(PageCommandTest, AProjectDeletedWhileTheModelWritesKeepsNothing) {
    // A model that answers slowly: the reader deletes the project before the first word.
    struct Meanwhile : ModelEngine {
        std::shared_ptr<FakeStreamingEngine> inner;
        std::function<void()> meanwhile;
        bool usesTools() const override { return true; }
        std::optional<ModelAccount> account(std::stop_token) const override { return std::nullopt; }
        ModelReply complete(const ModelRequest& request, std::stop_token stop) const override {
            return inner->complete(request, stop);
        }
        void stream(const ModelRequest& request, const ModelEventHandler& onEvent, std::stop_token stop) const override {
            meanwhile();
            inner->stream(request, onEvent, stop);
        }
        using ModelEngine::complete;
    };
    saved(test::documentOf("Elsewhere", {test::para("b1", "Another project's document.")}),
          store.createProject("Reading", 0, december).id);
    const std::size_t before = store.summaries().size();
    engine->plays(FakeStreamingEngine::fixture("mills.jsonl"));
    auto slow = std::make_shared<Meanwhile>();
    slow->inner = engine;
    slow->meanwhile = [&] { store.deleteProject(mills.id, std::nullopt); };

    std::ostringstream out, said;
    const tools::PageQuestion asked{"Mills", "Why did the mill close?", "m", false};
    EXPECT_EQ(tools::writeProjectPage(store, asked, ModelConnection::given(slow), out, said, december), 1);
    EXPECT_EQ(said.str(), "nivlet-library: That project is gone; the page was not stored\n");
    EXPECT_EQ(out.str().find("stored"), std::string::npos) << out.str();
    EXPECT_EQ(store.summaries().size(), before);
    for (const Project& project : store.projects()) EXPECT_TRUE(project.pages.empty()) << project.name;
}

// The page's file references become its claims, each checked against the project's linked
// folder before the page is stored: the verdicts, the cited lines' records and what the command
// says agree.
TEST_F(PageCommandTest, ThePagesFileReferencesAreStoredWithTheChecksVerdicts) {
    const test::TempFolder linked;
    std::filesystem::create_directories(linked.path() / "notes");
    std::filesystem::create_directories(linked.path() / "src");
    std::ofstream(linked.path() / "notes/winter.md") << "Ice stops the wheel in winter.\nThe river freezes from the banks.\n"
                                                        "Spring thaw restarts it.\n";
    std::ofstream(linked.path() / "src/mill.py") << "# The wheel turns with the river.\ndef turn(wheel):\n"
                                                   "    return wheel.spin()\n";
    store.addFolder(FolderSource{linked.path().string(), 2}, mills.id, december);
    engine->plays({FakeStreamingEngine::text(
                       "# Mill notes\n\nThe wheel stops in `notes/winter.md:1-2`. It turns in `src/mill.py:2-3`, "
                       "as `src/mill.py:1` says. It listens on `localhost:8080`.\n\n"
                       "- Nothing is at `src/mill.py:40-44`.\n- Nor at `../outside.txt:1`.\n- Nor at `src/gone.py:1-2`.\n"),
                   FakeStreamingEngine::event(ModelEvent::Result{})});
    const auto [status, printed] = page("Why does the wheel stop?");
    EXPECT_EQ(status, 0) << err;
    EXPECT_TRUE(printed.ends_with("citations: 2 sourced \u00B7 0 inference \u00B7 3 not verified\n"
                                  "  src/mill.py:40-44: File has 3 lines\n"
                                  "  ../outside.txt:1: Path is outside the folder\n"
                                  "  src/gone.py:1-2: File was not among what the run could read\n"))
        << printed;

    const Document stored = store.loadEntry(store.projects().front().pages.at(0).documentID)->document;
    ASSERT_TRUE(stored.claims);
    const std::vector<Claim>& claims = *stored.claims;
    ASSERT_EQ(claims.size(), 5u);
    struct Expected {
        std::string claim, path;
        SourceRef::Check check;
    };
    const std::vector<Expected> expected = {
        {"c1", "notes/winter.md", SourceRef::Passed{SourceRef::QuoteKind::doc}},
        {"c2", "src/mill.py", SourceRef::Passed{SourceRef::QuoteKind::code}},
        {"c2", "src/mill.py", SourceRef::Passed{SourceRef::QuoteKind::comment}},
        {"c3", "src/mill.py", SourceRef::Failed{SourceRef::NoSuchLines{3}}},
        {"c4", "../outside.txt", SourceRef::Failed{SourceRef::OutsideFolder{}}},
        {"c5", "src/gone.py", SourceRef::Failed{SourceRef::NotInCopy{}}},
    };
    std::vector<Expected> found;
    for (const Claim& claim : claims)
        for (const SourceRef& source : claim.sources) found.push_back({claim.id, source.path, source.check});
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(found[i].claim, expected[i].claim) << i;
        EXPECT_EQ(found[i].path, expected[i].path) << i;
        EXPECT_EQ(found[i].check, expected[i].check) << i;
    }
    // Each claim covers the sentence that cites; a passing source keeps the lines it cited.
    EXPECT_EQ(stored.text(claims[0]), "The wheel stops in notes/winter.md:1-2. ");
    ASSERT_TRUE(claims[0].sources[0].file);
    EXPECT_EQ(claims[0].sources[0].file->lines,
              (std::vector<std::string>{"Ice stops the wheel in winter.", "The river freezes from the banks."}));
    EXPECT_FALSE(claims[2].sources[0].file);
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
