/*
 * Runs the file-reading tools on real files and checks what they print, how they exit and whether
 * they leave an output file behind. Each test gets its own fixture, and so its own folder, where
 * it writes small inputs and names the output; Word and PDF inputs come from the fixtures folder.
 * Refusals are paired with a run that succeeds on similar input, so a tool that refused everything
 * would not pass. Where one output path serves several runs, an old picture has to be removed
 * first, or its presence would prove nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/CommandLineRun.h"
#include "support/TempFolder.h"

namespace nivlet::file_tools_command_line_test {
namespace {

namespace fs = std::filesystem;

using test::builtProgram;
using test::runCommandLine;

struct FileToolsCommandLine : ::testing::Test {
    test::TempFolder folder;

    // Writes the bytes unchanged, replacing a file of that name, and returns the full path. The
    // stream is a temporary that closes at the end of its statement, so the text is in the file
    // before a program is started on it. No folders are made, so the name must be a plain file
    // name.
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path file = folder.path() / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

// What cannot be done fails, says why on standard error, and writes nothing.
TEST_F(FileToolsCommandLine, WhatCannotBeDoneFailsAndWritesNothing) {
    // One heading with its paragraph makes one section, number 0, which is why section 99 below is
    // answered with "1 section, counted from 0".
    const fs::path notes = write("notes.md", "# Tides\n\nThe moon pulls the sea.\n");
    // Only named, never written, so each tool that is given it meets a file that does not exist.
    const fs::path missing = folder.path() / "missing.md";
    const fs::path png = folder.path() / "out.png";
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string err;
    };
    // Building the table also writes figure.json, before any program runs. The messages differ in
    // how they name a file: the typesetter's "Couldn't read" gives the file name alone, the others
    // the full path.
    const std::vector<Case> cases{
        {"nivlet-typeset", {missing.string(), png.string()}, "nivlet-typeset: Couldn't read missing.md\n"},
        {"nivlet-typeset", {folder.path().string(), png.string()},
         "nivlet-typeset: Couldn't read " + folder.path().filename().string() + "\n"},
        {"nivlet-typeset", {notes.string(), png.string(), "--section", "99"},
         "nivlet-typeset: " + notes.string() + " has 1 section, counted from 0\n"},
        {"nivlet-pdf-page", {missing.string()}, "nivlet-pdf-page: not a readable PDF: " + missing.string() + "\n"},
        {"nivlet-figure", {"--out", (folder.path() / "page").string(), "stored", write("figure.json", R"({"title": "Tides"})").string()},
         "nivlet-figure: " + (folder.path() / "figure.json").string() + ": a stored figure needs its \"source\" text\n"},
        {"nivlet-figure", {"--out", (folder.path() / "page").string(), "embed", "math", missing.string()},
         "nivlet-figure: " + missing.string() + ": No such file or directory\n"},
        {"nivlet-frames", {"--agreement", missing.string()}, "nivlet-frames: " + missing.string() + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.arguments.back());
        const auto run = runCommandLine(builtProgram(c.program), c.arguments);
        // The words are well formed here and the work itself fails, hence 1 and not the 2 of a
        // faulty command line.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        // Nothing removes the picture between rows, so one written by an earlier row would fail
        // here too.
        EXPECT_FALSE(fs::exists(png));
        EXPECT_FALSE(fs::exists(folder.path() / "page" / "figure.html"));
    }
    // The same file with a valid section number is drawn, so the refusal of 99 came from the
    // number and not from the file.
    const auto drawn = runCommandLine(builtProgram("nivlet-typeset"), {notes.string(), png.string(), "--section", "0"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(fs::exists(png));
}

// The typesetter reads a file as the library imports it: a Word file and a PDF are typeset from
// their text, not their bytes, and what the import refuses (HTML, a picture, an empty file) is
// refused with the import's words.
TEST_F(FileToolsCommandLine, TypesetReadsFilesAsTheImportDoes) {
    const fs::path png = folder.path() / "out.png";
    const fs::path word = fs::path(NIVLET_FIXTURES) / "docx" / "pandoc.docx";
    fs::path pdf;
    // A directory is listed in no particular order, so the smallest path is kept: b.pdf followed
    // by a.pdf ends with a.pdf. Every run on the same fixtures then tests the same file.
    for (const auto& entry : fs::directory_iterator(fs::path(NIVLET_FIXTURES) / "pdf-seeds"))
        if (entry.path().extension() == ".pdf" && (pdf.empty() || entry.path() < pdf)) pdf = entry.path();
    for (const fs::path& file : {word, pdf}) {
        SCOPED_TRACE(file.filename().string());
        // Without this, the picture of the Word file would satisfy the check made for the PDF.
        // Removing a file that is not there is no error.
        fs::remove(png);
        const auto run = runCommandLine(builtProgram("nivlet-typeset"), {file.string(), png.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_NE(run.out.find(" lines, width "), std::string::npos) << run.out;
        EXPECT_TRUE(fs::exists(png));
    }
    // The Word file's first section is its own text: a heading of the document and its words.
    const auto words = runCommandLine(builtProgram("nivlet-typeset"), {word.string(), png.string()});
    // The comma and space before the zero matter: ", 10 lines" does not contain ", 0 lines", so
    // only a section with no lines fails.
    EXPECT_EQ(words.out.find(", 0 lines"), std::string::npos) << words.out;

    // A file and the bare reason for refusing it; the program's name and the final newline are
    // added at the comparison.
    struct Refused {
        fs::path file;
        std::string err;
    };
    const std::vector<Refused> refused{
        {write("page.html", "<html><body><p>The moon pulls the sea.</p></body></html>"), "Can't open .html files yet"},
        {write("empty.md", ""), "No readable text"},
        {write("picture.png", "\x89PNG\r\n"), "Can't open .png files yet"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.file.filename().string());
        // The successful runs above left a picture at this path, which would fail the last check
        // of the loop.
        fs::remove(png);
        const auto run = runCommandLine(builtProgram("nivlet-typeset"), {r.file.string(), png.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "nivlet-typeset: " + r.err + "\n");
        EXPECT_FALSE(fs::exists(png));
    }
}

// A section too large for one picture is refused with its size, and nothing is written.
TEST_F(FileToolsCommandLine, TypesetRefusesASectionTooLargeToDraw) {
    // The words "word0 " to "word2999 " make one paragraph of 25,890 characters with no heading,
    // so all of it falls into section 0.
    std::string paragraph;
    for (int i = 0; i < 3000; ++i) paragraph += "word" + std::to_string(i) + " ";
    const fs::path tall = write("tall.md", paragraph + "\n");
    const fs::path png = folder.path() / "out.png";
    // 8 is the largest scale the typesetter accepts, so the refusal comes from the size of the
    // drawing and not from the option.
    const auto run = runCommandLine(builtProgram("nivlet-typeset"), {tall.string(), png.string(), "--scale", "8"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("nivlet-typeset: section 0 is too large to draw: ")) << run.err;
    // The limits are fixed word for word, while the section's own size, which precedes them, is
    // left open.
    EXPECT_NE(run.err.find("a drawing holds at most 1000000 pixels a side and 200000000 in all"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(png));
    // The same section at a smaller scale is drawn.
    EXPECT_EQ(runCommandLine(builtProgram("nivlet-typeset"), {tall.string(), png.string(), "--scale", "0.5"}).status, 0);
    // The refused run left no file, so this one comes from the run at scale 0.5.
    EXPECT_TRUE(fs::exists(png));
}

// A PDF's pages are counted from 1; a page past the last is said, not printed as nothing.
TEST_F(FileToolsCommandLine, APagePastTheLastFails) {
    const fs::path pdf = fs::path(NIVLET_FIXTURES) / "pdf-seeds";
    fs::path file;
    for (const auto& entry : fs::directory_iterator(pdf))
        if (entry.path().extension() == ".pdf" && (file.empty() || entry.path() < file)) file = entry.path();
    // Stops the test when the folder holds no PDF, since the runs below would otherwise be given
    // an empty path.
    ASSERT_FALSE(file.empty());
    // 9999 is a valid page number in form and is taken to lie past the end of the fixture, so the
    // status is 1 and not 2.
    const auto run = runCommandLine(builtProgram("nivlet-pdf-page"), {file.string(), "9999"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("nivlet-pdf-page: " + file.string() + " has ")) << run.err;
    EXPECT_EQ(run.out, "");
    // Page 1 of the same file must succeed, which shows that the file is readable and that only
    // the page number was refused.
    EXPECT_EQ(runCommandLine(builtProgram("nivlet-pdf-page"), {file.string(), "1"}).status, 0);
}

}  // namespace
}  // namespace nivlet::file_tools_command_line_test
