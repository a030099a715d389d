/*
 * Runs the built command-line programs with chosen words and checks exit status, standard output
 * and standard error together. One list of program names drives the help and unknown-option tests,
 * and the first test holds that list equal to the executables named in the CMake files, so a new
 * program fails here until it is listed. The last test works from its own table of faulty command
 * lines, each with the two lines it must print. Across the tests, status 0 goes with help, 2 with
 * a fault in the words, and 1 with a request that was understood but could not be carried out.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CommandLineRun.h"

namespace nivlet::command_line_help_test {
namespace {

using test::builtProgram;
using test::runCommandLine;

// Every program built under tools/, app/ and bridge/.
const std::vector<std::string> programs{"nivlet-library", "nivlet-import-reader", "nivlet-ask",
                                        "nivlet-pdf-page", "nivlet-frames",        "nivlet-folder",
                                        "nivlet-typeset",  "nivlet-figure",        "nivlet-app",
                                        "nivlet-mcp"};

// Splits at newlines and drops them. A newline at the very end adds no empty last line, so
// "a\nb\n" and "a\nb" both give {"a", "b"}, while a blank line in the middle is kept as an empty
// string. Empty text gives an empty vector, which callers must check before they index it.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The table below covers every program the build makes there: one added later cannot go
// without its help.
TEST(CommandLineHelp, TheTableHoldsEveryProgramTheToolsAppAndBridgeFoldersBuild) {
    // A set, so neither the order of the folders nor the order inside a CMake file matters in the
    // comparison.
    std::set<std::string> built;
    for (const char* folder : {"tools", "app", "bridge"}) {
        // A file that cannot be opened yields empty text and so no names; the comparison at the
        // end then reports its programs as missing.
        std::ifstream in(std::filesystem::path(NIVLET_SOURCE_DIR) / folder / "CMakeLists.txt");
        std::stringstream text;
        text << in.rdbuf();
        const std::string cmake = text.str();
        // The name may stand on the line after the bracket, as \s* also matches newlines. The
        // capture stops at the first character outside the class: "add_executable(nivlet-ask
        // main.cpp)" gives "nivlet-ask". A name built from a CMake variable is not matched.
        const std::regex executable(R"(add_executable\(\s*([A-Za-z0-9_-]+))");
        // The iterator refers to both the text and the expression while it runs, so each must be a
        // named object that outlives the loop, not a temporary.
        for (std::sregex_iterator it(cmake.begin(), cmake.end(), executable), end; it != end; ++it)
            built.insert((*it)[1]);
    }
    // Equality checks both directions: a program built but not listed fails, and so does one
    // listed but no longer built.
    EXPECT_EQ(built, std::set<std::string>(programs.begin(), programs.end()));
}

// Help that was asked for is a success: status 0, with the usage on standard output and nothing on
// standard error.
TEST(CommandLineHelp, HelpPrintsTheUsageOnStandardOutput) {
    for (const std::string& program : programs) {
        // Both spellings must behave alike for every program, including the app and the bridge.
        for (const char* asked : {"--help", "-h"}) {
            SCOPED_TRACE(program + " " + asked);
            const auto run = runCommandLine(builtProgram(program), {asked});
            EXPECT_EQ(run.status, 0);
            EXPECT_TRUE(run.out.starts_with("usage: " + program)) << run.out;
            EXPECT_EQ(run.err, "");
        }
    }
    // After a command, the usage of that command.
    const auto import = runCommandLine(builtProgram("nivlet-library"), {"import", "--help"});
    EXPECT_EQ(import.status, 0);
    // The prefix holds the general line followed at once by the line for import, so the lines of
    // another command in between would fail.
    EXPECT_TRUE(import.out.starts_with("usage: nivlet-library [--library FOLDER]\n  import [--no-recognize] [PATH...]\n"))
        << import.out;
    // The check above looks only at the beginning, so a long usage with the right first lines
    // would pass it; this bound on the bytes catches that.
    EXPECT_LT(import.out.size(), 600u) << "only the command's own lines";
}

// An unknown option is named on standard error with a one-line hint, and nothing runs. The
// app prints its usage as well; the bridge serves whatever it is given.
TEST(CommandLineHelp, AnUnknownOptionIsNamedWithAHint) {
    for (const std::string& program : programs) {
        // The bridge has no refusal to check here; its own expectations follow the loop.
        if (program == "nivlet-mcp") continue;
        SCOPED_TRACE(program);
        const auto run = runCommandLine(builtProgram(program), {"--bogus"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> lines = linesOf(run.err);
        // ASSERT, not EXPECT, because the next lines read lines[0], which does not exist when
        // nothing was printed. It ends the whole test, so later programs are not tried.
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines[0].starts_with(program + ": unknown ")) << run.err;
        EXPECT_NE(lines[0].find("\"--bogus\""), std::string::npos) << run.err;
        // The app is held only to its second line, and more may follow. at(1) throws when there is
        // no second line, which the test framework reports as a failure.
        if (program == "nivlet-app") {
            EXPECT_EQ(lines.at(1), "usage: nivlet-app") << "the launcher's arguments are no person's options";
        } else {
            // The first line was checked above and is put into the expected value as it came, so
            // this comparison fixes the second line and the count of exactly two.
            EXPECT_EQ(lines, (std::vector<std::string>{lines[0], "Try \"" + program + " --help\" for the usage."}));
        }
    }
    const auto bridge = runCommandLine(builtProgram("nivlet-mcp"), {"--bogus"});
    EXPECT_EQ(bridge.status, 0);
    // Joining the two outputs checks in one step that both are empty.
    EXPECT_EQ(bridge.out + bridge.err, "") << "at the end of its input it ends, as without the word";
}

// A word out of place is said as what it is, with the hint, never as an internal form and
// never as the whole usage.
TEST(CommandLineHelp, FaultsInTheWordsAreSaidOnStandardError) {
    // One faulty command line and the two lines it must print. Status 2 and an empty standard
    // output are common to every row and are checked in the loop.
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string said;  // the first line of standard error
        std::string hint;  // the second
    };
    // This hint goes with rows where the command is missing, unknown or not yet reached. Once
    // nivlet-library knows the command, the hint names that command too, as in the search hint
    // below.
    const std::string library = "Try \"nivlet-library --help\" for the usage.";
    const std::string search = "Try \"nivlet-library search --help\" for the usage.";
    // The hint depends on the program: a bad --limit for search in nivlet-library points to
    // "search --help", while a bad --limit for walk in nivlet-folder points to the help of the
    // whole program.
    const std::vector<Case> cases{
        {"nivlet-library", {"projcts"}, "nivlet-library: unknown command \"projcts\"", library},
        {"nivlet-library", {"help", "nosuch"}, "nivlet-library: unknown command \"nosuch\"", library},
        {"nivlet-library", {}, "nivlet-library: no command given", library},
        {"nivlet-library", {"--library"}, "nivlet-library: --library needs a value", library},
        {"nivlet-library",
         {"import", "--bogus", "x"},
         "nivlet-library: unknown option \"--bogus\"",
         "Try \"nivlet-library import --help\" for the usage."},
        {"nivlet-library",
         {"search", "--limit", "many", "tides"},
         "nivlet-library: --limit needs a whole number from 1 to 1000, not \"many\"",
         "Try \"nivlet-library search --help\" for the usage."},
        // Words that leave nothing to search for are refused as no words at all are.
        {"nivlet-library", {"search"}, "nivlet-library: search needs WORDS", search},
        {"nivlet-library", {"search", "*"}, "nivlet-library: search needs WORDS with a letter or a digit, not \"*\"", search},
        {"nivlet-library",
         {"search", "\"\""},
         "nivlet-library: search needs WORDS with a letter or a digit, not \"\"\"\"",
         search},
        {"nivlet-library",
         {"search", "--read", "\xF0\x9F\x99\x82", "&"},
         "nivlet-library: search needs WORDS with a letter or a digit, not \"\xF0\x9F\x99\x82 &\"",
         search},
        // A blank name would make "Untitled", or change nothing.
        {"nivlet-library", {"new-project", ""}, "nivlet-library: NAME is blank; give a name",
         "Try \"nivlet-library new-project --help\" for the usage."},
        {"nivlet-library", {"rename-project", "Reading", " \t"}, "nivlet-library: NAME is blank; give a name",
         "Try \"nivlet-library rename-project --help\" for the usage."},
        {"nivlet-library", {"new-folder", "Reading", "\n", "Top"}, "nivlet-library: NAME is blank; give a name",
         "Try \"nivlet-library new-folder --help\" for the usage."},
        {"nivlet-library", {"rename-folder", "Reading", "Top", "\u3000"}, "nivlet-library: NAME is blank; give a name",
         "Try \"nivlet-library rename-folder --help\" for the usage."},
        {"nivlet-library",
         {"highlight", "Tides"},
         "nivlet-library: wrong number of words for highlight",
         "Try \"nivlet-library highlight --help\" for the usage."},
        {"nivlet-library",
         {"ask", "--engine", "gpt", "Tides", "why?"},
         "nivlet-library: --engine is api, claude or codex, not \"gpt\"",
         "Try \"nivlet-library ask --help\" for the usage."},
        {"nivlet-folder",
         {"walk", "--limit", "x", "."},
         "nivlet-folder: --limit needs a whole number from 1 to 1000000, not \"x\"",
         "Try \"nivlet-folder --help\" for the usage."},
        {"nivlet-folder",
         {"cite", ".", "a.c", "one", "2", "quote"},
         "nivlet-folder: FROM needs a whole number, not \"one\"",
         "Try \"nivlet-folder --help\" for the usage."},
        {"nivlet-folder", {"wlak", "."}, "nivlet-folder: unknown command \"wlak\"", "Try \"nivlet-folder --help\" for the usage."},
        {"nivlet-figure", {"embed", "chart", "a.txt"}, "nivlet-figure: an embed is mermaid, math or html, not \"chart\"",
         "Try \"nivlet-figure --help\" for the usage."},
        {"nivlet-typeset", {"a.md", "a.png", "--scale", "0"}, "nivlet-typeset: --scale needs a number above 0 and at most 8, not \"0\"",
         "Try \"nivlet-typeset --help\" for the usage."},
        {"nivlet-pdf-page", {"a.pdf", "first"}, "nivlet-pdf-page: FIRST needs a whole number from 1 to 2147483647, not \"first\"",
         "Try \"nivlet-pdf-page --help\" for the usage."},
        {"nivlet-frames", {"--tags"}, "nivlet-frames: give one file", "Try \"nivlet-frames --help\" for the usage."},
        {"nivlet-ask", {"--engine", "api"}, "nivlet-ask: no question given", "Try \"nivlet-ask --help\" for the usage."},
        // The API engine does not stream: every such request would fail.
        {"nivlet-ask", {"--stream", "Why", "tides?"}, "nivlet-ask: --stream needs --engine claude or --engine codex",
         "Try \"nivlet-ask --help\" for the usage."},
        {"nivlet-import-reader",
         {"--memory-bytes=lots", "--", "a.pdf"},
         "nivlet-import-reader: --memory-bytes needs a number",
         "Try \"nivlet-import-reader --help\" for the usage."},
    };
    // Shared by all rows: each refusal has to come out the same with NIVLET_SUPPORT_DIR naming a
    // folder that is not expected to exist.
    test::CommandLineOptions elsewhere;
    elsewhere.environment["NIVLET_SUPPORT_DIR"] = "/nonexistent/nivlet-support";
    for (const Case& c : cases) {
        std::string words;
        // The joined words only label a failure. The program gets the vector itself, so an empty
        // or blank word such as " \t" stays one argument of its own.
        for (const std::string& word : c.arguments) words += " " + word;
        SCOPED_TRACE(c.program + words);
        const auto run = runCommandLine(builtProgram(c.program), c.arguments, elsewhere);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Comparing whole vectors allows exactly two lines, so a usage text printed after the hint
        // would fail.
        EXPECT_EQ(linesOf(run.err), (std::vector<std::string>{c.said, c.hint}));
    }
    // A question that begins with a dash follows "--".
    test::CommandLineOptions unkeyed;
    // An entry without a value leaves the run with no key, so the result does not depend on one
    // set where the tests run.
    unkeyed.environment["ANTHROPIC_API_KEY"] = std::nullopt;
    // Here -h is a word of the question. Taken as an option it would print the usage with status
    // 0, and taken as a fault it would give 2; status 1 shows that the question got as far as
    // needing a model.
    const auto dashed = runCommandLine(builtProgram("nivlet-ask"), {"--", "-h", "means", "what?"}, unkeyed);
    EXPECT_EQ(dashed.status, 1) << "asked, and refused for want of a key";
    // Only the first line is fixed; the text after it is free to change.
    EXPECT_TRUE(dashed.err.starts_with("nivlet-ask: Connect a model in Settings\n")) << dashed.err;
}

}  // namespace
}  // namespace nivlet::command_line_help_test
