#include "writers/PageWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "toolservers/LibraryToolSession.h"
#include "writers/PageCraft.h"
#include "library/LibraryEntry.h"
#include "library/LibraryStore.h"
#include "platform/Text.h"
#include "support/Caught.h"
#include "support/FakeEngine.h"
#include "support/FakeStreamingEngine.h"
#include "support/FixedDates.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::page_writer_test {
namespace {

using test::FakeStreamingEngine;
using Kind = SessionTrail::Kind;

using test::december;

// An update in one line: its page (title and block ids with their first words) and the kinds of
// its trail's steps.
std::string shown(const PageWriter::Update& update) {
    std::string out = update.page.title ? *update.page.title : "-";
    for (const Block& block : update.page.blocks) out += " " + block.id;
    out += " /";
    for (const SessionTrail::Step& step : update.trail.steps) {
        if (const auto* starting = std::get_if<Kind::Starting>(&step.kind.value))
            out += " starting" + (starting->servers ? std::to_string(*starting->servers) : std::string());
        else if (const auto* tool = std::get_if<SessionTrail::Tool>(&step.kind.value))
            out += " [" + tool->past() + "]";
        else
            out += std::holds_alternative<Kind::Thinking>(step.kind.value) ? " thinking" : " writing";
    }
    return out;
}

struct PageWriterTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return december; }};
    std::shared_ptr<FakeStreamingEngine> engine = std::make_shared<FakeStreamingEngine>();
    PageWriter writer{FakeStreamingEngine::connection(engine), "m"};
    std::mutex mutex;
    std::vector<PageWriter::Update> updates;

    PageWriterTest() {
        // Every step is five seconds after the one before, so no thought is too brief to keep.
        auto ticks = std::make_shared<std::atomic<int>>(0);
        writer.clock = [ticks] { return december + 5.0 * ++*ticks; };
        store.save(LibraryEntry(test::documentOf("Valley mills", {test::para("b1", "The old mill closed when the river froze in January.")}),
                                0, std::nullopt, std::nullopt));
    }

    std::shared_ptr<LibraryToolSession> session() {
        return std::make_shared<LibraryToolSession>(store, LibraryToolSession::Scope::library(), false,
                                                    std::vector<FolderSource>{}, [] { return december; },
                                                    Calendar{"en_US", "UTC"});
    }
    PageStream::Page write(const std::shared_ptr<LibraryToolSession>& tools = nullptr,
                           const std::string& question = "Why did the mill close?") {
        return writer.write(question, "Mills", {}, {}, tools, december, [this](const PageWriter::Update& update) {
            std::lock_guard lock(mutex);
            updates.push_back(update);
        });
    }
    std::vector<std::string> shownUpdates() {
        std::vector<std::string> out;
        for (const PageWriter::Update& update : updates) out.push_back(shown(update));
        return out;
    }
    // Whether the tool server still serves the endpoint the engine was given.
    bool served(const std::string& url) {
        try {
            test::MCPHTTPClient(url).initialize();
            return true;
        } catch (const test::MCPHTTPClient::Failure& failure) {
            EXPECT_EQ(failure.status, 404);
            return false;
        }
    }
};

TEST_F(PageWriterTest, SystemPromptAndPrompt) {
    EXPECT_EQ(Text::graphemeCount(PageCraft::brief), 640u);
    EXPECT_EQ(Text::graphemeCount(PageWriter::system()), 2076u);
    EXPECT_TRUE(PageWriter::system().ends_with("such as \"likely\" or \"this suggests\". No em dashes."));

    EXPECT_EQ(PageWriter::prompt("Why?\n", "Mills", {}, {}),
              "Project: Mills\nNo folders are linked to this project.\n\nThe reader asked:\nWhy?\n");
    std::vector<std::string> titles;
    for (int i = 1; i <= 45; ++i) titles.push_back("T" + std::to_string(i));
    const std::string prompt = PageWriter::prompt("Why?", "Mills", {"~/work/mills", "~/notes"}, titles);
    EXPECT_TRUE(prompt.starts_with("Project: Mills\nFolders linked to it: ~/work/mills, ~/notes\n"
                                   "Documents in its library, by title: T1; T2; T3;"));
    EXPECT_NE(prompt.find("; T40\n\nThe reader asked:\nWhy?"), std::string::npos);
    EXPECT_EQ(prompt.find("T41"), std::string::npos);

    const ModelRequest request = writer.request("Why?", "Mills", {}, {});
    EXPECT_EQ(test::settings(request), "medium 32000 900s retried");
    EXPECT_FALSE(request.schema);
}

// The four pieces: a title line without a line feed; a blank line and the first paragraph's
// words; a blank line; a level 2 heading and a blank line. Only the second and the fourth make
// updates: while the title is the only visible change, the count of body blocks stays 0.
TEST_F(PageWriterTest, UpdatesComeOnlyWhenTheCountOfBodyBlocksChanges) {
    engine->plays({FakeStreamingEngine::text("# Mills"), FakeStreamingEngine::text("\n\nThe river froze in January."),
                   FakeStreamingEngine::text("\n\n"), FakeStreamingEngine::text("## Causes\n\n"),
                   FakeStreamingEngine::text("Ice stopped the wheel, and a paragraph this long arrives in pieces "),
                   FakeStreamingEngine::text("without a line feed, which make no update however long they are.")});
    const PageStream::Page page = write();
    EXPECT_EQ(shownUpdates(), (std::vector<std::string>{"- / starting", "Mills b2 / starting writing"}));
    EXPECT_EQ(page.title, "Mills");
    EXPECT_EQ(page.blocks.size(), 3u);
    EXPECT_FALSE(engine->requests().at(0).tools);  // no session, no endpoint
}

