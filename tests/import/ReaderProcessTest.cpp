#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "import/ImportError.h"
#include "import/Importer.h"
#include "import/HandWrittenPdf.h"
#include "import/ReaderProcess.h"
#include "import/TestPdf.h"
#include "support/Caught.h"
#include "support/ChildUsage.h"
#include "support/PassageDocuments.h"
#include "support/RepeatedText.h"
#include "support/TempFolder.h"
#include "system/Subprocess.h"

namespace nivlet::reader_process_test {
namespace {

using test::caught;

const std::filesystem::path realReader = std::filesystem::path(NIVLET_BINARY_DIR) / "tools" / "nivlet-import-reader";

// A stand-in for the reader program: a shell script with the given body.
class ReaderProcessFake : public ::testing::Test {
protected:
    void TearDown() override { ReaderProcess::setExecutable(realReader); }

    void fake(const std::string& body) {
        const auto script = folder.path() / "reader";
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        chmod(script.c_str(), 0700);
        ReaderProcess::setExecutable(script);
    }

    // A fake that prints `output` and exits 0.
    void printing(const std::string& output) {
        const auto file = folder.path() / "output.json";
        std::ofstream(file) << output;
        fake("cat '" + file.string() + "'");
    }

    test::TempFolder folder;
    const std::filesystem::path pdf = "/nowhere/paper.pdf";
};

TEST_F(ReaderProcessFake, ReturnsTheDocumentItWrote) {
    const Document document = test::documentOf("Paper", {test::para("b1", "Text of the paper.")});
    printing("{\"document\":" + document.encoded() + "}\n");
    EXPECT_EQ(ReaderProcess::read(pdf, false), document);
}

// Recognition's OpenMP threads would otherwise spin through the reader's CPU limit.
TEST_F(ReaderProcessFake, TheReaderRunsWithOneOpenMPThreadAndTheRestOfTheEnvironment) {
    const auto file = folder.path() / "output.json";
    const Document document = test::documentOf("Paper", {test::para("b1", "Text of the paper.")});
    std::ofstream(file) << "{\"document\":" << document.encoded() << "}\n";
    fake("[ \"$OMP_THREAD_LIMIT\" = 1 ] && [ -n \"$PATH\" ] || exit 3\ncat '" + file.string() + "'");
    EXPECT_EQ(ReaderProcess::read(pdf, true), document);
}

TEST_F(ReaderProcessFake, PassesOnWhatTheReaderRefused) {
    printing(R"({"refusal":{"case":"protected","payload":""}})");
    EXPECT_EQ(caught<ImportError>([&] { ReaderProcess::read(pdf, true); }), ImportError::protected_());
    printing(R"({"refusal":{"case":"unsupported","payload":"key"}})");
    EXPECT_STREQ(caught<ImportError>([&] { ReaderProcess::read(pdf, true); }).what(), "Can't open .key files yet");
    printing(R"({"failure":"The package has no main part"})");
    EXPECT_STREQ(caught<Error>([&] { ReaderProcess::read(pdf, true); }).what(), "The package has no main part");
}

TEST_F(ReaderProcessFake, AReaderThatDiesIsWordedAsTheImportWordsIt) {
    const ImportError unreadable = ImportError::unreadable("paper.pdf");
    const struct {
        std::string body;
        std::string message;
    } cases[] = {
        {"kill -XCPU $$", "Took too long"},  // its CPU limit
        {"kill -SEGV $$", unreadable.what()},
        {"echo '{\"document\": 3}'", unreadable.what()},
        {"echo 'not json'", unreadable.what()},
        {"echo '{\"refusal\":{\"case\":\"other\",\"payload\":\"\"}}'", unreadable.what()},
        {"exit 3", unreadable.what()},
    };
    for (const auto& c : cases) {
        fake(c.body);
        EXPECT_STREQ(caught<Error>([&] { ReaderProcess::read(pdf, true); }).what(), c.message.c_str()) << c.body;
    }
}

TEST_F(ReaderProcessFake, AStopKillsTheReader) {
    const auto arguments = folder.path() / "arguments";
    fake("printf '%s\\n' \"$@\" > '" + arguments.string() + "'\nexec sleep 30");
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(ReaderProcess::read("paper.pdf", true, stop.get_token()), Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(RunningPrograms::count(), 0u);

    std::ifstream in(arguments);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), (std::filesystem::current_path() / "paper.pdf").string());
    EXPECT_EQ(lines[lines.size() - 2], "--");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "--recognize-text"), lines.end());
}

