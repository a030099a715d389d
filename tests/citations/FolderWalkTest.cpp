#include "citations/FolderWalk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Error.h"
#include "support/TempFolder.h"
#include "system/Subprocess.h"

namespace nivlet::folder_walk_test {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text = "text\n") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// A file of `size` bytes that takes no room on disk.
void sized(const fs::path& file, std::uintmax_t size) {
    write(file, "");
    fs::resize_file(file, size);
}

std::vector<std::string> paths(const FolderWalk& walk) {
    std::vector<std::string> list;
    for (const auto& file : walk.files) list.push_back(file.path);
    return list;
}

// A repository as a reader keeps one: version control, keys, an environment file, build
// output, ignore files at two depths, links out of the folder, large files.
class FakeRepository : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path& r = root();
        write(r / ".git/config");
        write(r / ".GIT/HEAD");
        write(r / ".gitignore", "*.log\n!keep.log\nbuild/\n/out\n");
        write(r / ".env", "TOKEN=1\n");
        write(r / ".DS_Store");
        write(r / "B.txt");
        write(r / "a.txt");
        write(r / "c.txt");
        write(r / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
        write(r / "config/.env.local");
        write(r / "config/settings.toml");
        write(r / ".SSH/known_hosts");
        write(r / ".config/gh/hosts.yml");
        write(r / "Node_Modules/left-pad/index.js");
        write(r / "build/app.o");
        write(r / "out/result.txt");
        write(r / "app.log");
        write(r / "keep.log");
        write(r / "notes.md");
        write(r / "src/.gitignore", "*.md\n");
        write(r / "src/build");  // a file: "build/" names folders only
        write(r / "src/main.c");
        write(r / "src/notes.md");
        write(r / "src/out/f.txt");  // "/out" names only the top-level one
        write(r / "src/sub/readme.md");
        write(r / "zz/doc.md");  // src's rules ended with src
        sized(r / "big.txt", 3 << 20);
        sized(r / "doc.PDF", 3 << 20);
        sized(r / "exact.txt", 2'097'152);
        fs::create_directory_symlink("/etc", r / "link-out");
        fs::create_symlink(r / "a.txt", r / "link-file");
        ASSERT_EQ(::mkfifo((r / "fifo").c_str(), 0600), 0);
    }

    const fs::path& root() const { return repo; }

    test::TempFolder folder;
    const fs::path repo = folder.path() / "repo";
};

TEST_F(FakeRepository, TakesWhatAReaderMeantToShareInCodePointOrder) {
    const FolderWalk walk = FolderWalk::of(root().string(), 5000);
    EXPECT_EQ(paths(walk), (std::vector<std::string>{".gitignore", "B.txt", "a.txt", "c.txt", "config/settings.toml",
                                                     "doc.PDF", "exact.txt", "keep.log", "notes.md", "src/.gitignore",
                                                     "src/build", "src/main.c", "src/out/f.txt", "zz/doc.md"}));
    EXPECT_EQ(walk.denied, (std::vector<std::string>{".SSH", ".config/gh", ".env", "config/.env.local", "id_rsa"}));
    // .DS_Store, Node_Modules, build/, /out, app.log, src/notes.md, src/sub/readme.md
    EXPECT_EQ(walk.ignored, 7);
    EXPECT_EQ(walk.links, 2);
    EXPECT_EQ(walk.large, 1);
    EXPECT_EQ(walk.packages, 0);
    EXPECT_EQ(walk.unreadable, 0);
    EXPECT_FALSE(walk.stopped);
    EXPECT_EQ(walk.files[5].size, 3 << 20);
}

