// nivlet-library: opens a library folder, brings its database up to date, lists, makes,
// tidies and restores its dated backups, imports files and folders and searches them, and
// shows (and makes) a document's highlights and read state, lists its margin notes and decides
// the edits proposed for it (MarginCommands.cpp), and lists and changes projects and their
// folders (ProjectCommands.cpp); prints, asks for and stores section plans and summaries
// (PlanCommands.cpp).

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ModelWork.h"
#include "Shown.h"
#include "library/LibraryStore.h"
#include "reading/FoldedWords.h"
#include "reading/ReadingPlan.h"
#include "AskCommand.h"
#include "DocumentNames.h"
#include "ForgetCommand.h"
#include "ImportCommand.h"
#include "IndexBackfill.h"
#include "PageCommand.h"
#include "MarginCommands.h"
#include "PlanCommands.h"
#include "ProjectCommands.h"
#include "SearchCommand.h"
#include "ToolsCommand.h"

namespace {

using namespace nivlet;
using namespace nivlet::tools;

constexpr const char* usage =
    "usage: nivlet-library [--library FOLDER] COMMAND\n"
    "       nivlet-library COMMAND --help   the usage of one command\n"
    "\n"
    "The library is FOLDER/library.sqlite, or the one in the support folder. Only import, new-project\n"
    "and open make a library where there is none; every other command refuses such a folder.\n"
    "Every command but backups, backup, restore, tidy and forget first indexes for search what is not\n"
    "indexed yet, as in a library brought up from an older version.\n"
    "\n"
    "commands:\n"
    "  open            open the library, bringing it up to date, and show its tables\n"
    "  backups         list the dated backups in the Backups folder beside the library, newest first\n"
    "  backup          make a dated backup now\n"
    "  tidy            remove leftovers of interrupted work, backups older than 14 days (never the newest,\n"
    "                  and none while the library cannot be read) and unused image copies\n"
    "  restore NAME    put the backup named NAME (as listed) in place of the library; refused while\n"
    "                  nivlet-app or another command has the library open. What was added after\n"
    "                  the backup is kept only with the replaced library, in a folder in Backups,\n"
    "                  for 14 days\n"
    "  import [--no-recognize] [PATH...]\n"
    "                  queue files and folders (all files beneath, hidden ones left out) and\n"
    "                  import everything queued, one line per file, into the oldest project\n"
    "                  (Reading, made when there is none); a second run resumes what a stopped\n"
    "                  or killed run left; Ctrl-C stops it. On a terminal the file being read is\n"
    "                  shown. Scanned pages of PDF files are recognised as text unless\n"
    "                  --no-recognize is given\n"
    "  search [--read] [--in ID]... [--limit N] WORDS...\n"
    "                  list the passages that match, best first, each with its document's id\n"
    "                  and the words found in [ ];\n"
    "                  dates such as \"last week\" or \"in March\" limit them to what was read then;\n"
    "                  --read searches what was read, --in only the documents with those ids;\n"
    "                  --limit lists up to N (10 unless given), at most five of one document\n"
    "                  unless --in is given\n"
    "\n"
    "DOCUMENT is a document's id, or its exact title when no other document has that title;\n"
    "listings show each document's id:\n"
    "  highlights [DOCUMENT]   list the highlights of DOCUMENT (or of the library), newest first\n"
    "  highlight DOCUMENT WORDS...\n"
    "                  highlight the sentence that holds WORDS (three or more, one after another)\n"
    "  read DOCUMENT   show the document's read state and the state of each section\n"
    "  mark-read DOCUMENT [N]  mark section N (from 1), or the whole document, read\n";

std::string usageText() {
    return std::string(usage) + tools::toolsUsage + tools::marginUsage + tools::askUsage + tools::pageUsage +
           tools::planUsage + tools::forgetUsage + tools::projectUsage;
}

void showTables(LibraryStore& store) {
    store.withDatabase([](LibraryDatabase& database) {
        auto& db = database.connection();
        std::cout << "library: version " << db.userVersion() << "\n";
        database.read([&] {
            std::vector<std::string> tables;
            {
                SQLiteDatabase::Rows rows(db,
                                          "SELECT name FROM sqlite_schema WHERE type = 'table' "
                                          "AND name NOT LIKE 'sqlite_%' AND name NOT LIKE '%_fts_%' ORDER BY name");
                while (rows.next()) tables.push_back(*rows.text(0));
            }
            for (const auto& table : tables) {
                // Table names come from the schema itself and are quoted as identifiers.
                std::string quoted = "\"";
                for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                quoted += '"';
                const auto rows = db.integerValue("SELECT count(*) FROM " + quoted).value_or(0);
                std::cout << "  " << shown(table) << ": " << rows << (rows == 1 ? " row" : " rows") << "\n";
            }
        });
    });
}

void showBackup(const LibraryBackup& backup) {
    std::cout << shown(backup.path.filename().string()) << "  " << LibraryBackups::dateText(backup.date) << "  version "
              << backup.schema << "\n";
}

std::optional<ReadingPlan> planOf(LibraryStore& store, const LibrarySummary& summary) {
    auto entry = store.loadEntry(summary.id);
    if (!entry) return std::nullopt;
    return ReadingPlan(std::move(entry->document));
}

std::vector<IndexSpan> sectionRanges(const ReadingPlan& plan) {
    std::vector<IndexSpan> ranges;
    for (const auto& section : plan.sections) ranges.push_back(section.tokens);
    return ranges;
}

int showHighlights(LibraryStore& store, const std::optional<UUID>& document) {
    const auto highlights = store.highlights(document);
    if (highlights.empty()) std::cout << "no highlights\n";
    for (const Highlight& h : highlights) {
        std::cout << label(h.colour) << "  " << shown(h.sourceLine()) << "  "
                  << ReadState::shortDate(h.highlightedAt, systemNow(), Calendar::current())
                  << (h.documentID ? "  " + h.documentID->string() : "") << "\n";
        std::cout << "  \"" << shownOnOneLine(h.text) << "\"\n";
        if (h.why) std::cout << "  why: " << shown(*h.why) << "\n";
    }
    return 0;
}

int highlightSentence(LibraryStore& store, const LibrarySummary& summary, const std::vector<std::string>& words) {
    std::string quote;
    for (const auto& word : words) quote += (quote.empty() ? "" : " ") + word;
    if (quoteWordCount(quote) < quoteWordsLeast) {
        std::cerr << "nivlet-library: give three words or more of the sentence to highlight\n";
        return 1;
    }
    const auto plan = planOf(store, summary);
    const auto index = plan ? sentenceIndex(quote, plan->sentences) : std::nullopt;
    if (!index) {
        std::cerr << "nivlet-library: no sentence of " << shown(summary.title)
                  << " holds those words one after another; give words that stand together in the sentence\n";
        return 1;
    }
    const ReadingPlan::Sentence& sentence = plan->sentences[static_cast<std::size_t>(*index)];
    Highlight h;
    h.id = UUID::random();
    h.kind = Highlight::Kind::sentence;
    h.text = sentence.text;
    h.sentence = sentence.text;
    h.sentenceID = sentence.id;
    h.block = sentence.block;
    h.words = plan->wordRangeOfSentence(*index);
    h.documentID = summary.id;
    h.documentTitle = summary.title;
    h.highlightedAt = systemNow();
    const auto outcome = store.addHighlight(h);
    std::cout << (outcome.isAdded() ? "highlighted: " : "already highlighted: ")
              << shownOnOneLine(outcome.highlight().text) << "\n";
    return 0;
}

int showRead(LibraryStore& store, const LibrarySummary& summary) {
    const Date now = systemNow();
    const Calendar calendar = Calendar::current();
    const DocumentRead& read = summary.read;
    std::optional<std::string> through;
    if (summary.wordCount > 0) through = std::to_string(summary.wordsRead * 100 / summary.wordCount) + "%";
    std::cout << shown(summary.title) << "\n";
    std::cout << "  state: " << read.state().line(read.date(), now, calendar) << "\n";
    std::cout << "  reading: " << read.readLine(through, now, calendar) << "\n";
    const auto plan = planOf(store, summary);
    if (!plan) return 0;
    const auto reads = store.sectionReads(summary.id);
    for (const auto& section : plan->sections) {
        const auto state = ReadRule::state(section.tokens, reads);
        std::cout << "  " << section.index + 1 << "  tokens " << section.tokens.lower << "-" << section.tokens.upper
                  << "  " << (state ? state->first.line(state->second, now, calendar) : "Unread")
                  << (section.title ? "  " + shown(*section.title) : "") << "\n";
    }
    return 0;
}

// `section` counts from 1; none marks the whole document.
int markRead(LibraryStore& store, const LibrarySummary& summary, std::optional<std::int64_t> section) {
    const auto plan = planOf(store, summary);
    const auto ranges = plan ? sectionRanges(*plan) : std::vector<IndexSpan>{};
    std::optional<IndexSpan> range;
    if (section) {
        if (*section > static_cast<std::int64_t>(ranges.size())) {
            std::cerr << "nivlet-library: " << shown(summary.title) << " has sections 1 to " << ranges.size() << "\n";
            return 1;
        }
        range = ranges[static_cast<std::size_t>(*section - 1)];
    }
    store.markRead(summary.id, range, ranges, systemNow());
    return showRead(store, *store.summary(summary.id));
}

// The block of the usage that tells of `command`: its line, with the lines that go on under
// it; the whole usage when no line starts with it.
std::string commandUsage(const std::string& command) {
    const std::string text = usageText();
    std::size_t start = 0;
    for (; start < text.size(); start = text.find('\n', start) + 1) {
        const std::string_view line = std::string_view(text).substr(start, text.find('\n', start) - start);
        const bool leads = line.starts_with("  " + command) &&
                           (line.size() == command.size() + 2 || line[command.size() + 2] == ' ');
        if (leads || line.find(", " + command + " ") != std::string_view::npos) break;
        if (text.find('\n', start) == std::string::npos) return text;
    }
    if (start >= text.size()) return text;
    std::size_t end = text.find('\n', start) + 1;
    // The lines that go on under it are indented deeper than a command's own.
    while (end < text.size() && text.compare(end, 3, "   ") == 0) end = text.find('\n', end) + 1;
    return "usage: nivlet-library [--library FOLDER]\n" + text.substr(start, end - start);
}

const std::set<std::string>& documentCommands() {
    static const std::set<std::string> commands{"highlights", "highlight", "read", "mark-read", "notes", "proposals"};
    return commands;
}

// Whether the command works on what the library holds, and so wants its search index whole
// first: all but those that handle its files (dated copies) or erase from it.
bool searchesLibrary(const std::string& command) {
    static const std::set<std::string> others{"backups", "backup", "restore", "tidy", "forget"};
    return !others.contains(command);
}

// Whether the command makes the library when there is none: it adds to it, or opens it.
bool makesLibrary(const std::string& command) {
    return command == "import" || command == "new-project" || command == "open";
}

// The words of one command, between `least` and `most` of them.
std::vector<std::string> wordsOf(const std::string& command, Arguments& in, std::size_t least, std::size_t most) {
    std::vector<std::string> words = in.rest();
    if (words.size() < least || words.size() > most) throw UsageFault{"wrong number of words for " + command};
    return words;
}

// The work of a command that names a document by id or title.
CommandWork documentWork(const std::string& command, Arguments& in) {
    const bool many = command == "highlight";
    const std::vector<std::string> words =
        wordsOf(command, in, command == "highlights" ? 0 : many ? 2 : 1, command == "mark-read" ? 2 : many ? SIZE_MAX : 1);
    std::optional<std::int64_t> section;
    if (command == "mark-read" && words.size() == 2) section = wholeNumber("N", words[1], 1, 1000000);
    return [command, words, section](LibraryStore& store) {
        if (words.empty()) return showHighlights(store, std::nullopt);
        // A document that left the library keeps its highlights under its id.
        const auto id = UUID::parse(words[0]);
        if (command == "highlights" && id) return showHighlights(store, id);
        const auto summary = documentNamed(store, words[0], std::cerr);
        if (!summary) return 1;
        if (command == "highlights") return showHighlights(store, summary->id);
        if (command == "highlight") return highlightSentence(store, *summary, {words.begin() + 1, words.end()});
        if (command == "read") return showRead(store, *summary);
        if (command == "notes") return showMarginNotes(store, *summary);
        if (command == "proposals") return showProposals(store, *summary);
        return markRead(store, *summary, section);
    };
}

// `work`, which calls a model, perhaps through its command-line tool: a signal stops that tool
// too, and on a terminal a line shows the wait.
CommandWork asModelWork(CommandWork work) {
    return [work = std::move(work)](LibraryStore& store) {
        return tools::modelWork([&] { return work(store); });
    };
}

// Reads the words of `command` and gives its work; what is wrong with them is thrown.
CommandWork commandWork(const std::string& command, Arguments& in) {
    if (command == "import") return importCommand(std::move(in));
    if (command == "search") return searchCommand(std::move(in));
    if (command == "tools") return toolsCommand(std::move(in));
    if (command == "ask") return asModelWork(askCommand(std::move(in)));
    if (command == "page") return asModelWork(pageCommand(std::move(in)));
    if (isPlanCommand(command)) return asModelWork(planCommand(command, std::move(in)));
    if (isProjectCommand(command)) return projectCommand(command, std::move(in));
    if (documentCommands().contains(command)) return documentWork(command, in);
    if (command == "forget") {
        if (in.flag("--everything")) {
            wordsOf(command, in, 0, 0);
            return [](LibraryStore& store) { return forget(store, std::nullopt, std::cin); };
        }
        const std::string document = wordsOf(command, in, 1, 1)[0];
        return [document](LibraryStore& store) { return forget(store, document, std::cin); };
    }
    if (command == "restore" || command == "accept" || command == "reject") {
        const std::string name = wordsOf(command, in, 1, 1)[0];
        if (command != "restore")
            return [name, accept = command == "accept"](LibraryStore& store) { return decideProposal(store, accept, name); };
        return [name](LibraryStore& store) {
            const auto backup = store.backups().backup(name);
            if (!backup) {
                std::cerr << "nivlet-library: " << shown(name) << " is not the name of a backup\n";
                return 1;
            }
            const std::filesystem::path replaced = store.restore(*backup);
            std::cout << "restored " << shown(name) << "\n"
                      << "the library it replaced, with all that was added after that backup, is in "
                      << shown(replaced.string()) << "; it is kept " << LibraryBackups::keptDays
                      << " days (a backup or tidy after that removes it)\n";
            showTables(store);
            return 0;
        };
    }
    wordsOf(command, in, 0, 0);
    if (command == "open") return [](LibraryStore& store) { return showTables(store), 0; };
    if (command == "backup") {
        return [](LibraryStore& store) {
            const LibraryBackup made = store.backUp();
            std::cout << "made ";
            showBackup(made);
            return 0;
        };
    }
    if (command == "tidy") {
        return [](LibraryStore& store) {
            if (!store.tidyBackups()) {
                std::cerr << "nivlet-library: no backup was removed: the library cannot be opened and checked, and "
                             "its dated copies may be all that is left of it\n";
                throw LibraryStoreError::unreadableFile(store.backups().folder());
            }
            store.sweepAssets();
            std::cout << store.backups().list().size() << " backups kept\n";
            return 0;
        };
    }
    return [](LibraryStore& store) {
        // A forget still owed reaches the backups before they are listed; a library that cannot
        // be opened still has its dated copies to list.
        if (std::filesystem::symlink_status(store.databasePath()).type() != std::filesystem::file_type::not_found) {
            try {
                showDeletedBackups(store.finishForgets());
            } catch (const LibraryStoreError&) {
            }
        }
        const auto backups = store.backups().list();
        if (backups.empty()) std::cout << "no backups in " << shown(store.backups().folder().string()) << "\n";
        for (const auto& backup : backups) showBackup(backup);
        return 0;
    };
}

bool isCommand(const std::string& command) {
    static const std::set<std::string> others{"open",   "backups", "backup", "tidy",   "restore", "import", "search",
                                              "tools",  "ask",     "page",   "forget", "accept",  "reject"};
    return others.contains(command) || documentCommands().contains(command) || isPlanCommand(command) ||
           isProjectCommand(command);
}

// Whether anything of a library is at `databasePath`: the file (whatever it turns out to be:
// opening it says what is wrong with it), or, for the commands that list and restore dated
// copies, their folder.
bool holdsLibrary(const std::filesystem::path& databasePath, const std::string& command) {
    std::error_code error;
    if (std::filesystem::symlink_status(databasePath, error).type() != std::filesystem::file_type::not_found) return true;
    return (command == "backups" || command == "restore") &&
           std::filesystem::is_directory(LibraryBackups(databasePath).folder(), error);
}

int run(Tool& tool, Arguments in) {
    std::optional<std::filesystem::path> folder;
    while (const auto given = in.value("--library")) {
        if (given->empty()) throw UsageFault{"--library needs the path of a folder; an empty one names none"};
        folder = *given;
    }
    if (in.done()) throw UsageFault{"no command given"};
    const std::string command = in.word();
    if (command == "help") {
        const std::vector<std::string> asked = wordsOf(command, in, 0, 1);
        if (!asked.empty() && !isCommand(asked[0])) throw UsageFault{"unknown command " + Arguments::quoted(asked[0])};
        std::cout << (asked.empty() ? usageText() : commandUsage(asked[0]));
        return 0;
    }
    if (!isCommand(command)) throw UsageFault{"unknown command " + Arguments::quoted(command)};
    tool.narrow(command, commandUsage(command));
    const CommandWork work = commandWork(command, in);

    const std::filesystem::path databasePath =
        folder ? *folder / LibraryStore::databaseName : LibraryStore::defaultDatabasePath();
    const bool present = holdsLibrary(databasePath, command);
    if (!present && !makesLibrary(command)) {
        std::cerr << "nivlet-library: no library in " << shown(databasePath.parent_path().string())
                  << "; import, new-project or open makes one there\n";
        return 1;
    }
    LibraryStore store(databasePath);
    if (searchesLibrary(command)) indexForSearch(store);
    const int status = work(store);
    if (!present && std::filesystem::exists(databasePath))
        std::cerr << "nivlet-library: made a new library in " << shown(databasePath.parent_path().string()) << "\n";
    return status;
}

}  // namespace

