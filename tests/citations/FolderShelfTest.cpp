#include "citations/FolderShelf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Caught.h"
#include "support/TempFolder.h"

namespace nivlet::folder_shelf_test {
namespace {

namespace fs = std::filesystem;
using test::caught;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string numbered(int count, int special = 0, const std::string& word = "") {
    std::string text;
    for (int k = 1; k <= count; ++k) text += (k == special ? word : "line " + std::to_string(k)) + "\n";
    return text;
}

std::vector<std::string> names(const std::vector<FolderShelf::Passage>& passages) {
    std::vector<std::string> list;
    for (const auto& passage : passages) list.push_back(passage.name);
    return list;
}

class FolderShelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        write(research / "notes/plan.md", "Plan A: release-2.1\nship the release\nthen rest\n");
        write(research / "notes/long.md", numbered(100, 10, "the release plan"));
        write(research / "plan/empty.txt", "");
        write(research / "src/app.py", "def release():\n    pass\n");
        write(research / "latin1.txt", "caf\xE9 release\r\n");
        write(research / "binary.dat", std::string("release\0\0\0", 10));
        write(research / "match.pdf", "release plan");
        write(research / ".env", "release=1\n");
    }

    test::TempFolder folder;
    const fs::path research = fs::canonical(folder.path()) / "Research";
};

TEST_F(FolderShelfTest, ListsNamesThatHoldEveryWord) {
    FolderShelf shelf({research.string()});
    const auto all = shelf.list(std::nullopt, 100);
    EXPECT_EQ(all.names, (std::vector<std::string>{"binary.dat", "latin1.txt", "match.pdf", "notes/long.md",
                                                   "notes/plan.md", "plan/empty.txt", "src/app.py"}));
    EXPECT_EQ(all.more, 0);
    EXPECT_EQ(shelf.list("md plan", 10).names, std::vector<std::string>{"notes/plan.md"});
    const auto cut = shelf.list("", 2);
    EXPECT_EQ(cut.names.size(), 2u);
    EXPECT_EQ(cut.more, 5);
    EXPECT_EQ(FolderShelf::words("Plan A: release-2.1, RELEASE-2.1"), (std::vector<std::string>{"plan", "release-2.1"}));
}

TEST_F(FolderShelfTest, SearchReturnsTheWindowAroundEachFilesBestLine) {
    FolderShelf shelf({research.string()});
    const auto found = shelf.search("release plan", 10);
    // notes/long.md: both words on line 10; notes/plan.md: both on line 1 and in the path;
    // plan/empty.txt: only in its path; latin1 and app.py: one word each. Never the PDF,
    // the binary file or the denied one.
    EXPECT_EQ(names(found), (std::vector<std::string>{"notes/plan.md", "notes/long.md", "latin1.txt", "src/app.py"}));
    EXPECT_EQ(found[1].lines, FolderLines(research.string(), "notes/long.md", 6, 14));
    EXPECT_EQ(found[0].lines.from, 1);
    EXPECT_EQ(found[0].lines.to, 3);
    EXPECT_EQ(found[0].text, "Plan A: release-2.1\nship the release\nthen rest");
    EXPECT_EQ(found[2].text, "café release");  // Latin-1 text is text, as cited lines read it

    // A file whose path holds every word yields its first lines, scored by the path alone.
    const auto byPath = shelf.search("plan empty", 10);
    ASSERT_EQ(names(byPath), (std::vector<std::string>{"notes/plan.md", "notes/long.md", "plan/empty.txt"}));
    EXPECT_EQ(byPath[2].text, "");
    EXPECT_TRUE(shelf.search("a b - .", 10).empty());
    EXPECT_EQ(shelf.search("release", 2).size(), 2u);
}

TEST_F(FolderShelfTest, ReadsNumberedLines) {
    write(research / "three.txt", "one\ntwo\nthree\n");
    write(research / "many.txt", numbered(300));
    FolderShelf shelf({research.string()});
    const auto whole = shelf.read(" three.txt\n", std::nullopt, std::nullopt);
    EXPECT_EQ(whole.lines, FolderLines(research.string(), "three.txt", 1, 3));
    EXPECT_EQ(whole.text, "one\ntwo\nthree");
    EXPECT_EQ(shelf.read("many.txt", std::nullopt, std::nullopt).lines.to, 120);
    const auto last = shelf.read("many.txt", 500, std::nullopt);
    EXPECT_EQ(last.lines.from, 300);
    EXPECT_EQ(last.text, "line 300");
    EXPECT_EQ(shelf.read("many.txt", 20, 5).text, "line 20");
    EXPECT_EQ(shelf.read("plan/empty.txt", std::nullopt, std::nullopt).text, "");
    EXPECT_STREQ(caught<FolderShelf::Failure>([&] { shelf.read("nope.md", 1, 2); }).what(),
                 "No file nope.md in the linked folders. Use list_files or search_files for its name.");
    EXPECT_STREQ(caught<FolderShelf::Failure>([&] { shelf.read("binary.dat", 1, 2); }).what(), "binary.dat is not text.");
    EXPECT_STREQ(caught<FolderShelf::Failure>([&] { shelf.read(".env", 1, 2); }).what(),
                 "No file .env in the linked folders. Use list_files or search_files for its name.");
}

