#include "citations/FolderCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unicode/locid.h>

#include "citations/SourceFreshness.h"
#include "support/Caught.h"
#include "support/TempFolder.h"

namespace nivlet::folder_check_test {
namespace {

namespace fs = std::filesystem;
using test::caught;

void write(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "text\n";
}

// A home folder of its own, and English digit grouping, for each test.
class FolderCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) savedHome = home;
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        UErrorCode status = U_ZERO_ERROR;
        savedLocale = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    void TearDown() override {
        ::setenv("HOME", savedHome.c_str(), 1);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(savedLocale, status);
    }

    std::string refusal(const std::string& path) {
        return caught<FolderError>([&] { FolderCheck::attach(path); }).what();
    }

    test::TempFolder folder;
    const fs::path home = fs::canonical(folder.path()) / "home";
    std::string savedHome;
    icu::Locale savedLocale;
};

TEST_F(FolderCheckTest, LinksAFolderGivenWithBlanksAndATilde) {
    write(home / "project/notes.md");
    write(home / "project/src/main.py");
    EXPECT_EQ(FolderCheck::attach("  ~/project/ \n"), (LinkedFolder{(home / "project").string(), 2}));
}

TEST_F(FolderCheckTest, RefusesWhatIsNotALocalFolder) {
    write(home / "file.txt");
    fs::create_directory_symlink(home, folder.path() / "home-link");
    const std::vector<std::pair<std::string, std::string>> table = {
        {"https://example.com/notes", "Folders on this computer only"},
        {"notes/today", "Folders on this computer only"},
        {(folder.path() / "gone").string(), "Folder not found"},
        {"/Volumes/No Such Disk/notes", "Folder not reachable. Is its drive connected?"},
        {(home / "file.txt").string(), "Not a folder"},
        {"/", "This is a whole disk. Choose a folder on it"},
        {"/proc", "This is a whole disk. Choose a folder on it"},
        {"~", "This is your home folder. Choose a folder inside it"},
        {(folder.path() / "home-link").string(), "This is your home folder. Choose a folder inside it"},
        {folder.path().string(), "This holds your home folder. Choose a folder inside it"},
    };
    fs::create_directories(home / "Library/Notes");
    write(home / "Library/Notes/n.txt");
    for (const auto& [path, sentence] : table) EXPECT_EQ(refusal(path), sentence) << path;
    EXPECT_EQ(refusal("~/Library"), "This is your Library folder. Choose a folder inside it");
    EXPECT_EQ(FolderCheck::attach("~/Library/Notes").files, 1);
}

// Any name on the resolved path counts, not only those below the folder: linking a key
// store, a folder inside one, or a system folder would hand its files to a model.
TEST_F(FolderCheckTest, RefusesSystemFoldersAndFoldersThatHoldOrLieInKeyStores) {
    for (const char* inside : {".ssh", ".aws/sso/cache", ".config/gh", ".codex", "work/secrets.d", "work/Secrets/plans"})
        write(home / inside / "file.txt");
    for (const char* path : {"~/.ssh", "~/.aws/sso/cache", "~/.config/gh", "~/.codex", "~/work/secrets.d", "~/work/Secrets/plans"})
        EXPECT_EQ(refusal(path), "Keys and sign-ins are never shared. Choose another folder") << path;
    fs::create_directory_symlink(home / ".ssh", home / "innocent");
    EXPECT_EQ(refusal("~/innocent"), "Keys and sign-ins are never shared. Choose another folder");
    for (const char* path : {"/etc", "/var/lib", "/dev/shm"})
        EXPECT_NE(FolderCheck::refusal(path, home.string()), std::nullopt) << path;
    EXPECT_EQ(FolderCheck::refusal("/etc", home.string())->what(), std::string("This is a system folder. Choose a folder of your own"));
    // A reader whose home folder lies in a system tree (root's is /root) may link inside it.
    EXPECT_EQ(FolderCheck::refusal("/root/project", "/root"), std::nullopt);
    EXPECT_NE(FolderCheck::refusal("/root/project", home.string()), std::nullopt);
}

