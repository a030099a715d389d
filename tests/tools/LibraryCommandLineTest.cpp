#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/CommandLineRun.h"
#include "support/LibraryFixtures.h"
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

// Text nested past what the importer follows is left out, and the import's line says so; a
// file nested within the limit gets the plain line.
TEST_F(LibraryCommandLine, TextNestedTooDeepIsSaidToBeLeftOut) {
    auto nestedList = [](const std::string& title, int depth) {
        std::string text = "# " + title + "\n\n";
        for (int level = 0; level < depth; ++level)
            text += std::string(static_cast<std::size_t>(2 * level), ' ') + "- item " + std::to_string(level) + "\n";
        return text;
    };
    const fs::path deep = write("Deep.md", nestedList("Deep", 300));
    const fs::path shallow = write("Shallow.md", nestedList("Shallow", 20));
    const auto run = lib({"import", deep.string(), shallow.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::regex lines(
        "imported Deep \\(([0-9]+) words\\); text nested too deep was left out\n"
        "imported Shallow \\(41 words\\)\n"
        "this run: imported 2, duplicates 0, failed 0; left in the queue: 0\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(run.out, found, lines)) << run.out;
    EXPECT_LT(std::stoi(found[1]), 601);  // 1 + 2 × 300 words were written
    EXPECT_EQ(run.err, "nivlet-library: made a new library in " + library.string() + "\n");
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

// A folder given to import that stands for no file says why, and fails the command: hidden
// entries and links are left out, and an empty folder holds nothing.
TEST_F(LibraryCommandLine, AFolderWithNothingToImportSaysWhy) {
    const fs::path outside = write("Tides.md", "# Tides\n\nThe moon pulls the sea.\n");
    const fs::path left = folder.path() / "left";
    fs::create_directories(left / ".git");
    std::ofstream(left / ".git" / "HEAD") << "ref: refs/heads/main\n";
    std::ofstream(left / ".notes.md") << "# Hidden\n";
    fs::create_symlink(outside, left / "linked.md");
    fs::create_directory_symlink(outside.parent_path(), left / "linked-folder");
    const fs::path empty = folder.path() / "empty";
    fs::create_directories(empty / "inner");

    const auto run = lib({"import", left.string(), empty.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "this run: imported 0, duplicates 0, failed 0; left in the queue: 0\n");
    EXPECT_EQ(run.err, "nivlet-library: no file to import in " + left.string() +
                           ": it holds only 2 hidden files or folders and 2 links, which are left out\n"
                           "nivlet-library: no file to import in " + empty.string() + ": it holds no files\n"
                           "nivlet-library: made a new library in " + library.string() + "\n");

    // Beside a folder that has files, the empty one is still said, and still fails the command.
    const auto mixed = lib({"import", outside.parent_path().string(), empty.string()});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.out, "imported Tides (6 words)\nthis run: imported 1, duplicates 0, failed 0; left in the queue: 0\n");
    EXPECT_EQ(mixed.err, "nivlet-library: no file to import in " + empty.string() + ": it holds no files\n");
}

// A name the command line cannot find is said as such (status 1, nothing on standard output),
// and so is a move that would change nothing.
TEST_F(LibraryCommandLine, WhatNamesNothingOrChangesNothingIsSaid) {
    const fs::path tides = write("Tides.txt", "The moon pulls the sea twice a day.\n");
    ASSERT_EQ(lib({"import", tides.string()}).status, 0);
    ASSERT_EQ(lib({"new-folder", "Reading", "Shore"}).status, 0);
    ASSERT_EQ(lib({"new-project", "Sea"}).status, 0);
    const std::string absent = "0F4C1C5E-8F57-4C1B-9D7B-1B3E4A6E2D10";
    struct Case {
        std::vector<std::string> words;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {{"rename-project", "Nosuch", "Other"}, "nivlet-library: no project named Nosuch\n"},
             {{"file", "Tides", "Nosuch"}, "nivlet-library: no project named Nosuch\n"},
             {{"rename-folder", "Reading", "Nosuch", "Other"}, "nivlet-library: Reading has no folder named Nosuch\n"},
             {{"search", "--in", absent, "moon"}, "nivlet-library: no document is named " + absent + "\n"},
             {{"file", "Tides", "Reading"}, "nivlet-library: already filed in Reading; nothing changed\n"},
         }) {
        SCOPED_TRACE(c.words.front() + " " + c.words[1]);
        const auto run = lib(c.words);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.said);
    }
    // Into a folder, and back to the top, each is a move; the same again is not.
    EXPECT_EQ(lib({"file", "Tides", "Reading", "Shore"}).out, "filed in Reading\n");
    const auto again = lib({"file", "Tides", "Reading", "Shore"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "nivlet-library: already filed in Reading / Shore; nothing changed\n");
    EXPECT_EQ(lib({"file", "Tides", "Reading"}).status, 0);
    EXPECT_EQ(lib({"file", "Tides", "Sea"}).out, "filed in Sea\n");
    // An id that names a document is searched.
    std::smatch id;
    const std::string tree = lib({"projects"}).out;
    ASSERT_TRUE(std::regex_search(tree, id, std::regex("\n  Tides  ([0-9A-F-]{36})\n"))) << tree;
    EXPECT_TRUE(lib({"search", "--in", id[1], "moon"}).out.starts_with("1 passage, not widened\n"));
}

// A restore names the folder that keeps the library it replaced, and for how long: what was
// added after the backup is there and nowhere else.
TEST_F(LibraryCommandLine, RestoreSaysWhereTheReplacedLibraryIsKept) {
    ASSERT_EQ(lib({"import", write("Tides.txt", "The moon pulls the sea twice a day.\n").string()}).status, 0);
    const auto backup = lib({"backup"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    const std::string name = backup.out.substr(5, backup.out.find(' ', 5) - 5);
    ASSERT_EQ(lib({"import", write("Waves.txt", "Waves break on the shore at dusk.\n").string()}).status, 0);

    const auto restored = lib({"restore", name});
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(restored.err, "");
    std::smatch kept;
    const std::regex said("^restored " + name + "\n"
                          "the library it replaced, with all that was added after that backup, is in (" +
                          (library / "Backups").string() +
                          "/replaced-[0-9TZ]+-[0-9A-F]{8}); it is kept 14 days \\(a backup or tidy after that removes "
                          "it\\)\n");
    ASSERT_TRUE(std::regex_search(restored.out, kept, said)) << restored.out;
    EXPECT_EQ(lib({"search", "shore"}).out.find("Waves"), std::string::npos) << "gone from the library";
    library = kept[1].str();
    EXPECT_NE(lib({"search", "shore"}).out.find("Waves"), std::string::npos) << "kept in the replaced folder";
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

// A sentence of Japanese or Chinese is highlighted from words of it, written as they stand or
// with spaces between them; its words are counted as the word tokenizer cuts them.
TEST_F(LibraryCommandLine, HighlightsSentencesOfJapaneseAndChinese) {
    ASSERT_EQ(lib({"import", write("日本.txt", "日本の首都は東京です。首都には多くの人が住んでいます。\n").string(),
                   write("北京.txt", "北京是中国的首都。北京有很多历史名胜。\n").string()})
                  .status,
              0);
    struct Case {
        std::vector<std::string> words;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"日本", "日本の首都は東京です。"}, "highlighted: 日本の首都は東京です。"},
        {{"日本", "首都", "に", "は", "多く"}, "highlighted: 首都には多くの人が住んでいます。"},
        {{"日本", "人が住んで"}, "already highlighted: 首都には多くの人が住んでいます。"},
        {{"北京", "中国的首都"}, "highlighted: 北京是中国的首都。"},
        {{"北京", "有", "很多", "历史"}, "highlighted: 北京有很多历史名胜。"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"highlight"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        const auto run = lib(words);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.said + "\n") << c.words[1];
    }
    const auto few = lib({"highlight", "日本", "首都は"});
    EXPECT_EQ(few.status, 1);
    EXPECT_EQ(few.err, "nivlet-library: give three words or more of the sentence to highlight\n");
    const auto apart = lib({"highlight", "日本", "東京", "首都", "人"});
    EXPECT_EQ(apart.status, 1);
    EXPECT_NE(apart.err.find("holds those words one after another"), std::string::npos) << apart.err;
    const auto found = lib({"search", "首都"});
    EXPECT_NE(found.out.find("\n   日本の[首都]は東京です。[首都]には多くの人が住んでいます。\n"), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("\n   北京是中国的[首都]。北京有很多历史名胜。\n"), std::string::npos) << found.out;
}

// A library from before the stemming index, whose upgrade empties the passage index, is
// indexed again by the first command that reads it: on a terminal the count goes by; the line
// after says how many; the next command has nothing left to index.
TEST_F(LibraryCommandLine, AnUpgradedLibraryIsIndexedBeforeItIsSearched) {
    fs::create_directories(library);
    librarytest::makeLibraryAt(library / "library.sqlite", 16);
    librarytest::giveReadableBodies(library / "library.sqlite", {"The moon pulls the sea.",
                                                                 "Spring tides follow the full moon.",
                                                                 "Waves break on the shore."});
    CommandLineOptions terminal;
    terminal.errorOnTerminal = true;
    const auto first = lib({"search", "moon"}, terminal);
    EXPECT_EQ(first.status, 0);
    EXPECT_TRUE(first.out.starts_with("2 passages, not widened\n")) << first.out;
    EXPECT_NE(first.err.find("\rindexing for search: 3 of 3\x1B[K\r\x1B[K"
                             "nivlet-library: indexed 3 documents and notes for search"),
              std::string::npos)
        << first.err;
    const auto again = lib({"search", "moon"});
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.err, "");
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
