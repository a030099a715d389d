#include "citations/FolderDocuments.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "import/ReaderProcess.h"
#include "support/CorpusFiles.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::folder_documents_test {
namespace {

namespace fs = std::filesystem;

const fs::path realReader = fs::path(NIVLET_BINARY_DIR) / "tools" / "nivlet-import-reader";
const fs::path fixtures = fs::path(NIVLET_FIXTURES) / "docx";

// Word files of a linked folder, read through a reader program that notes every start.
class FolderDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(linked);
        fs::copy_file(fixtures / "pandoc.docx", linked / "tides.docx");
        fs::copy_file(fixtures / "python-docx.docx", linked / "other.docx");
        reader("exec '" + realReader.string() + "' \"$@\"");
    }
    void TearDown() override { ReaderProcess::setExecutable(realReader); }

    // A reader program with this shell body, which first notes its start.
    void reader(const std::string& body) {
        const fs::path script = folder.path() / "reader";
        std::ofstream(script) << "#!/bin/sh\necho started >> '" << log.string() << "'\n" << body << "\n";
        ::chmod(script.c_str(), 0700);
        ReaderProcess::setExecutable(script);
    }

    std::size_t starts() const {
        const std::string text = fs::exists(log) ? test::readFile(log) : "";
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    test::TempFolder folder;
    const fs::path linked = folder.path() / "linked";
    const fs::path log = folder.path() / "starts.log";
};

TEST_F(FolderDocumentsTest, TheTextOfAWordFileIsItsBlocksCutIntoLines) {
    const auto text = FolderDocuments::text(linked.string(), "tides.docx");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("Field Notes on Tides\n\nWhy the sea rises\n\nThe moon pulls the near side")) << *text;
    EXPECT_TRUE(FolderDocuments::contains("the difference makes\n   two bulges.", linked / "tides.docx"));
    EXPECT_FALSE(FolderDocuments::contains("the difference makes three bulges", linked / "tides.docx"));
    EXPECT_FALSE(FolderDocuments::contains("", linked / "tides.docx"));
}

TEST_F(FolderDocumentsTest, TheTextOfAPdfFileComesFromItsPages) {
    fs::copy_file(fs::path(NIVLET_FIXTURES) / "pdf-seeds" / "two-columns.pdf", linked / "columns.pdf");
    const auto text = FolderDocuments::text(linked / "columns.pdf");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->starts_with("A heading\n\n")) << *text;
    EXPECT_TRUE(FolderDocuments::contains("Left column first line", linked / "columns.pdf"));
}

TEST_F(FolderDocumentsTest, TheLastTextIsKeptByContent) {
    ASSERT_TRUE(FolderDocuments::text(linked / "tides.docx"));
    const std::size_t first = starts();
    // The same bytes under another name are not imported again.
    fs::copy_file(linked / "tides.docx", linked / "renamed.docx");
    ASSERT_TRUE(FolderDocuments::text(linked / "renamed.docx"));
    EXPECT_EQ(starts(), first);
    // Another file takes the one place; the first is then imported again.
    ASSERT_TRUE(FolderDocuments::text(linked / "other.docx"));
    ASSERT_TRUE(FolderDocuments::text(linked / "tides.docx"));
    EXPECT_EQ(starts(), first + 2);
}

TEST_F(FolderDocumentsTest, AnImportThatTakesTooLongGivesNoText) {
    // Bytes of their own, so nothing is taken from the cache.
    std::ofstream(linked / "slow.docx") << "slow " << ::getpid();
    reader("sleep 60");
    EXPECT_EQ(FolderDocuments::text(linked.string(), "slow.docx", 0.5), std::nullopt);
    EXPECT_EQ(starts(), 1u);
}

TEST_F(FolderDocumentsTest, NoTextForBlankDocumentsDeniedNamesLinksAndOtherKinds) {
    const Document blank = test::documentOf("Blank", {test::para("b1", " \t "), test::para("b2", "\u00A0")});
    const fs::path output = folder.path() / "blank.json";
    std::ofstream(output) << "{\"document\":" << blank.encoded() << "}\n";
    reader("cat '" + output.string() + "'");
    std::ofstream(linked / "blank.docx") << "blank " << ::getpid();
    EXPECT_EQ(FolderDocuments::text(linked / "blank.docx"), std::nullopt);
    EXPECT_EQ(starts(), 1u);

    fs::copy_file(linked / "other.docx", linked / "secrets.docx");
    fs::create_symlink(linked / "other.docx", linked / "link.docx");
    fs::create_directory(linked / "folder.docx");
    for (const char* name : {"secrets.docx", "link.docx", "folder.docx", "missing.docx"})
        EXPECT_EQ(FolderDocuments::text(linked.string(), name), std::nullopt) << name;
    EXPECT_EQ(starts(), 1u);
}

}  // namespace
}  // namespace nivlet::folder_documents_test