// After "the library cannot be read": the dated copies there are, and how to put one back.
void showCopies(const std::filesystem::path& copies) {
    const auto backups = LibraryBackups(copies.parent_path() / LibraryStore::databaseName).list();
    if (backups.empty()) return;
    std::cerr << "dated copies, newest first:\n";
    for (const auto& backup : backups) {
        std::cerr << "  " << shown(backup.path.filename().string()) << "  version " << backup.schema << "\n";
    }
    std::cerr << "put one in its place with: nivlet-library --library " << shown(copies.parent_path().string())
              << " restore NAME\n";
}

int main(int argc, char** argv) {
    Tool tool("nivlet-library", usageText());
    return tool.run([&] {
        try {
            return run(tool, Arguments(argc, argv));
        } catch (const LibraryStoreError& error) {
            std::cerr << "nivlet-library: " << shown(error.what()) << "\n";
            if (error.kind() == LibraryStoreError::Case::unreadableFile) showCopies(error.copies());
        } catch (const tools::SharedName& error) {
            std::cerr << "nivlet-library: " << error.what() << "\n";
            for (const std::string& candidate : error.candidates()) std::cerr << "  " << candidate << "\n";
        } catch (const std::filesystem::filesystem_error& error) {
            std::cerr << "nivlet-library: " << shown(error.path1().string()) << ": " << error.code().message() << "\n";
        } catch (const std::exception& error) {
            std::cerr << "nivlet-library: " << shown(error.what()) << "\n";
        }
        return 1;
    });
}
