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

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path file = folder.path() / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

// What cannot be done fails, says why on standard error, and writes nothing.
TEST_F(FileToolsCommandLine, WhatCannotBeDoneFailsAndWritesNothing) {
    const fs::path notes = write("notes.md", "# Tides\n\nThe moon pulls the sea.\n");
    const fs::path missing = folder.path() / "missing.md";
    const fs::path png = folder.path() / "out.png";
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases{
        {"nivlet-typeset", {missing.string(), png.string()}, "nivlet-typeset: " + missing.string() + ": No such file or directory\n"},
        {"nivlet-typeset", {folder.path().string(), png.string()}, "nivlet-typeset: " + folder.path().string() + ": is a folder\n"},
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
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(fs::exists(png));
        EXPECT_FALSE(fs::exists(folder.path() / "page" / "figure.html"));
    }
    const auto drawn = runCommandLine(builtProgram("nivlet-typeset"), {notes.string(), png.string(), "--section", "0"});
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_TRUE(fs::exists(png));
}

// A PDF's pages are counted from 1; a page past the last is said, not printed as nothing.
TEST_F(FileToolsCommandLine, APagePastTheLastFails) {
    const fs::path pdf = fs::path(NIVLET_FIXTURES) / "pdf-seeds";
    fs::path file;
    for (const auto& entry : fs::directory_iterator(pdf))
        if (entry.path().extension() == ".pdf" && (file.empty() || entry.path() < file)) file = entry.path();
    ASSERT_FALSE(file.empty());
    const auto run = runCommandLine(builtProgram("nivlet-pdf-page"), {file.string(), "9999"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.starts_with("nivlet-pdf-page: " + file.string() + " has ")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(runCommandLine(builtProgram("nivlet-pdf-page"), {file.string(), "1"}).status, 0);
}

}  // namespace
}  // namespace nivlet::file_tools_command_line_test
