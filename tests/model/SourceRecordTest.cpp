/*
 * Checks the record taken of a source file: its size, modification time and SHA-256 hash, plus the
 * time passed in by the caller. Real files are written to a temporary folder and the hash is
 * compared with both the sha256sum tool and the in-process digest. Paths that are not readable
 * regular files must give nothing, and the JSON form leaves out absent fields.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

#include "model/SourceRecord.h"
#include "platform/SHA256.h"
#include "support/TempFolder.h"

namespace nivlet::source_record_test {
namespace {

// Binary mode keeps the bytes as given, and the stream closes on return, so the data is in the
// file before it is measured.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The digest as the sha256sum tool reports it, run as a child process.
std::string sha256sum(const std::filesystem::path& path) {
    // The single quotes keep a space in the path from splitting it into two arguments.
    const std::string command = "sha256sum '" + path.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    // The tool prints the digest first and the file name after it; 32 bytes as hex pairs make 64
    // characters. An empty result matches no digest, so a failed run fails the test.
    return read ? std::string(line).substr(0, 64) : "";
}

TEST(SourceRecordTest, RecordsRealFiles) {
    test::TempFolder folder;
    std::string big;
    // The LL is needed: 299999 * 7919 is about 2.38 billion, beyond a 32-bit int. The letters
    // start a, p, e, since the product modulo 26 gives 0, 15, 4.
    for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + (i * 7919LL) % 26);  // more than one read chunk
    const std::vector<std::pair<std::string, std::string>> files{
        {"empty.txt", ""}, {"small.md", "# Title\n\nText\n"}, {"big.bin", big + big + big + big}};
    for (const auto& [name, bytes] : files) {
        const auto path = folder.path() / name;
        writeFile(path, bytes);
        // Half a second past a whole second, with a few nanoseconds.
        const timespec times[2] = {{1700000000, 0}, {1700000123, 500000004}};
        // Has to follow the write, which would set the modification time to now. The first entry
        // is the access time, the second the modification time.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

        const auto record = SourceRecord::file(path.string(), 42.5);
        ASSERT_TRUE(record) << name;
        EXPECT_EQ(record->at, 42.5);
        EXPECT_EQ(record->size, static_cast<std::int64_t>(bytes.size()));
        // Doubles near 1.7 billion lie about 0.24 microseconds apart, so the 4 nanoseconds are
        // lost while the half second must survive.
        EXPECT_DOUBLE_EQ(*record->modified, 1700000123.500000004);
        EXPECT_EQ(record->hash, sha256sum(path)) << name;
        EXPECT_EQ(record->hash, hexPairs(SHA256::of(bytes)));
    }
    EXPECT_EQ(SourceRecord::fileHash((folder.path() / "empty.txt").string()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // A symbolic link is followed.
    std::filesystem::create_symlink(folder.path() / "small.md", folder.path() / "link.md");
    EXPECT_EQ(SourceRecord::file((folder.path() / "link.md").string(), 0)->hash,
              SourceRecord::fileHash((folder.path() / "small.md").string()));
}

TEST(SourceRecordTest, NothingForWhatCannotBeRead) {
    test::TempFolder folder;
    EXPECT_FALSE(SourceRecord::file((folder.path() / "missing").string(), 0));
    EXPECT_FALSE(SourceRecord::stat((folder.path() / "missing").string()));
    // Only regular files: a folder, a FIFO nobody writes to and a device that never ends give
    // nothing at once instead of a size that means nothing or a read that never returns.
    const std::string fifo = (folder.path() / "fifo").string();
    // Opening a FIFO for reading normally waits for a writer, so the file type has to be checked
    // without such an open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder.path().string(), fifo, std::string("/dev/zero")}) {
        EXPECT_FALSE(SourceRecord::stat(path)) << path;
        EXPECT_FALSE(SourceRecord::fileHash(path)) << path;
        EXPECT_FALSE(SourceRecord::file(path, 0)) << path;
    }
    // The link itself exists but is followed to a missing target, so it counts as missing.
    std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "dangling");
    EXPECT_FALSE(SourceRecord::file((folder.path() / "dangling").string(), 0));
}

TEST(SourceRecordTest, JsonWritesTwoEpochsAndLeavesOutWhatIsAbsent) {
    const SourceRecord full(10.25, 3, 1700000123.5, std::string(64, 'a'));
    EXPECT_EQ(full.toJson().dump(),
              R"({"at":10.25,"size":3,"modified":1700000123.5,"hash":")" + std::string(64, 'a') + R"("})");
    EXPECT_EQ(SourceRecord::fromJson(full.toJson()), full);
    const SourceRecord bare(1, std::nullopt, std::nullopt, std::nullopt);
    // The integer 1 comes out as 1.0 because at is held as a floating-point number.
    EXPECT_EQ(bare.toJson().dump(), R"({"at":1.0})");
    // A null size reads like an absent one, and unknown keys are ignored.
    EXPECT_EQ(SourceRecord::fromJson(*Json::parseOrdered(R"({"at":1,"size":null,"extra":true})")), bare);
    // Three refusals: at is missing, at is a string, and size has a fraction although it counts
    // bytes.
    EXPECT_THROW(SourceRecord::fromJson(*Json::parseOrdered(R"({"size":1})")), DecodingError);
    EXPECT_THROW(SourceRecord::fromJson(*Json::parseOrdered(R"({"at":"1"})")), DecodingError);
    EXPECT_THROW(SourceRecord::fromJson(*Json::parseOrdered(R"({"at":1,"size":1.5})")), DecodingError);

    const std::string hex = hexPairs(SHA256::of("any"));
    EXPECT_EQ(hex.size(), 64u);
    // Lower case matters, as the hash is compared as text with the tool's output.
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace nivlet::source_record_test