// A text file too large to be read in the importing process is read in the reader process,
// under its limits, with links refused when the caller refuses them; a smaller one is read here.
TEST_F(ReaderProcessFake, TextTooLargeToReadHereIsReadInTheReaderProcess) {
    const auto arguments = folder.path() / "arguments";
    fake("printf '%s\\n' \"$@\" > '" + arguments.string() + "'\necho '{\"refusal\":{\"case\":\"tooLarge\",\"payload\":\"\"}}'");
    const std::string tokens = test::filledTo("*a* ", Importer::textReadHere + 1);
    const auto large = folder.path() / "tokens.md";
    std::ofstream(large) << tokens;
    EXPECT_EQ(caught<ImportError>([&] { Importer::document(large, true, {}, Importer::Links::refused); }),
              ImportError::tooLarge());
    std::ifstream in(arguments);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), large.string());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "--no-links"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "--recognize-text"), lines.end());

    const auto small = folder.path() / "small.md";
    std::ofstream(small) << tokens.substr(0, Importer::textReadHere);
    std::filesystem::remove(arguments);
    EXPECT_EQ(Importer::document(small, true).blocks.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(arguments));
}

TEST(ReaderProcessProgram, RefusesBadArgumentsAndReadsOnlyForItsParent) {
    const auto output = Subprocess::run(realReader, {"--memory-bytes=x", "--", "a.pdf"}, std::nullopt, std::nullopt,
                                        {}, 60);
    EXPECT_EQ(output.status, 2);
    EXPECT_TRUE(output.stdout.empty());
    const auto none = Subprocess::run(realReader, {}, std::nullopt, std::nullopt, {}, 60);
    EXPECT_EQ(none.status, 2);
    // Started on behalf of a process that is not its parent (it ended already): reads nothing.
    const auto orphan = Subprocess::run(realReader, {"--parent=1", "--", "a.pdf"}, std::nullopt, std::nullopt, {}, 60);
    EXPECT_EQ(orphan.status, 1);
    EXPECT_TRUE(orphan.stdout.empty());
}

// What the reader program writes is decoded, block by block, into the document the reading
// made: text that the encoding escapes (quotes, back slashes) included, over two pages.
TEST(ReaderProcessProgram, TheDocumentThroughTheProgramIsTheDocumentReadInProcess) {
    testing::TestPdf pdf;
    const std::string fonts = testing::TestPdf::standardFonts({{"F1", "Times-Roman"}, {"F2", "Times-Bold"}});
    pdf.page("BT /F2 18 Tf 72 720 Td (Rivers and \\(their\\) \"banks\") Tj ET "
             "BT /F1 11 Tf 72 690 Td (A river carries water from the hills down to the sea, and) Tj ET "
             "BT /F1 11 Tf 72 676 Td (each one gathers the rain of its valley on the way back\\slash.) Tj ET",
             fonts);
    pdf.page("BT /F1 11 Tf 72 720 Td (The second page goes on with the tide at the coast.) Tj ET", fonts);
    pdf.info("/Title", "(Rivers)");
    test::TempFolder folder;
    const auto file = folder.path() / "rivers.pdf";
    const Bytes bytes = pdf.bytes();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const Document here = ReaderProcess::readHere(file, false);
    const Document through = ReaderProcess::read(file, false);
    ASSERT_GE(here.blocks.size(), 2u);
    EXPECT_EQ(through.title, here.title);
    EXPECT_EQ(through.source, here.source);
    EXPECT_EQ(through.blocks, here.blocks);
}

// A text too large to be read in the importing process comes back from the reader program as
// the document read here, with the record of the bytes the program read.
TEST(ReaderProcessProgram, ALargeTextThroughTheProgramIsTheTextReadHere) {
    test::TempFolder folder;
    const auto file = folder.path() / "tides.md";
    std::string text = "# Tides and their keepers\n\n\"Quoted\" words.\n\n";
    while (text.size() <= Importer::textReadHere)
        text += "The keeper wrote *every* tide in a book; Ærø's \\ harbour filled twice a day.\n\n";
    std::ofstream(file, std::ios::binary) << text;

    const Document here = ReaderProcess::readHere(file, false);
    const Document through = Importer::document(file, false);
    ASSERT_GT(here.blocks.size(), 1000u);
    EXPECT_EQ(through.title, "Tides and their keepers");
    EXPECT_EQ(through.blocks, here.blocks);
    ASSERT_TRUE(through.source.record);
    EXPECT_EQ(through.source.url, here.source.url);
    EXPECT_EQ(through.source.record->size, std::int64_t(text.size()));
    EXPECT_EQ(through.source.record->modified, here.source.record->modified);
    EXPECT_EQ(through.source.record->hash, here.source.record->hash);
}

