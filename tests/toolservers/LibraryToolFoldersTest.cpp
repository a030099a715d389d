#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "toolservers/LibraryToolSession.h"
#include "library/LibraryStore.h"
#include "support/TempFolder.h"

namespace nivlet::library_tool_folders_test {
namespace {

using Outcome = LibraryToolSession::Outcome;

struct LibraryToolFoldersTest : ::testing::Test {
    test::TempFolder temp;
    LibraryStore store{temp.path() / "library.sqlite"};
    std::filesystem::path linked = std::filesystem::canonical(temp.path()) / "notes";

    LibraryToolFoldersTest() {
        std::filesystem::create_directory(linked);
        std::ofstream lines(linked / "log.txt");
        for (int i = 1; i <= 100; ++i) lines << "line " << i << (i == 50 ? " the tide gauge" : "") << "\n";
    }
    std::unique_ptr<LibraryToolSession> session(LibraryToolSession::Scope scope = LibraryToolSession::Scope::library()) {
        return std::make_unique<LibraryToolSession>(store, std::move(scope), false,
                                                    std::vector<FolderSource>{{linked.string(), 0}});
    }
};

TEST_F(LibraryToolFoldersTest, FileLinesEnterTheLedgerUnderNegativeIdsAndCountEachShowing) {
    const UUID reading = UUID::random();
    auto tools = session(LibraryToolSession::Scope::document(reading));
    const json first{{"path", "log.txt"}, {"from", 1}, {"to", 40}};
    const Outcome read = tools->call("read_file", first);
    EXPECT_FALSE(read.isError);
    EXPECT_TRUE(read.text.starts_with("[p1] log.txt, lines 1 to 40\nline 1\nline 2\n")) << read.text;
    EXPECT_EQ(tools->call("read_file", first).text, read.text);
    EXPECT_EQ(tools->filesRead(), 2);
    EXPECT_TRUE(tools->call("read_file", json{{"path", "log.txt"}, {"from", 41}, {"to", 80}}).text.starts_with("[p2] "));

    const std::vector<PassageHit> ledger = tools->passages();
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_EQ(ledger[0].id, -1);
    EXPECT_EQ(ledger[1].id, -2);
    EXPECT_EQ(ledger[0].documentID, reading);
    EXPECT_EQ(ledger[1].file, (FolderLines(linked.string(), "log.txt", 41, 80)));
    EXPECT_EQ(tools->call("read", json{{"passage", "p1"}}),
              (Outcome{"p1 is a file's lines: read more of it with read_file.", true}));

    auto library = session();
    const Outcome found = library->call("search_files", json{{"query", "gauge"}});
    EXPECT_TRUE(found.text.starts_with("[p1] log.txt, lines 46 to 54\n")) << found.text;
    EXPECT_EQ(library->passages()[0].documentID, UUID());
    EXPECT_EQ(library->call("search_files", json{{"query", "zebra"}}),
              (Outcome{"Nothing in the linked folders for \"zebra\".", false}));
    EXPECT_EQ(library->call("search_files", json::object()), (Outcome{"Give words to search for.", true}));
    EXPECT_EQ(library->call("read_file", json{{"path", "gone.txt"}}),
              (Outcome{"No file gone.txt in the linked folders. Use list_files or search_files for its name.", true}));
}

TEST_F(LibraryToolFoldersTest, FileIdsNumberOnBelowThePromptsStandAlonePassages) {
    // A page's cited lines reach the prompt as stand-alone passages -1 and -2: a file the model
    // reads afterwards must not take either id.
    PassageHit cited;
    cited.id = -1;
    cited.text = "high water";
    PassageHit other = cited;
    other.id = -2;
    auto tools = session();
    tools->seed({cited, other});
    ASSERT_FALSE(tools->call("read_file", json{{"path", "log.txt"}, {"from", 1}, {"to", 5}}).isError);
    const std::vector<PassageHit> ledger = tools->passages();
    ASSERT_EQ(ledger.size(), 3u);
    EXPECT_EQ(ledger[2].id, -3);
    EXPECT_TRUE(ledger[2].file);
}

TEST_F(LibraryToolFoldersTest, ListsSixtyNamesAndWithholdsNamesThatHoldCredentials) {
    for (int i = 1; i <= 59; ++i) std::ofstream(linked / ("n" + std::to_string(100 + i) + ".md")) << "x\n";
    std::ofstream(linked / "ASIAIOSFODNN7EXAMPLE.md") << "x\n";
    auto tools = session();
    const std::string listed = tools->call("list_files", json::object()).text;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 60);
    EXPECT_TRUE(listed.ends_with("\n1 more: narrow with query.")) << listed;
    EXPECT_EQ(tools->call("list_files", json{{"query", "ASIA"}}).text,
              "[withheld: looks like it holds a credential]");
    EXPECT_EQ(tools->call("list_files", json{{"query", "nothing-matches"}}).text, "No files.");
}

TEST_F(LibraryToolFoldersTest, ASessionWithoutFoldersRefusesTheFolderTools) {
    LibraryToolSession tools(store, LibraryToolSession::Scope::library(), false, {});
    EXPECT_FALSE(tools.hasFolders());
    for (const char* name : {"read_file", "search_files", "list_files"})
        EXPECT_EQ(tools.call(name, json{{"path", "log.txt"}, {"query", "x"}}),
                  (Outcome{"No folder is linked to this project.", true}));
}

}  // namespace
}  // namespace nivlet::library_tool_folders_test