TEST_F(FakeRepository, StopsOnlyWhenOneMoreFileWouldPassTheLimit) {
    const fs::path three = folder.path() / "three";
    for (const char* name : {"a", "b", "c"}) write(three / name);
    const FolderWalk two = FolderWalk::of(three.string(), 2);
    EXPECT_EQ(paths(two), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(two.stopped);
    const FolderWalk all = FolderWalk::of(three.string(), 3);
    EXPECT_EQ(all.files.size(), 3u);
    EXPECT_FALSE(all.stopped);
}

TEST_F(FakeRepository, OversizedIgnoreFilesAreNotRead) {
    std::string rules = "*.txt\n";
    rules.resize(FolderWalk::largestIgnoreFile + 1, '#');
    write(root() / "zz/.gitignore", rules);
    write(root() / "zz/kept.txt");
    const FolderWalk walk = FolderWalk::of((root() / "zz").string(), 5000);
    EXPECT_EQ(paths(walk), (std::vector<std::string>{".gitignore", "doc.md", "kept.txt"}));
}

TEST_F(FakeRepository, FailsOnlyForTheWalkedFolderOrACancellation) {
    EXPECT_THROW(FolderWalk::of((folder.path() / "missing").string(), 5000), std::system_error);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(FolderWalk::of(root().string(), 5000, stop.get_token()), Cancelled);
}

// git, run in a folder with no configuration of the machine or the user.
Subprocess::Output git(const fs::path& folder, const fs::path& home, const std::vector<std::string>& arguments) {
    const Subprocess::Environment environment = {{"PATH", "/usr/bin:/bin"},       {"HOME", home.string()},
                                                 {"GIT_CONFIG_NOSYSTEM", "1"},    {"GIT_AUTHOR_NAME", "T"},
                                                 {"GIT_AUTHOR_EMAIL", "t@example.org"}, {"GIT_COMMITTER_NAME", "T"},
                                                 {"GIT_COMMITTER_EMAIL", "t@example.org"}};
    auto output = Subprocess::run("/usr/bin/git", arguments, environment, folder, {}, 60);
    EXPECT_EQ(output.status, 0) << folder << ": git " << arguments.front() << "\n"
                                << std::string(output.stderr.begin(), output.stderr.end());
    return output;
}

// What git lists of the folder it runs in: every file it does not ignore, tracked or not.
std::set<std::string> listedByGit(const fs::path& folder, const fs::path& home) {
    const auto output = git(folder, home, {"ls-files", "--cached", "--others", "--exclude-standard"});
    std::set<std::string> listed;
    std::string line;
    for (const char c : output.stdout) {
        if (c != '\n') {
            line += c;
        } else {
            listed.insert(line);
            line.clear();
        }
    }
    return listed;
}

std::set<std::string> walked(const fs::path& folder) {
    const std::vector<std::string> list = paths(FolderWalk::of(folder.string(), 5000));
    return {list.begin(), list.end()};
}

// A folder inside a repository leaves out what git leaves out there: the rules of the ignore
// files above it and of the repository's info/exclude (the shared one, for a worktree) count,
// the deeper rules weighing more, and a folder git ignores is left out whole.
TEST(FolderWalkInRepository, LeavesOutWhatGitIgnoresFromAbove) {
    const test::TempFolder folder;
    const fs::path home = fs::canonical(folder.path()), repo = home / "repo";
    fs::create_directories(repo);
    git(repo, home, {"init", "-q"});
    write(repo / ".gitignore", "app/local-settings.json\n*.secretnotes\n/app/cache/\ndrafts/\n!keep.secretnotes\n");
    write(repo / ".git/info/exclude", "scratch-*.md\n");
    write(repo / "app/.gitignore", "*.tmp\n");
    write(repo / "app/sub/.gitignore", "!deep.secretnotes\n");
    for (const char* name : {"readme.md", "app/local-settings.json", "app/main.c", "app/plan.secretnotes",
                             "app/keep.secretnotes", "app/scratch-1.md", "app/cache/state.bin", "app/run.tmp",
                             "app/sub/deep.secretnotes", "app/sub/other.secretnotes", "app/sub/scratch-2.md",
                             "app/sub/ok.txt", "app/drafts/idea.md", "drafts/a.md", "drafts/b/c.md"})
        write(repo / name);

    EXPECT_EQ(walked(repo / "app"), (std::set<std::string>{".gitignore", "keep.secretnotes", "main.c", "sub/.gitignore",
                                                           "sub/deep.secretnotes", "sub/ok.txt"}));
    for (const char* linked : {"", "app", "app/sub", "drafts", "drafts/b"})
        EXPECT_EQ(walked(repo / linked), listedByGit(repo / linked, home)) << "linked: " << linked;

    // A worktree reads its ignore files from its own tree and info/exclude from the shared one.
    git(repo, home, {"add", ".gitignore", "app/.gitignore", "app/sub/.gitignore"});
    git(repo, home, {"commit", "-q", "-m", "rules"});
    git(repo, home, {"worktree", "add", "-q", (home / "second").string()});
    for (const char* name : {"app/local-settings.json", "app/scratch-3.md", "app/notes.txt"}) write(home / "second" / name);
    EXPECT_EQ(walked(home / "second/app"), (std::set<std::string>{".gitignore", "notes.txt", "sub/.gitignore"}));
    EXPECT_EQ(walked(home / "second/app"), listedByGit(home / "second/app", home));
}

}  // namespace
}  // namespace nivlet::folder_walk_test