// A PDF whose page tree names its one page `references` times, its objects written by hand:
// a writer that walks the page tree would copy the page for each reference.
std::string repeatedPagePdf(int references) {
    const std::string content = "BT /F1 12 Tf 72 700 Td (The same page again) Tj ET";
    std::string kids;
    kids.reserve(std::size_t(references) * 6);
    for (int k = 0; k < references; ++k) kids += "3 0 R ";
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count " + std::to_string(references) + " /Kids [" + kids + "] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return testing::handWrittenPdf(objects);
}

// The reader's memory follows the file's objects, not the number of times the page tree names
// them. The limit stops a regression early where it applies (not in sanitizer builds); the
// peak is what is checked.
TEST(ReaderProcessProgram, APageTreeNamingOnePageAMillionTimesIsReadInBoundedMemory) {
    test::TempFolder folder;
    const auto file = folder.path() / "repeated.pdf";
    std::ofstream(file, std::ios::binary) << repeatedPagePdf(1'000'000);
    const auto usage = test::runMeasured(realReader, {"--memory-bytes=" + std::to_string(std::uint64_t{1} << 30), "--", file.string()});
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->status, 0);
    EXPECT_GT(usage->peakMegabytes, 0);
    EXPECT_LT(usage->peakMegabytes, 300);
}

// The words of every block, one line each.
std::string textOf(const Document& document) {
    std::string text;
    for (const Block& block : document.blocks) text += block.text() + "\n";
    return text;
}

// Tiny files shaped to make the PDF libraries take gigabytes: an outline whose items loop (qpdf's
// outline helper made items without end) and a page of two million saves ("q") without their
// restores (poppler held a state for each). Each is read in bounded memory, keeping what it can.
// A reader past the guard is killed, so a regression fails without taking the machine's memory.
TEST(ReaderProcessProgram, HostilePdfsAreReadInBoundedMemory) {
    const struct {
        const char* name;
        std::string pdf;
        std::string text;
    } cases[] = {
        {"siblings.pdf", testing::loopingOutlinePdf(true), "The keeper wrote down every tide."},
        {"children.pdf", testing::loopingOutlinePdf(false), "The keeper wrote down every tide."},
        {"saves.pdf", testing::onePagePdf(testing::saveFloodContent(2'000'000)), "Before the flood of saves."},
    };
    test::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.path() / c.name;
        std::ofstream(file, std::ios::binary) << c.pdf;
        const auto usage = test::runMeasured(realReader, {"--", file.string()}, 1024);
        ASSERT_TRUE(usage);
        ASSERT_EQ(usage->status, 0) << "killed past the guard, or died";
        EXPECT_LT(usage->peakMegabytes, 300);
        EXPECT_NE(textOf(ReaderProcess::read(file, false)).find(c.text), std::string::npos);
    }
}

// A text of tiny tokens that needs more than the reader's memory limit is refused "Too large to
// open", not left to die unexplained: the Markdown parser's allocator aborts when an allocation
// fails at the limit. A sanitizer build applies no address-space limit (the sanitizer's shadow
// memory would pass any), so there is nothing to test there and the test is not built.
#if !defined(__SANITIZE_ADDRESS__)
TEST(ReaderProcessProgram, ATextPastTheMemoryLimitIsRefusedAsTooLarge) {
    test::TempFolder folder;
    const auto file = folder.path() / "tokens.md";
    std::ofstream(file) << test::filledTo("*a* ", std::size_t{8} << 20);
    const auto output = Subprocess::run(
        realReader, {"--memory-bytes=" + std::to_string(std::uint64_t{1} << 30), "--", file.string()}, std::nullopt,
        std::nullopt, {}, 600);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(std::string(output.stdout.begin(), output.stdout.end()),
              "{\"refusal\":{\"case\":\"tooLarge\",\"payload\":\"\"}}\n");
}
#endif

}  // namespace
}  // namespace nivlet::reader_process_test