TEST_F(FolderCheckTest, RefusesEmptyFoldersAndFoldersOverTheLimit) {
    const fs::path bare = home / "bare";
    write(bare / ".git/config");
    write(bare / ".DS_Store");
    write(bare / ".env");
    EXPECT_EQ(refusal(bare.string()), "Nothing to read in this folder");

    const fs::path many = home / "many";
    fs::create_directories(many);
    for (int k = 0; k < FolderCheck::maxFiles; ++k) std::ofstream(many / ("f" + std::to_string(k)));
    EXPECT_EQ(FolderCheck::attach(many.string()).files, 5000);
    std::ofstream(many / "one-more");
    EXPECT_EQ(caught<FolderError>([&] { FolderCheck::attach(many.string()); }), FolderError::tooMany());
    EXPECT_STREQ(FolderError::tooMany().what(), "Over 5,000 files. Choose a subfolder");
    const FolderStatus status = FolderCheck::status(many.string());
    EXPECT_EQ(status, (FolderStatus{FolderStatus::State::tooLarge, 5000, 0, 0}));
    EXPECT_EQ(status.line(), "Over 5,000 files. Choose a subfolder");
}

TEST_F(FolderCheckTest, StatusOfLinkedFolders) {
    using State = FolderStatus::State;
    write(home / "code/main.c");
    write(home / "code/notes.txt");
    const FolderStatus code = FolderCheck::status((home / "code").string());
    EXPECT_EQ(code, (FolderStatus{State::ready, 2, 0, 1}));
    EXPECT_TRUE(code.canRun());
    EXPECT_TRUE(code.mostlyCode());
    EXPECT_EQ(code.line(), "2 files");
    EXPECT_TRUE(code.notes().empty());

    write(home / "empty/.env");
    const std::vector<std::pair<std::string, FolderStatus>> table = {
        {(home / "code/main.c").string(), {State::missing, 0, 0, 0}},
        {(home / "gone").string(), {State::missing, 0, 0, 0}},
        {"/Volumes/No Such Disk/notes", {State::notReachable, 0, 0, 0}},
        {(home / "empty").string(), {State::empty, 0, 0, 0}},
    };
    for (const auto& [path, status] : table) EXPECT_EQ(FolderCheck::status(path), status) << path;

    EXPECT_FALSE((FolderStatus{State::ready, 7, 0, 3}).mostlyCode());
    EXPECT_EQ((FolderStatus{State::ready, 1, 1, 0}).line(), "1 file");
    EXPECT_EQ((FolderStatus{State::ready, 1234, 1, 0}).line(), "1,234 files");
    EXPECT_EQ((FolderStatus{State::ready, 1, 1, 0}).notes(), std::vector<std::string>{"1 folder could not be read"});
    EXPECT_EQ((FolderStatus{State::ready, 1, 1200, 0}).notes(), std::vector<std::string>{"1200 folders could not be read"});
    EXPECT_EQ((FolderStatus{State::missing}).line(), "Folder not found. Moved or deleted");
    EXPECT_EQ((FolderStatus{State::notAllowed}).line(),
              "Not allowed to read this folder. Check the folder's permissions");
    for (const char* name : {"Makefile", "a/b/.gitignore", "x.CPP", "lib.rs", "Cargo.lock"})
        EXPECT_TRUE(FolderStatus::isCode(name)) << name;
    for (const char* name : {"notes.md", "photo.jpg", "README", "cpp"}) EXPECT_FALSE(FolderStatus::isCode(name)) << name;
}

TEST_F(FolderCheckTest, AMissingPathIsGoneUnlessItsDiskIsAway) {
    EXPECT_FALSE(SourceFreshness::isGone(home.string()));
    EXPECT_TRUE(SourceFreshness::isGone((home / "deleted.txt").string()));
    EXPECT_TRUE(SourceFreshness::isGone((home / "deleted/deeper.txt").string()));
    EXPECT_FALSE(SourceFreshness::isGone("/Volumes/No Such Disk/file.txt"));
    // A disk folder that stays after its disk was taken away is no mount point.
    EXPECT_FALSE(SourceFreshness::isGone("/mnt/no-such-disk/file.txt"));
    EXPECT_FALSE(SourceFreshness::isGone("/media/reader/no-such-disk/file.txt"));
    // A file that stands in the way of a folder: not a directory, so gone.
    write(home / "plain");
    EXPECT_TRUE(SourceFreshness::isGone((home / "plain/inside.txt").string()));
}

}  // namespace
}  // namespace nivlet::folder_check_test