// A recorded run: the model searches the library over HTTP on the real tool server, announces
// what it will do (dropped when the call starts), writes, breaks off half a sentence for a
// tool call after body blocks were shown (the tail is dropped), and finishes the page.
TEST_F(PageWriterTest, ARecordedRunThroughTheToolServer) {
    engine->plays(FakeStreamingEngine::fixture("mills.jsonl"));
    const auto tools = session();
    const PageStream::Page page = write(tools);

    const std::string trail = "starting2 thinking [Searched the library for \u201Criver froze\u201D] thinking";
    EXPECT_EQ(shownUpdates(),
              (std::vector<std::string>{
                  "- / starting2 thinking",
                  "- / starting2 thinking",  // thinking while thinking: no new step, still an update
                  "- / starting2 thinking",  // the announcement's blank line: 0 blocks after none
                  "- / starting2 thinking [Searched the library for \u201Criver froze\u201D]",
                  "- / " + trail,
                  "- / " + trail,  // the announcement was dropped: the title's line counts again
                  "Valley mills b2 / " + trail + " writing",
                  "Valley mills b2 b3 / " + trail + " writing",
                  "Valley mills b2 b3 / " + trail + " writing",  // a tool after writing began adds no step
                  "Valley mills b2 b3 b4 / " + trail + " writing",
                  "Valley mills b2 b3 b4 b5 / " + trail + " writing",
              }));
    for (std::size_t i = 0; i < updates.size(); ++i) EXPECT_EQ(updates[i].sequence, i + 1);

    std::vector<std::string> texts;
    for (const Block& block : page.blocks) texts.push_back(block.text());
    EXPECT_EQ(page.title, "Valley mills");
    EXPECT_EQ(texts, (std::vector<std::string>{"The old mill closed when the river froze in January.", "Causes",
                                               "Ice stopped the wheel.", "The bakers moved to town.", "Sources",
                                               "See notes/winter.md:1-4."}));

    // The search ran on the session, with the page's limits, and the session is gone after.
    ASSERT_EQ(engine->toolResults().size(), 1u);
    EXPECT_FALSE(engine->toolResults()[0].isError);
    EXPECT_NE(engine->toolResults()[0].text.find("Valley mills"), std::string::npos);
    EXPECT_EQ(tools->callLimit, 40);
    EXPECT_EQ(tools->passageLimit, 200);
    EXPECT_EQ(tools->searches(), 1);
    EXPECT_FALSE(served(engine->requests().at(0).tools->url));
}

// The stream's failures come back unchanged; updates already made stand, and the session's
// registration is gone.
TEST_F(PageWriterTest, AFailingStreamLeavesNoRegistration) {
    engine->plays(FakeStreamingEngine::fixture("failing.jsonl"));
    EXPECT_STREQ(test::caught<ModelError>([&] { write(session()); }).what(),
                 ModelError::cli("claude stopped: the model is overloaded").what());
    EXPECT_EQ(shownUpdates().back(), "Valley mills b2 / starting1 thinking [Looked through the library] writing");
    EXPECT_FALSE(served(engine->requests().at(0).tools->url));

    // A question holding a credential is never sent; nothing is left registered either.
    const auto tools = session();
    EXPECT_EQ(test::caught<SecretHeld>([&] { write(tools, "Is aws_access_key_id = AKIAIOSFODNN7EXAMPLE why?"); }),
              SecretHeld({"AWS key"}));
    EXPECT_EQ(engine->requests().size(), 1u);
}

// Events delivered from two threads: the second thread's update may reach the caller before the
// first's. Numbers given under the writer's lock let the caller keep the newest: what it shows
// never goes back, and it ends on the page a single thread would have shown last.
TEST_F(PageWriterTest, UpdatesFromTwoThreadsNeverGoBack) {
    engine->plays(FakeStreamingEngine::fixture("mills.jsonl"));
    write(session());
    const std::vector<PageWriter::Update> alone = updates;
    updates.clear();

    auto ticks = std::make_shared<std::atomic<int>>(0);
    writer.clock = [ticks] { return december + 5.0 * ++*ticks; };
    engine->plays(FakeStreamingEngine::fixture("mills.jsonl")).threads(2);
    PageWriter::Newest newest;
    std::vector<std::uint64_t> arrived, admitted;
    std::optional<PageWriter::Update> onScreen;
    std::condition_variable secondArrived;
    writer.write("Why did the mill close?", "Mills", {}, {}, session(), december, [&](const PageWriter::Update& update) {
        engine->passOn();
        std::unique_lock lock(mutex);
        // The first update waits for the second to overtake it.
        if (update.sequence == 1) secondArrived.wait_for(lock, std::chrono::seconds(5), [&] { return arrived.size() == 1; });
        arrived.push_back(update.sequence);
        updates.push_back(update);
        if (arrived.size() == 1) secondArrived.notify_all();
        if (newest.admits(update)) {
            admitted.push_back(update.sequence);
            onScreen = update;
        }
    });
    EXPECT_EQ(arrived.at(0), 2u);  // the older update did arrive last
    EXPECT_TRUE(std::is_sorted(admitted.begin(), admitted.end()));
    EXPECT_EQ(std::adjacent_find(admitted.begin(), admitted.end()), admitted.end());
    ASSERT_TRUE(onScreen);
    EXPECT_EQ(*onScreen, alone.back());
    EXPECT_EQ(onScreen->sequence, alone.back().sequence);

    // Every update of the two threads is the one a single thread made under that number.
    ASSERT_EQ(updates.size(), alone.size());
    for (const PageWriter::Update& update : updates) EXPECT_EQ(update, alone.at(update.sequence - 1)) << update.sequence;
}

}  // namespace
}  // namespace nivlet::page_writer_test
