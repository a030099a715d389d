#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "import/Importer.h"
#include "import/HandWrittenPdf.h"
#include "model/PlainTextImporter.h"
#include "platform/SHA256.h"
#include "support/Caught.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::importer_test {
namespace {

using namespace std::string_literals;
using test::caught;
using test::para;

class ImporterFiles : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    test::TempFolder folder;
};

TEST(ImportErrorTest, SaysWhatWentWrong) {
    EXPECT_STREQ(ImportError::unsupported("rtf").what(), "Can't open .rtf files yet");
    EXPECT_STREQ(ImportError::unreadable("a b.md").what(), "Couldn't read a b.md");
    EXPECT_STREQ(ImportError::empty().what(), "No readable text");
    EXPECT_STREQ(ImportError::protected_().what(), "Can't open password-protected files");
    EXPECT_STREQ(ImportError::tooLarge().what(), "Too large to open");
    EXPECT_EQ(ImportError::unreadable("a"), ImportError::unreadable("a"));
    EXPECT_NE(ImportError::unreadable("a"), ImportError::unreadable("b"));
    EXPECT_NE(ImportError::unsupported("a"), ImportError::unreadable("a"));
}

TEST(ImporterTitles, InferredFromTheBlocks) {
    const Block image = test::block("b1", Block::Kind::image("a chart"));
    const Block rule = test::block("b1", Block::Kind::separator());
    const Block heading = test::block("b2", Block::Kind::heading(2), "  Plan ");
    const Block code = test::block("b1", Block::Kind::code(), "int x;");
    const struct {
        std::vector<Block> blocks;
        std::string title;
    } cases[] = {
        {{}, "Untitled"},
        {{image}, "Untitled"},
        {{rule, heading, para("b3", "Text.")}, "  Plan "},
        {{para("b1", "one two three four five six seven eight nine ten.")}, "one two three four five six seven eight\u2026"},
        {{para("b1", "one two three four five six seven eight.")}, "one two three four five six seven eight"},
        {{para("b1", "Hello, world!")}, "Hello, world"},
        {{para("b1", "..a.b")}, "a"},
        {{para("b1", "...")}, ""},
        {{code, para("b2", "Then a paragraph. More."), heading}, "Then a paragraph"},
    };
    for (const auto& c : cases) EXPECT_EQ(Importer::inferTitle(c.blocks), c.title);
}

TEST(ImporterText, TitlesAndRefusals) {
    const Source paste(Source::Kind::paste);
    EXPECT_EQ(caught<ImportError>([&] { Importer::documentWithText("   ", paste, std::nullopt); }),
              ImportError::empty());
    EXPECT_EQ(Importer::documentWithText("A paragraph.", paste, "  Minutes \n").title, "Minutes");
    EXPECT_EQ(Importer::documentWithText("A paragraph.", paste, " \n ").title, "A paragraph");
    const Document made = Importer::documentWithText("Some words here.", paste, std::nullopt);
    EXPECT_EQ(made.source, paste);
    EXPECT_FALSE(made.sectionPlan || made.salience || made.claims || made.revision);
}

std::string words(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "word" + std::to_string(i) + " ";
    return text;
}

TEST(ImporterText, HTMLOrItsPlainText) {
    const Source web(Source::Kind::web);
    const std::string html10 = "<html><body><h1>Title</h1><p>" + words(9) + "</p></body></html>";
    const std::string html15 = "<html><body><h1>Title</h1><p>" + words(14) + "</p></body></html>";
    const struct {
        std::string html;
        std::optional<std::string> plain;
        bool usesPlain;
    } cases[] = {
        {html10, words(20), true},     // 20 × 0.6 > 10: the page lost words
        {html15, words(20), false},    // 12 > 15 is false, no Markdown, a heading
        {html10, "", false},           // no plain text
        {html10, std::nullopt, false},
        {"<html><body><p>" + words(15) + "</p></body></html>", "# Heading\n\n" + words(18), true},  // Markdown flattened
        {"<html><body><pre>code code code</pre></body></html>", "just words", true},  // no text block in the page
    };
    for (const auto& c : cases) {
        const Document document = Importer::documentWithHTML(c.html, c.plain, web, "T");
        const bool plain = document.blocks == PlainTextImporter::blocks(c.plain.value_or(""));
        EXPECT_EQ(plain, c.usesPlain) << c.html;
    }
    EXPECT_EQ(Importer::wordCount({test::block("b1", Block::Kind::table({{"a b", "c"}, {"d\u00A0e"}}))}), 5);
}

TEST_F(ImporterFiles, ReadsTextFilesByExtension) {
    EXPECT_EQ(Importer::document(write("Plan", "# Plan\n"), false).title, "Plan");
    EXPECT_EQ(Importer::document(write("Notes", "Plan of work. Next.\n"), false).title, "Notes");
    EXPECT_EQ(Importer::document(write("essay.MD", "Opening words.\n\n# Later\n\nMore.\n"), false).title, "essay");
    EXPECT_EQ(Importer::document(write("a.Markdown", "# Heading\n"), false).title, "Heading");

    const Document utf16 = Importer::document(write("wide.txt", "\xFF\xFE" "c\0a\0f\0\xE9\0"s), false);
    EXPECT_EQ(utf16.blocks.at(0).text(), "café");
    const Document latin = Importer::document(write("latin.txt", "Gr\xFC\xDF" "e aus K\xF6ln, \xE0 bient\xF4t"), false);
    EXPECT_EQ(latin.blocks.at(0).text(), "Grüße aus Köln, à bientôt");
}

