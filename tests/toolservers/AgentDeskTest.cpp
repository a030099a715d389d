// The app's answers on the agent socket, in process over a real library file: the reply
// envelope (ids, unknown tools, refusals as error results) and publish_page's filing.
#include "toolservers/AgentDesk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "agent/AgentWire.h"
#include "agent/MCPMessage.h"
#include "library/LibraryStore.h"
#include "toolservers/LibraryRoads.h"
#include "toolservers/PagePublisher.h"
#include "reading/ReadingPlan.h"
#include "support/Caught.h"
#include "support/Highlights.h"
#include "support/TempFolder.h"

namespace nivlet::agent_desk_test {
namespace {

constexpr Date now = 800'000'000;

class AgentDeskTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};
    AgentDesk desk{store, {(folder.path() / "home").string(), [] { return now; }}};

    json reply(const json& id, const std::string& tool, const json& arguments,
               std::optional<std::string> cwd = std::nullopt) {
        const json message{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", arguments}}}};
        return json::parse(desk.reply(AgentCall{std::move(cwd), "claude-code", MCPMessage::encode(message)}));
    }
    // The text of a tool result, checked to be an answer (or, with `refused`, an error result).
    std::string text(const json& reply, bool refused = false) {
        EXPECT_EQ(reply.at("result").at("isError"), refused) << reply.dump();
        return reply.at("result").at("content").at(0).at("text").get<std::string>();
    }
    std::vector<std::string> projectNames() {
        std::vector<std::string> names;
        for (const Project& project : store.projects()) names.push_back(project.name);
        return names;
    }
};

TEST_F(AgentDeskTest, EchoesOnlyStringNumberAndNullIds) {
    EXPECT_EQ(reply("call-7", "list_projects", json::object()).at("id"), "call-7");
    EXPECT_EQ(reply(7, "list_projects", json::object()).at("id"), 7);
    for (const json& id : {json::array({1}), json{{"a", 1}}, json(true)}) {
        const json answer = reply(id, "list_projects", json::object());
        EXPECT_EQ(answer.at("error").at("code"), -32600) << id.dump();
        EXPECT_TRUE(answer.at("id").is_null()) << id.dump();
    }
    const json notACall = json::parse(desk.reply(AgentCall{std::nullopt, std::nullopt, R"({"method":"ping","id":1})"}));
    EXPECT_EQ(notACall.at("error").at("code"), -32600);
    // A number comes back as it was written, as the app reads a forwarded line.
    for (const std::string id : {"-12345678901234567890123", "2.50", "-0"}) {
        const std::string message = R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":"list_projects"}})";
        const std::optional<AgentCall> call = AgentCall::received(AgentCall{std::nullopt, "claude-code", message}.lineWithObjectMessage());
        ASSERT_TRUE(call);
        EXPECT_TRUE(desk.reply(*call).starts_with(R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":)")) << id;
    }
}

TEST_F(AgentDeskTest, UnknownToolsAndRefusalsAreErrors) {
    EXPECT_EQ(reply(1, "delete_everything", json::object()).at("error").at("code"), -32602);
    EXPECT_EQ(text(reply(2, "create_project", {{"name", "  "}}), true), "Give a name.");
    EXPECT_EQ(text(reply(3, "get_document", {{"document", "b4"}}), true),
              "No document with id b4. Call list_projects for the ids.");
    EXPECT_EQ(text(reply(4, "publish_page", json::object()), true),
              "Give markdown, or path for a Markdown file in the working folder.");
}

TEST_F(AgentDeskTest, PublishedPagesAreFiledAndReadBack) {
    EXPECT_EQ(text(reply(1, "create_project", {{"name", "Tides"}})), "Made project Tides.");
    const std::string published =
        text(reply(2, "publish_page", {{"project", "tides"}, {"folder", "Notes / Moon"},
                                       {"markdown", "# Pull\n\nThe moon pulls the sea."}}));
    ASSERT_EQ(published.rfind("Published \"Pull\" in Tides / Notes / Moon. The reader's reference to it is Nivlet document ", 0),
              0u)
        << published;
    const std::string id = published.substr(published.size() - 37, 36);
    const json reading = json::parse(text(reply(3, "get_document", {{"document", id}})));
    EXPECT_EQ(reading.at("markdown"), "[b1]\n# Pull\n\n[b2]\nThe moon pulls the sea.");
    EXPECT_EQ(reading.at("document").at("type"), "page");
    EXPECT_EQ(projectNames(), std::vector<std::string>{"Tides"});
}

TEST_F(AgentDeskTest, PagesWithoutAProjectLandInOneProject) {
    for (int page = 0; page < 2; ++page) {
        const std::string published = text(reply(page, "publish_page", {{"markdown", "Loose thought " + std::to_string(page)}}));
        EXPECT_EQ(published.rfind("Published \"Loose thought " + std::to_string(page) + "\" in Agent pages / Untitled.", 0), 0u)
            << published;
    }
    EXPECT_EQ(projectNames(), std::vector<std::string>{"Agent pages"});
    EXPECT_EQ(store.projects().at(0).folders.size(), 1u);
}

// A write that fails after the page's document was written (a full disk) keeps nothing of the
// page, so the agent's retry files it once.
TEST_F(AgentDeskTest, APublishThatFailsPartWayKeepsNothingAndItsRetryMakesOnePage) {
    struct Case {
        std::string name;
        std::string failingWrite;  // the trigger's event and condition
    };
    const std::vector<Case> cases{
        {"marking it a page", "UPDATE OF page ON project_documents WHEN NEW.page = 1"},
        {"filing it in its folder", "UPDATE OF folder_id ON project_documents WHEN NEW.folder_id IS NOT NULL"},
    };
    const json page{{"project", "Tides"}, {"folder", "Notes"}, {"markdown", "# Pull\n\nThe moon pulls the sea."}};
    for (const Case& c : cases) {
        const test::TempFolder own;
        LibraryStore library{own.path() / "library.sqlite", [] { return now; }};
        AgentDesk publisher{library, {(own.path() / "home").string(), [] { return now; }}};
        const auto publish = [&] {
            const json message{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                               {"params", {{"name", "publish_page"}, {"arguments", page}}}};
            return json::parse(publisher.reply(AgentCall{std::nullopt, "claude-code", MCPMessage::encode(message)}));
        };
        library.withDatabase([&](LibraryDatabase& database) {
            database.connection().execute("CREATE TEMP TRIGGER fullDisk BEFORE " + c.failingWrite +
                                          " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        });
        EXPECT_TRUE(publish().at("result").at("isError").get<bool>()) << c.name;
        EXPECT_TRUE(library.summaries().empty()) << c.name;

        library.withDatabase([](LibraryDatabase& database) { database.connection().execute("DROP TRIGGER fullDisk"); });
        EXPECT_FALSE(publish().at("result").at("isError").get<bool>()) << c.name;
        const std::vector<LibrarySummary> kept = library.summaries();
        ASSERT_EQ(kept.size(), 1u) << c.name;
        const std::vector<Project> projects = library.projects();
        ASSERT_EQ(projects.size(), 1u) << c.name;
        ASSERT_EQ(projects[0].pages.size(), 1u) << c.name;
        EXPECT_EQ(projects[0].pages[0].documentID, kept[0].id) << c.name;
        ASSERT_EQ(projects[0].folders.size(), 1u) << c.name;
        EXPECT_EQ(projects[0].folders[0].name, "Notes") << c.name;
        EXPECT_EQ(projects[0].pages[0].folderID, projects[0].folders[0].id) << c.name;
    }
}

// The reader deletes the project while publish_page files a page in it: the call fails with
// the project's refusal, the library keeps nothing of the page, and the agent's retry (the name
// now matching no project) files it once, in a project made for it.
TEST_F(AgentDeskTest, APublishWhoseProjectIsDeletedMeanwhileKeepsNothing) {
    // The library's roads, with the project deleted just after the publisher made its folder.
    struct DeletingRoads : AgentRoads {
        LibraryStore& store;
        LibraryRoads roads;
        std::optional<UUID> doomed;
        explicit DeletingRoads(LibraryStore& library) : store(library), roads(library, [] { return now; }) {}
        std::vector<Project> projects() override { return roads.projects(); }
        std::vector<LibrarySummary> documents() override { return roads.documents(); }
        Project makeProject(const std::string& name) override { return roads.makeProject(name); }
        ProjectFolder makeFolder(const std::string& name, const UUID& project, const std::optional<UUID>& parent) override {
            const ProjectFolder made = roads.makeFolder(name, project, parent);
            if (doomed == project) store.deleteProject(*std::exchange(doomed, std::nullopt), std::nullopt);
            return made;
        }
        void renameFolder(const UUID& folder, const std::string& name) override { roads.renameFolder(folder, name); }
        void moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder) override {
            roads.moveDocument(document, project, folder);
        }
        std::vector<MarginThread> threads(const LibrarySummary& document) override { return roads.threads(document); }
        std::optional<Document> document(const LibrarySummary& document) override { return roads.document(document); }
        std::vector<Highlight> highlights(const LibrarySummary& document) override { return roads.highlights(document); }
        std::int64_t propose(const std::vector<BlockProposal>& proposals, const std::string& asked,
                             const Document& document) override {
            return roads.propose(proposals, asked, document);
        }
    };
    store.save(LibraryEntry(Document(UUID::random(), "Kept", Source(Source::Kind::web), now,
                                     {Block("b1", Block::Kind::paragraph(), {nivlet::Run("Other words.")})}),
                            0, std::nullopt, std::nullopt));
    DeletingRoads roads(store);
    roads.doomed = store.createProject("Tides", 0, now).id;
    const json page{{"project", "Tides"}, {"folder", "Notes"}, {"markdown", "# Pull\n\nThe moon pulls the sea."}};
    const auto publish = [&] {
        return PagePublisher::publish({page, std::nullopt, "claude-code"}, roads, store,
                                      (folder.path() / "home").string(), now);
    };
    EXPECT_STREQ(test::caught<ProjectError>(publish).what(), "That project is gone");
    EXPECT_EQ(store.summaries().size(), 1u);
    for (const Project& project : store.projects()) EXPECT_TRUE(project.pages.empty()) << project.name;

    const std::string published = publish();
    EXPECT_TRUE(published.starts_with("Published \"Pull\" in Tides / Notes.")) << published;
    std::size_t pages = 0;
    for (const Project& project : store.projects()) pages += project.pages.size();
    EXPECT_EQ(pages, 1u);
    EXPECT_EQ(store.summaries().size(), 2u);
}

// Pages of one document are read from what an earlier page loaded, so a document saved
// between two pages must be read afresh: its text, its title and its type each show at once.
TEST_F(AgentDeskTest, PagesShowADocumentSavedSinceTheLastPage) {
    const auto paragraphs = [](const std::string& word) {
        std::vector<Block> blocks;
        for (int b = 1; b <= 3; ++b)
            blocks.emplace_back("b" + std::to_string(b), Block::Kind::paragraph(),
                                std::vector<nivlet::Run>{nivlet::Run(word + " " + std::to_string(b))});
        return blocks;
    };
    Document document(UUID::random(), "Tides", Source(Source::Kind::web), now, paragraphs("Moon"));
    const auto page = [&](int from) {
        return json::parse(text(reply(1, "get_document", {{"document", document.id.string()}, {"from", from}})));
    };
    store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    EXPECT_EQ(page(0).at("markdown"), "[b1]\nMoon 1\n\n[b2]\nMoon 2\n\n[b3]\nMoon 3");
    EXPECT_EQ(page(2).at("markdown"), "[b3]\nMoon 3");

    struct Change {
        const char* name;
        std::function<void(Document&)> change;
        std::string markdown, title, type;
    };
    const std::vector<Change> table = {
        {"blocks", [&](Document& d) { d.blocks = paragraphs("Sea"); }, "[b2]\nSea 2\n\n[b3]\nSea 3", "Tides", "article"},
        {"title", [](Document& d) { d.title = "Ebb"; }, "[b2]\nSea 2\n\n[b3]\nSea 3", "Ebb", "article"},
        {"type", [](Document& d) { d.source = Source(Source::Kind::research); }, "[b2]\nSea 2\n\n[b3]\nSea 3", "Ebb",
         "page"},
        {"one block", [](Document& d) { d.blocks[1].runs = {nivlet::Run("Salt")}; }, "[b2]\nSalt\n\n[b3]\nSea 3", "Ebb",
         "page"},
    };
    for (const Change& row : table) {
        row.change(document);
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        const json reading = page(1);
        EXPECT_EQ(reading.at("markdown"), row.markdown) << row.name;
        EXPECT_EQ(reading.at("document").at("title"), row.title) << row.name;
        EXPECT_EQ(reading.at("document").at("type"), row.type) << row.name;
    }
}

// A paragraph of 9.5 MB is cut to fit the socket's line; a highlight of one sentence of it, as
// long, goes into every page beside it and is cut to fit as well, so every page still answers.
TEST_F(AgentDeskTest, ALongHighlightOnACutBlockLeavesEveryPageReadable) {
    std::string sentence = "One sentence that goes on";
    while (sentence.size() < 9'500'000) sentence += " and on";
    sentence += ".";
    const Document document(UUID::random(), "Long", Source(Source::Kind::web), now,
                            {Block("b1", Block::Kind::paragraph(), {nivlet::Run(sentence)}),
                             Block("b2", Block::Kind::paragraph(), {nivlet::Run("After.")})});
    store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    const ReadingPlan plan(document);
    ASSERT_TRUE(store.addHighlight(test::selection(document.id, document.title, sentence, plan.wordRangeOfBlock("b1"), now))
                    .isAdded());
    for (const int from : {0, 1}) {
        const std::string line =
            desk.reply(AgentCall{std::nullopt, "claude-code",
                                 MCPMessage::encode({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
                                                     {"params", {{"name", "get_document"},
                                                                 {"arguments", {{"document", document.id.string()},
                                                                                {"from", from}}}}}})});
        EXPECT_LE(line.size(), AgentWire::maxLine) << "from " << from;
        const json page = json::parse(text(json::parse(line)));
        EXPECT_EQ(page.at("blocks").at("from"), from);
        ASSERT_EQ(page.at("highlights").size(), 1u) << "from " << from;
        EXPECT_NE(page.at("highlights")[0].at("words").get<std::string>().find("[cut to fit: shows "), std::string::npos);
    }
}

// A document imported with a title of 9.5 MB: every tool that lists it answers within the
// socket's line, the title cut to fit and saying how much of it is shown.
TEST_F(AgentDeskTest, AHugeTitleLeavesEveryListingReadable) {
    std::string title = "A title that goes on";
    while (title.size() < 9'500'000) title += " and on";
    const Document document(UUID::random(), title, Source(Source::Kind::web), now,
                            {Block("b1", Block::Kind::paragraph(), {nivlet::Run("Words.")})});
    store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    text(reply(1, "create_project", {{"name", "Work"}}));
    text(reply(2, "move_document", {{"document", document.id.string()}, {"project", "Work"}}));
    const auto answer = [&](const std::string& tool, const json& arguments) {
        const std::string line = desk.reply(AgentCall{
            std::nullopt, "claude-code",
            MCPMessage::encode({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "tools/call"},
                                {"params", {{"name", tool}, {"arguments", arguments}}}})});
        EXPECT_LE(line.size(), AgentWire::maxLine) << tool << " " << arguments.dump();
        return json::parse(text(json::parse(line)));
    };
    const auto expectCut = [&](const json& shown, const std::string& where) {
        const std::string cut = shown.get<std::string>();
        const std::size_t note = cut.rfind("\n\n[cut to fit: shows ");
        ASSERT_NE(note, std::string::npos) << where;
        EXPECT_TRUE(title.starts_with(cut.substr(0, note))) << where;
        EXPECT_EQ(cut.substr(note), "\n\n[cut to fit: shows " + std::to_string(note) + " of its " +
                                        std::to_string(title.size()) + " characters]")
            << where;
    };
    const std::string id = document.id.string();
    // The document's title in a listing, wherever its project is listed.
    const auto listedTitle = [&](const json& listing) {
        for (const json& project : listing.at("projects"))
            if (project.at("name") == "Work") return project.at("documents").at(0).at("title");
        ADD_FAILURE() << "no project Work";
        return json("");
    };
    expectCut(listedTitle(answer("list_projects", json::object())), "list_projects");
    expectCut(listedTitle(answer("list_projects", {{"project", "Work"}})), "list_projects of one project");
    expectCut(answer("get_notes", {{"document", id}}).at("document").at("title"), "get_notes");
    expectCut(answer("get_document", {{"document", id}}).at("document").at("title"), "get_document");
}

TEST_F(AgentDeskTest, ATooDeepPlaceMakesNoProject) {
    EXPECT_EQ(text(reply(1, "publish_page", {{"project", "Fresh"}, {"folder", "a/b/c/d"}, {"markdown", "Words."}}), true),
              "Folders nest at most 3 levels.");
    EXPECT_TRUE(store.projects().empty());
    EXPECT_TRUE(store.summaries().empty());
}

}  // namespace
}  // namespace nivlet::agent_desk_test