// Lines are counted the same way a citation counts them later: a form feed, a lone carriage
// return and a line separator each end a line.
TEST_F(FolderShelfTest, EveryLineEndCounts) {
    write(research / "ends.c", "one\ftwo\rthree\u2028four\r\nfive");
    FolderShelf shelf({research.string()});
    EXPECT_EQ(shelf.read("ends.c", 4, 4).text, "four");
    const auto found = shelf.search("five", 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].lines.from, 1);
    EXPECT_EQ(found[0].lines.to, 5);
}

TEST_F(FolderShelfTest, FoldersWithTheSameNameGetDistinctDisplayNames) {
    const fs::path a = research / "a/src", b = research / "b/src";
    write(a / "x.txt", "from a\n");
    write(b / "x.txt", "from b\n");
    FolderShelf shelf({a.string(), b.string()});
    EXPECT_EQ(shelf.list(std::nullopt, 10).names, (std::vector<std::string>{"a/src/x.txt", "b/src/x.txt"}));
    EXPECT_EQ(shelf.read("b/src/x.txt", std::nullopt, std::nullopt).text, "from b");
    EXPECT_EQ(shelf.read("x.txt", std::nullopt, std::nullopt).text, "from a");
    EXPECT_EQ(FolderShelf::labels({"/r/Research", "/x/notes"}), (std::vector<std::string>{"Research", "notes"}));
    EXPECT_EQ(FolderShelf::labels({"/a/src", "/b/src", "/a/src"}),
              (std::vector<std::string>{"a/src", "b/src", "a/src (2)"}));
    EXPECT_EQ(FolderShelf::labels({"/w/a/src", "/v/a/src"}), (std::vector<std::string>{"w/a/src", "v/a/src"}));
}

// The walk saw plain files; what stands at those paths when they are read is checked again.
TEST_F(FolderShelfTest, ALinkSwappedInAfterTheWalkIsNotRead) {
    const fs::path outside = fs::canonical(folder.path()) / "outside";
    write(outside / "id.txt", "release plan: the secret\n");
    write(outside / "plan.md", "release plan: the secret\n");
    FolderShelf shelf({research.string()});
    ASSERT_EQ(shelf.list("app", 10).names, std::vector<std::string>{"src/app.py"});

    fs::remove(research / "src/app.py");
    fs::create_symlink(outside / "id.txt", research / "src/app.py");
    fs::rename(research / "notes", research / "notes-old");
    fs::create_directory_symlink(outside, research / "notes");

    EXPECT_STREQ(caught<FolderShelf::Failure>([&] { shelf.read("src/app.py", 1, 2); }).what(), "src/app.py is not text.");
    EXPECT_THROW(shelf.read("notes/plan.md", 1, 2), FolderShelf::Failure);
    for (const auto& passage : shelf.search("secret release", 10)) EXPECT_EQ(passage.text.find("secret"), std::string::npos);
}

TEST_F(FolderShelfTest, AFolderInsideAKeyStoreShowsNothing) {
    write(folder.path() / ".ssh/notes/config.txt", "Host example\n");
    FolderShelf shelf({(fs::canonical(folder.path()) / ".ssh/notes").string()});
    EXPECT_TRUE(shelf.list(std::nullopt, 10).names.empty());
    EXPECT_FALSE(shelf.isEmpty());
    EXPECT_TRUE(FolderShelf({}).isEmpty());
}

TEST_F(FolderShelfTest, SearchStopsAfter48MiB) {
    const fs::path big = research / "big";
    for (int k = 0; k < 24; ++k) {
        const fs::path file = big / ("a" + std::to_string(100 + k) + ".txt");
        write(file, "");
        fs::resize_file(file, k < 23 ? 2 << 20 : (2 << 20) - 8);
    }
    write(big / "b.txt", "release\n");
    write(big / "c.txt", "release\n");
    FolderShelf shelf({big.string()});
    // Eight bytes short of 48 MiB before b.txt, which is read; 48 MiB reached before c.txt.
    EXPECT_EQ(names(shelf.search("release", 10)), std::vector<std::string>{"b.txt"});
}

}  // namespace
}  // namespace nivlet::folder_shelf_test