TEST_F(ImporterFiles, RecordsTheBytesItImported) {
    const std::string bytes = "# Tides\n\nThe moon pulls the sea.\n";
    const auto path = write("tides.md", bytes);
    const Document document = Importer::document(path, false);
    ASSERT_TRUE(document.source.record);
    EXPECT_EQ(document.source.kind, Source::Kind::file);
    EXPECT_EQ(document.source.url, Importer::fileURL(path));
    EXPECT_EQ(document.source.record->hash, hexPairs(SHA256::of(bytes)));
    EXPECT_EQ(document.source.record->size, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(document.source.record->modified, SourceRecord::stat(path)->modified);
    EXPECT_EQ(Importer::fileURL("/a b/ü.md"), "file:///a%20b/%C3%BC.md");
}

TEST_F(ImporterFiles, RefusesWhatIsNotReadableText) {
    const std::filesystem::path elf = folder.path() / "program";
    std::filesystem::copy_file("/bin/true", elf);
    mkdir((folder.path() / "folder.md").c_str(), 0700);
    mkfifo((folder.path() / "pipe.txt").c_str(), 0600);
    const struct {
        std::filesystem::path file;
        ImportError error;
    } cases[] = {
        {elf, ImportError::unreadable("program")},
        {write("photo.md", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0"s), ImportError::unreadable("photo.md")},
        {write("bad.txt", "\xFF\xFE" "a"s), ImportError::unreadable("bad.txt")},
        {folder.path() / "folder.md", ImportError::unreadable("folder.md")},
        {folder.path() / "pipe.txt", ImportError::unreadable("pipe.txt")},
        {folder.path() / "missing.md", ImportError::unreadable("missing.md")},
        {write("empty.md", ""), ImportError::empty()},
        {write("code.md", "```\nint x;\n```\n"), ImportError::empty()},
        {write("photo.HEIC", "x"), ImportError::unsupported("heic")},
        {write("Notes.RTF", "x"), ImportError::unsupported("rtf")},
        {write("page.html", "<p>x</p>"), ImportError::unsupported("html")},
    };
    for (const auto& c : cases) {
        try {
            Importer::document(c.file, true);
            ADD_FAILURE() << c.file << " was imported";
        } catch (const ImportError& error) {
            EXPECT_EQ(error, c.error) << c.file;
        }
    }
}

TEST_F(ImporterFiles, TextFilesUpToTheSizeLimit) {
    const auto sparse = [&](const std::string& name, std::uint64_t size) {
        const auto path = write(name, "");
        std::filesystem::resize_file(path, size);
        return path;
    };
    EXPECT_NO_THROW(Importer::checkSize(sparse("limit.txt", Importer::textSizeLimit), Importer::textSizeLimit));
    const auto over = sparse("over.txt", Importer::textSizeLimit + 1);
    EXPECT_EQ(caught<ImportError>([&] { Importer::checkSize(over, Importer::textSizeLimit); }),
              ImportError::tooLarge());
    EXPECT_EQ(caught<ImportError>([&] { Importer::document(over, false); }), ImportError::tooLarge());
    EXPECT_NO_THROW(Importer::checkSize(folder.path() / "missing", 1));
}

TEST_F(ImporterFiles, PDFAndDOCXAreReadInTheReaderProcess) {
    // No PDF or DOCX reader is built in yet: the reader process refuses them as unreadable.
    const auto pdf = write("paper.PDF", "%PDF-1.4\n%%EOF\n");
    const auto docx = write("letter.docx", "PK");
    EXPECT_EQ(caught<ImportError>([&] { Importer::document(pdf, true); }), ImportError::unreadable("paper.PDF"));
    EXPECT_EQ(caught<ImportError>([&] { Importer::loadDocument(docx); }), ImportError::unreadable("letter.docx"));
}

// A PDF whose page tree poppler refuses (its kids name the tree itself) is damaged, not empty:
// its page and text are in the file, yet no page can be had.
TEST_F(ImporterFiles, APageTreeTheLibraryRefusesIsUnreadable) {
    const std::string content = "BT /F1 12 Tf 72 700 Td (The text is there but the tree loops.) Tj ET";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    const std::string pdf = testing::handWrittenPdf(objects);
    EXPECT_EQ(caught<ImportError>([&] { Importer::document(write("tree.pdf", pdf), false); }), ImportError::unreadable("tree.pdf"));
}

TEST(ImporterThreads, ReadsOnALargeStack) {
    const auto caller = std::this_thread::get_id();
    const std::size_t stack = Importer::onLargeStack([&] {
        EXPECT_NE(std::this_thread::get_id(), caller);
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        std::size_t size = 0;
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
        return size;
    });
    EXPECT_GE(stack, Importer::stackSize);
    EXPECT_EQ(caught<ImportError>([] { Importer::onLargeStack([]() -> int { throw ImportError::empty(); }); }),
              ImportError::empty());
}

}  // namespace
}  // namespace nivlet::importer_test
