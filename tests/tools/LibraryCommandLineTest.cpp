#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/CommandLineRun.h"
#include "support/TempFolder.h"

namespace nivlet::library_command_line_test {
namespace {

namespace fs = std::filesystem;

using test::CommandLineOptions;
using test::CommandLineRun;

// nivlet-library on a library folder of the test's own, in a UTF-8 locale.
struct LibraryCommandLine : ::testing::Test {
    test::TempFolder folder;
    fs::path library = folder.path() / "lib";

    CommandLineRun lib(std::vector<std::string> words, CommandLineOptions options = {}) {
        words.insert(words.begin(), {"--library", library.string()});
        options.environment.emplace("LC_ALL", "C.UTF-8");
        return test::runCommandLine(test::builtProgram("nivlet-library"), words, options);
    }

    fs::path write(const std::string& name, const std::string& text) {
        const fs::path file = folder.path() / "in" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

// A command that only reads refuses a folder that holds no library, and leaves it as it was;
// one that adds makes the library and says so.
TEST_F(LibraryCommandLine, OnlyCommandsThatAddMakeALibrary) {
    const fs::path mistyped = folder.path() / "MISTYPED";
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"projects"}, {"search", "tides"}, {"backups"}, {"backup"}, {"highlights"},
          {"read", "Tides"}, {"restore", "library-x.sqlite"}, {"new-folder", "Reading", "Notes"}}) {
        SCOPED_TRACE(words.front());
        library = mistyped;
        const auto run = lib(words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "nivlet-library: no library in " + mistyped.string() +
                               "; import, new-project or open makes one there\n");
        EXPECT_FALSE(fs::exists(mistyped));
    }
    library = folder.path() / "new";
    const auto made = lib({"new-project", "Shore"});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.out, "made project Shore\n");
    EXPECT_EQ(made.err, "nivlet-library: made a new library in " + library.string() + "\n");
    const auto listed = lib({"projects"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
}

// The tally says what this run did and what is left, not what the queue's earlier runs did;
// a restore that takes the queue back changes nothing of it.
TEST_F(LibraryCommandLine, TheTallySaysWhatThisRunDid) {
    const fs::path tides = write("Tides.txt", "The moon pulls the sea twice a day.\n");
    const fs::path waves = write("Waves.md", "# Waves\n\nWaves break on the shore.\n");
    const fs::path copy = write("Copy.txt", "The moon pulls the sea twice a day.\n");
    const fs::path key = write("Slides.key", "not a presentation");

    const auto first = lib({"import", tides.string(), waves.string(), key.string()});
    EXPECT_EQ(first.status, 1) << "a file failed";
    EXPECT_EQ(first.out, "imported Tides (8 words)\nimported Waves (6 words)\nfailed " + key.string() +
                             ": Can't open .key files yet\n"
                             "this run: imported 2, duplicates 0, failed 1; left in the queue: 0\n");
    const auto backup = lib({"backup"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    const std::string name = backup.out.substr(5, backup.out.find(' ', 5) - 5);

    const auto again = lib({"import", copy.string()});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "already in the library: Tides (" + copy.string() +
                             ")\nthis run: imported 0, duplicates 1, failed 0; left in the queue: 0\n");
    const auto none = lib({"import"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "this run: imported 0, duplicates 0, failed 0; left in the queue: 0\n");

    ASSERT_EQ(lib({"restore", name}).status, 0);
    EXPECT_EQ(lib({"import"}).out, "this run: imported 0, duplicates 0, failed 0; left in the queue: 0\n");
}

// On a terminal the file being read is shown on standard error, and taken back before its own
// line; anywhere else nothing extra is written.
TEST_F(LibraryCommandLine, ProgressShowsOnATerminalOnly) {
    std::vector<std::string> words{"import"};
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        words.push_back(write(name, std::string("The text of ") + name + " is short.\n").string());

    const auto piped = lib(words);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "nivlet-library: made a new library in " + library.string() + "\n");

    fs::remove_all(library);
    CommandLineOptions terminal;
    terminal.errorOnTerminal = true;
    const auto shown = lib(words, terminal);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, piped.out);
    for (const char* line : {"\rimporting 1 of 3: one.txt\x1B[K", "\rimporting 2 of 3: two.txt\x1B[K",
                             "\rimporting 3 of 3: three.txt\x1B[K"})
        EXPECT_NE(shown.err.find(line), std::string::npos) << line;
    // Each is taken back before the file's own line is printed.
    std::size_t cleared = 0;
    for (std::size_t at = shown.err.find("\r\x1B[K"); at != std::string::npos; at = shown.err.find("\r\x1B[K", at + 1))
        ++cleared;
    EXPECT_EQ(cleared, 3u) << shown.err;
}

// Ctrl-C stops the run at once, says what it did and what is left, and ends as interrupted.
TEST_F(LibraryCommandLine, CtrlCStopsTheImportAndEndsInterrupted) {
    for (int i = 1; i <= 300; ++i)
        write("notes/note" + std::to_string(i) + ".md", "# Note " + std::to_string(i) + "\n\nKeeper of the light.\n");
    CommandLineOptions ctrlC;
    ctrlC.interruptWhen = [](const std::string& out) { return out.find("imported") != std::string::npos; };
    const auto run = lib({"import", (folder.path() / "in").string()}, ctrlC);
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\nstopped; this run: imported [0-9]+, duplicates 0, failed 0; "
                                                      "left in the queue: [1-9][0-9]*\n$")))
        << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 200));
    const auto rest = lib({"import"});
    EXPECT_EQ(rest.status, 0);
    EXPECT_NE(rest.out.find("; left in the queue: 0\n"), std::string::npos);
}

