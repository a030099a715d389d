#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <variant>

#include "toolservers/PublishedPage.h"
#include "platform/BeneathFolder.h"
#include "platform/FileDescriptor.h"
#include "support/TempFolder.h"

namespace nivlet::published_page_file_test {
namespace {

namespace fs = std::filesystem;
using Case = PublishedPage::Refusal::Case;

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
}

// A home folder holding the agent's working folder "work" and a file outside it, with HOME
// pointing at it while the test runs.
class PublishedPageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* saved = std::getenv("HOME")) savedHome_ = saved;
        home = fs::canonical(temp_.path()).string() + "/home";
        work = home + "/work";
        fs::create_directories(work + "/sub");
        ::setenv("HOME", home.c_str(), 1);

        write(home + "/secret.md", "# Secret\n");
        write(work + "/page.md", "# Page\n\nText.\n");
        fs::create_symlink("page.md", work + "/inner-link.md");
        fs::create_symlink(home + "/secret.md", work + "/out-link.md");
        fs::create_directory_symlink(home, work + "/out-folder");
        ASSERT_EQ(::mkfifo((work + "/pipe.md").c_str(), 0600), 0);
        write(work + "/exact.md", std::string(PublishedPage::maxFileBytes, 'a'));
        write(work + "/over.md", std::string(PublishedPage::maxFileBytes + 1, 'a'));
        write(work + "/latin1.md", "caf\xe9 au lait\n");
    }
    void TearDown() override {
        if (savedHome_) ::setenv("HOME", savedHome_->c_str(), 1);
        else ::unsetenv("HOME");
    }

    std::string home;
    std::string work;

private:
    test::TempFolder temp_;
    std::optional<std::string> savedHome_;
};

TEST_F(PublishedPageFileTest, ReadsOnlyRegularUTF8FilesInsideTheWorkingFolder) {
    // The expected text, or the refusal.
    using Outcome = std::variant<std::string, Case>;
    const struct {
        std::optional<std::string> path;
        std::optional<std::string> cwd;
        Outcome outcome;
    } cases[] = {
        {"page.md", work, "# Page\n\nText.\n"},
        {"./sub/../page.md", work, "# Page\n\nText.\n"},
        {work + "/page.md", work, "# Page\n\nText.\n"},
        {"~/work/page.md", work, "# Page\n\nText.\n"},
        {"inner-link.md", work, "# Page\n\nText.\n"},  // a link that stays inside
        {"exact.md", work, std::string(PublishedPage::maxFileBytes, 'a')},
        {std::nullopt, work, Case::nothing},
        {"../secret.md", work, Case::outsideFolder},
        {"out-link.md", work, Case::outsideFolder},
        {"out-folder/secret.md", work, Case::outsideFolder},
        {"~/secret.md", work, Case::outsideFolder},
        {home + "/secret.md", work, Case::outsideFolder},
        {".", work, Case::outsideFolder},  // the working folder itself
        {"page.md", std::nullopt, Case::outsideFolder},
        {"page.md", "", Case::outsideFolder},
        {work + "/page.md", "/", Case::outsideFolder},
        {"work/page.md", home, Case::outsideFolder},
        {"work/page.md", home + "/./", Case::outsideFolder},
        {"sub", work, Case::notFound},
        {"missing.md", work, Case::notFound},
        {"pipe.md", work, Case::notFound},
        {"over.md", work, Case::tooLarge},
        {"latin1.md", work, Case::notText},
    };
    for (const auto& c : cases) {
        PublishedPage::Request request;
        request.path = c.path;
        const std::string label = c.path.value_or("(no path)") + " in " + c.cwd.value_or("(no cwd)");
        try {
            const std::string text = PublishedPage::markdown(request, c.cwd);
            ASSERT_TRUE(std::holds_alternative<std::string>(c.outcome)) << label << " was read";
            EXPECT_EQ(text, std::get<std::string>(c.outcome)) << label;
        } catch (const PublishedPage::Refusal& refusal) {
            ASSERT_TRUE(std::holds_alternative<Case>(c.outcome)) << label << ": " << refusal.what();
            EXPECT_EQ(refusal.errorCase(), std::get<Case>(c.outcome)) << label << ": " << refusal.what();
        }
    }
}

TEST_F(PublishedPageFileTest, InlineMarkdownNeverTouchesTheFileSystem) {
    PublishedPage::Request request;
    request.markdown = "    indented code\n";
    request.path = "../secret.md";
    EXPECT_EQ(PublishedPage::markdown(request, std::nullopt), "    indented code\n");
    EXPECT_EQ(PublishedPage::markdown(request, "/"), "    indented code\n");
}

// The path is checked first and opened after: the open itself must not follow a link that
// was swapped in between to lead outside, and must open the very file beneath the folder.
TEST_F(PublishedPageFileTest, TheOpenStaysBeneathTheWorkingFolder) {
    errno = 0;
    EXPECT_EQ(BeneathFolder::open(work, "out-link.md", BeneathFolder::Links::inside), -1);
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(BeneathFolder::open(work, "out-folder/secret.md", BeneathFolder::Links::inside), -1);
    EXPECT_EQ(errno, EXDEV);

    const FileDescriptor opened(BeneathFolder::open(work, "inner-link.md", BeneathFolder::Links::inside));
    ASSERT_GE(opened.get(), 0);
    struct stat viaLink {}, target {};
    ASSERT_EQ(::fstat(opened.get(), &viaLink), 0);
    ASSERT_EQ(::stat((work + "/page.md").c_str(), &target), 0);
    EXPECT_EQ(viaLink.st_ino, target.st_ino);
    EXPECT_EQ(viaLink.st_dev, target.st_dev);

    // Without `inside`, no link is followed at all.
    EXPECT_EQ(BeneathFolder::open(work, "inner-link.md"), -1);
}

TEST(PublishedPageRefusalTest, SaysTheSentences) {
    const struct {
        Case refusal;
        const char* message;
    } cases[] = {
        {Case::nothing, "Give markdown, or path for a Markdown file in the working folder."},
        {Case::outsideFolder, "That path is outside the working folder. Send the text as markdown instead."},
        {Case::notFound, "No file at that path."},
        {Case::tooLarge, "That file is over 2 MB."},
        {Case::notText, "That file is not text."},
        {Case::empty, "Nothing to read in that Markdown."},
    };
    for (const auto& c : cases) EXPECT_STREQ(PublishedPage::Refusal(c.refusal).what(), c.message);
}

}  // namespace
}  // namespace nivlet::published_page_file_test
