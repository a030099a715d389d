#include "citations/SourceFreshness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"

namespace nivlet::source_freshness_test {
namespace {

namespace fs = std::filesystem;
using namespace SourceFreshness;

const Date march5 = 794404800;  // 2026-03-05 12:00 UTC
const Calendar english{"en_US", "UTC"};

void setModified(const fs::path& file, double seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class SourceFreshnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(file) << "tides rise twice a day\n";
        setModified(file, 1700000000);
        record = *SourceRecord::file(file.string(), march5);
    }
    test::TempFolder folder;
    const fs::path file = folder.path() / "notes.md";
    SourceRecord record;
};

TEST_F(SourceFreshnessTest, AFileAgainstItsRecord) {
    EXPECT_EQ(check(file.string(), record), State(Current{}));
    // The same bytes written again with a new time.
    std::ofstream(file) << "tides rise twice a day\n";
    EXPECT_EQ(check(file.string(), record), State(Current{}));
    // Other bytes of the same size with the old time back: not read, so current.
    std::ofstream(file) << "tides fall twice a day\n";
    setModified(file, 1700000000);
    EXPECT_EQ(check(file.string(), record), State(Current{}));
    // A new time: read, and changed, with the new hash.
    setModified(file, 1700000500);
    const State changed = check(file.string(), record);
    ASSERT_TRUE(changed.is<Changed>());
    EXPECT_EQ(changed.as<Changed>()->hash, SourceRecord::fileHash(file.string()));
    EXPECT_TRUE(changed.isFlag());
    // A record without hash cannot tell a touched file from a changed one.
    SourceRecord noHash = record;
    noHash.hash.reset();
    std::ofstream(file) << "tides rise twice a day\n";
    EXPECT_TRUE(check(file.string(), noHash).is<Changed>());

    fs::remove(file);
    EXPECT_EQ(check(file.string(), record), State(Gone{}));
    // On a disk that is not attached the file is not known to be gone.
    EXPECT_EQ(check("/Volumes/Archive/notes/a.pdf", record), State(Unknown{}));
    EXPECT_EQ(check("/media/nobody/Archive/a.pdf", record), State(Unknown{}));
}

TEST_F(SourceFreshnessTest, SourcesAndTheReadersLine) {
    Source imported(Source::Kind::file, std::nullopt, "file://" + file.string());
    imported.record = record;
    Source web(Source::Kind::web, std::nullopt, std::string("https://example.org/a"));
    Source savedWeb = web;
    savedWeb.record = record;
    Source noRecord(Source::Kind::file, std::nullopt, "file://" + file.string());
    Source remote(Source::Kind::file, std::nullopt, std::string("https://example.org/a.md"));
    remote.record = record;

    EXPECT_EQ(check(imported), State(Current{}));
    EXPECT_EQ(check(web), State(NotChecked{}));
    EXPECT_EQ(check(Source(Source::Kind::paste)), State(None{}));
    EXPECT_EQ(check(noRecord), State(None{}));
    EXPECT_EQ(check(remote), State(None{}));

    struct Case {
        State state;
        Source source;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases{
        {Current{}, imported, "File unchanged since import"},
        {Changed{"ab"}, imported, "File changed since the import on Mar 5"},
        {Changed{"ab"}, noRecord, "File changed since the import"},
        {Gone{}, imported, "File gone. Imported Mar 5"},
        {Gone{}, noRecord, "File gone. Imported"},
        {Unknown{}, imported, "File not reachable"},
        {NotChecked{}, savedWeb, "Link. Saved Mar 5, not checked since"},
        {NotChecked{}, web, "Link. Saved, not checked since"},
        {None{}, Source(Source::Kind::paste), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(line(c.state, c.source, english), c.line) << c.line.value_or("-");
}

TEST(SourceFreshnessPaths, FileAddresses) {
    EXPECT_EQ(filePath("file:///Users/a/My%20Notes.md"), "/Users/a/My Notes.md");
    EXPECT_EQ(filePath("https://example.org/a.md"), std::nullopt);
    EXPECT_EQ(filePath("notes.md"), std::nullopt);
}

}  // namespace
}  // namespace nivlet::source_freshness_test