// Tidying a library that cannot be read removes none of its dated copies, however old, and
// says how to put one back; once it reads again, the newest copy stays whatever its age.
TEST_F(LibraryCommandLine, TidyKeepsTheCopiesOfALibraryThatCannotBeRead) {
    ASSERT_EQ(lib({"import", write("Tides.txt", "The moon pulls the sea twice a day.\n").string()}).status, 0);
    // Two copies made now, then dated as if made long ago (a backup prunes what is old).
    std::vector<std::string> made;
    for (int copy = 0; copy < 2; ++copy) {
        const auto run = lib({"backup"});
        ASSERT_EQ(run.status, 0) << run.err;
        made.push_back(run.out.substr(5, run.out.find(' ', 5) - 5));
    }
    const std::vector<std::string> old{"library-20200101T000000Z-v29.sqlite", "library-20200201T000000Z-v29.sqlite"};
    for (std::size_t k = 0; k < old.size(); ++k) fs::rename(library / "Backups" / made[k], library / "Backups" / old[k]);
    std::ofstream(library / "library.sqlite", std::ios::binary) << "no longer a database";

    const auto refused = lib({"tidy"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "nivlet-library: no backup was removed: the library cannot be opened and checked, and its dated copies "
              "may be all that is left of it\n"
              "nivlet-library: The library cannot be read and is left as it was. Dated copies, if any: " +
                  (library / "Backups").string() +
                  "\ndated copies, newest first:\n  " + old[1] + "  version 29\n  " + old[0] +
                  "  version 29\nput one in its place with: nivlet-library --library " + library.string() +
                  " restore NAME\n");
    for (const std::string& name : old) EXPECT_TRUE(fs::exists(library / "Backups" / name)) << name;

    ASSERT_EQ(lib({"restore", old[1]}).status, 0);
    const auto tidied = lib({"tidy"});
    EXPECT_EQ(tidied.status, 0) << tidied.err;
    EXPECT_EQ(tidied.out, "1 backups kept\n");
    EXPECT_TRUE(fs::exists(library / "Backups" / old[1]));
    EXPECT_FALSE(fs::exists(library / "Backups" / old[0]));
}

// Projects and folders may share a name: listings show their ids, and a name several share is
// refused with each of them listed, so that one can be named by its id.
TEST_F(LibraryCommandLine, ProjectsAndFoldersOfOneNameAreToldApart) {
    ASSERT_EQ(lib({"new-project", "Notes"}).status, 0);
    ASSERT_EQ(lib({"new-project", "Notes"}).status, 0);
    const auto listed = lib({"projects"});
    const std::regex project("(?:^|\n)Notes  \\(0 documents\\)  ([0-9A-F-]{36})(?=\n)");
    std::vector<std::string> ids;
    for (std::sregex_iterator it(listed.out.begin(), listed.out.end(), project), end; it != end; ++it)
        ids.push_back((*it)[1]);
    ASSERT_EQ(ids.size(), 2u) << listed.out;

    const auto refused = lib({"new-folder", "Notes", "Rocks"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    const std::regex candidates("nivlet-library: 2 projects are named Notes; name one by its id:\n"
                                "  " + ids[0] + "  \\(0 documents\\)  made .+\n"
                                "  " + ids[1] + "  \\(0 documents\\)  made .+\n");
    EXPECT_TRUE(std::regex_match(refused.err, candidates)) << refused.err;

    EXPECT_EQ(lib({"new-folder", ids[1], "Rocks"}).status, 0);
    EXPECT_EQ(lib({"new-folder", ids[1], "Rocks"}).status, 0);
    const auto folders = lib({"rename-folder", ids[1], "Rocks", "Stones"});
    EXPECT_EQ(folders.status, 1);
    EXPECT_TRUE(folders.err.starts_with("nivlet-library: 2 folders of Notes are Rocks; name one by its id:\n  "))
        << folders.err;
    const std::regex folder("\n  Rocks/  ([0-9A-F-]{36})\n");
    std::smatch found;
    const std::string tree = lib({"projects"}).out;
    ASSERT_TRUE(std::regex_search(tree, found, folder)) << tree;
    const auto renamed = lib({"rename-folder", ids[1], found[1], "Stones"});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_NE(renamed.out.find("\n  Stones/  " + found[1].str() + "\n"), std::string::npos) << renamed.out;
}

// A Latin-1 file name gives a title a person reads; a message about the path keeps its bytes,
// escaped.
TEST_F(LibraryCommandLine, ALatinOneFileNameGivesAReadableTitle) {
    const fs::path resume = write("r\xE9sum\xE9.txt", "Ten years of keeping the light.\n");
    const fs::path slides = write("r\xE9sum\xE9.key", "not a presentation");
    const auto run = lib({"import", resume.string(), slides.string()});
    EXPECT_EQ(run.out, "imported r\u00E9sum\u00E9 (6 words)\n"
                       "failed " + (folder.path() / "in").string() + "/r\\xE9sum\\xE9.key: Can't open .key files yet\n"
                       "this run: imported 1, duplicates 0, failed 1; left in the queue: 0\n");
    EXPECT_NE(lib({"read", "r\u00E9sum\u00E9"}).out.find("r\u00E9sum\u00E9\n  state: "), std::string::npos);
}

// Words of the sentence that do not stand together find no sentence, and the refusal says why.
TEST_F(LibraryCommandLine, HighlightWordsMustStandTogether) {
    const fs::path tides = write("Tides.txt", "The moon pulls the sea twice a day.\n");
    ASSERT_EQ(lib({"import", tides.string()}).status, 0);
    const auto apart = lib({"highlight", "Tides", "moon", "sea", "day"});
    EXPECT_EQ(apart.status, 1);
    EXPECT_EQ(apart.err, "nivlet-library: no sentence of Tides holds those words one after another; give words "
                         "that stand together in the sentence\n");
    const auto together = lib({"highlight", "Tides", "moon", "pulls", "the", "sea"});
    EXPECT_EQ(together.status, 0) << together.err;
    EXPECT_EQ(together.out, "highlighted: The moon pulls the sea twice a day.\n");
}

// Asked with no way to reach a model, nothing is said to be sent, and the failure is said once,
// in words, with how to connect one from the command line.
TEST_F(LibraryCommandLine, AQuestionThatCannotBeSentSaysSo) {
    const fs::path tides = write("Tides.txt", "The moon pulls the sea twice a day.\n");
    ASSERT_EQ(lib({"import", tides.string()}).status, 0);
    CommandLineOptions unkeyed;
    unkeyed.environment["ANTHROPIC_API_KEY"] = std::nullopt;
    const auto asked = lib({"ask", "Tides", "What", "pulls", "the", "sea?"}, unkeyed);
    EXPECT_EQ(asked.status, 1);
    EXPECT_EQ(asked.out, "");
    EXPECT_EQ(asked.err, "nivlet-library: Connect a model in Settings\n"
                         "Put an Anthropic API key in ANTHROPIC_API_KEY, or use --engine claude or --engine codex\n");
}

}  // namespace
}  // namespace nivlet::library_command_line_test
