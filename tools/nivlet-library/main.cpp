// nivlet-library: opens a library folder, brings its database up to date, lists, makes,
// tidies and restores its dated backups, imports files and folders and searches them, and
// shows (and makes) a document's highlights and read state, lists its margin notes and decides
// the edits proposed for it (MarginCommands.cpp), and lists and changes projects and their
// folders (ProjectCommands.cpp); prints, asks for and stores section plans and summaries
// (PlanCommands.cpp).

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "Shown.h"
#include "import/BulkImport.h"
#include "import/Importer.h"
#include "library/LibraryStore.h"
#include "reader/FoldedWords.h"
#include "reader/ReadingPlan.h"
#include "AskCommand.h"
#include "DocumentNames.h"
#include "PageCommand.h"
#include "ForgetCommand.h"
#include "MarginCommands.h"
#include "PlanCommands.h"
#include "ProjectCommands.h"
#include "SearchCommand.h"
#include "ToolsCommand.h"

namespace {

using namespace nivlet;
using tools::shown;
using tools::shownOnOneLine;

constexpr const char* usage =
    "usage: nivlet-library [--library FOLDER] COMMAND\n"
    "\n"
    "The library is FOLDER/library.sqlite, or the one in the support folder.\n"
    "\n"
    "commands:\n"
    "  open            open the library, bringing it up to date, and show its tables\n"
    "  backups         list the dated backups, newest first\n"
    "  backup          make a dated backup now\n"
    "  tidy            remove leftovers of interrupted work, backups older than 14 days and unused image copies\n"
    "  restore NAME    put the backup named NAME (as listed) in place of the library\n"
    "  import [--no-recognize] [PATH...]\n"
    "                  queue files and folders (all files beneath, hidden ones left out) and\n"
    "                  import everything queued, one line per file; a second run resumes\n"
    "                  what a stopped or killed run left. Scanned pages of PDF files are\n"
    "                  recognised as text unless --no-recognize is given\n"
    "  search [--read] [--in ID]... [--limit N] WORDS...\n"
    "                  list the passages that match, best first, each with its document's id\n"
    "                  and the words found in [ ];\n"
    "                  dates such as \"last week\" or \"in March\" limit them to what was read then;\n"
    "                  --read searches what was read, --in only the documents with those ids\n"
    "\n"
    "DOCUMENT is a document's id, or its exact title when no other document has that title;\n"
    "listings show each document's id:\n"
    "  highlights [DOCUMENT]   list the highlights of DOCUMENT (or of the library), newest first\n"
    "  highlight DOCUMENT WORDS...\n"
    "                  highlight the sentence that WORDS (three or more) point at\n"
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
    std::cout << shown(backup.url.filename().string()) << "  " << LibraryBackups::dateText(backup.date) << "  version "
              << backup.schema << "\n";
}

// Set by SIGINT and SIGTERM: the import stops at once; the file it was reading stays queued.
volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int) { stopRequested = 1; }

void showItem(LibraryStore& store, const ImportItem& item) {
    const auto summary = item.documentID ? store.summary(*item.documentID) : std::nullopt;
    if (item.state == ImportItem::State::imported) {
        const std::int64_t words = summary ? summary->wordCount : 0;
        std::cout << "imported " << shown(summary ? summary->title : item.name()) << " (" << words
                  << (words == 1 ? " word)\n" : " words)\n");
    } else if (item.state == ImportItem::State::duplicate) {
        std::cout << "already in the library: " << shown(summary ? summary->title : "?") << " ("
                  << shown(item.location) << ")\n";
    } else {
        std::cout << "failed " << shown(item.location) << ": " << shown(item.detail.value_or("")) << "\n";
    }
    std::cout.flush();
}

// A write waits the connection's busy time-out behind another program's long write, then
// gives up with this error (SQLITE_BUSY).
bool isBusy(const std::string& detail) {
    return detail.starts_with("Library database error 5:");
}

// Queues the files and folders given, then imports everything queued, also what an earlier
// run left when it was killed. What gave up busy is tried once more, with a word.
int importFiles(LibraryStore& store, std::vector<std::string> given) {
    const bool recognize = given.empty() || given.front() != "--no-recognize";
    if (!recognize) given.erase(given.begin());
    const BulkImport::Reader reader = [recognize](const std::filesystem::path& url, std::stop_token stop) {
        return Importer::document(url, recognize, stop);
    };
    std::vector<std::filesystem::path> chosen(given.begin(), given.end());
    std::vector<std::filesystem::path> files = BulkImport::files(chosen);

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    bool anyFailed = false;
    for (bool mayRetry = true;; mayRetry = false) {
        bool queued = false, gaveUp = false;
        try {
            store.enqueueImports(files, systemNow());
            queued = true;
            BulkImport::run(
                store, BulkImport::fileTimeout, [] { return stopRequested != 0; },
                [&](const ImportItem& item) {
                    const bool failed = item.state == ImportItem::State::failed;
                    gaveUp = gaveUp || (failed && isBusy(item.detail.value_or("")));
                    if (failed && mayRetry && isBusy(item.detail.value_or(""))) return;  // said once more below
                    anyFailed = anyFailed || failed;
                    showItem(store, item);
                },
                BulkImport::LeftInHand::retry, reader);
        } catch (const LibraryStoreError& error) {
            if (!mayRetry || error.primaryCode() != 5) throw;
            gaveUp = true;
        }
        if (!mayRetry || !gaveUp) break;
        std::cerr << "nivlet-library: the library is busy with another program's work; trying once more\n";
        // Unless queuing itself gave up, only the files that gave up busy are queued again.
        if (queued) files.clear();
        for (const auto& item : store.importItems()) {
            if (item.state == ImportItem::State::failed && isBusy(item.detail.value_or("")))
                files.emplace_back(item.location);
        }
    }

    const ImportTally counts = tally(store.importItems());
    std::cout << (stopRequested ? "stopped; " : "") << "queue: imported " << counts.imported << ", duplicates "
              << counts.duplicates << ", failed " << counts.failed << ", left " << counts.left() << "\n";
    return anyFailed || stopRequested ? 1 : 0;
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
    if (foldedWords(quote).size() < quoteWordsLeast) {
        std::cerr << "nivlet-library: give three words or more of the sentence to highlight\n";
        return 1;
    }
    const auto plan = planOf(store, summary);
    const auto index = plan ? sentenceIndex(quote, plan->sentences) : std::nullopt;
    if (!index) {
        std::cerr << "nivlet-library: no sentence of " << shown(summary.title) << " holds those words\n";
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

int markRead(LibraryStore& store, const LibrarySummary& summary, const std::optional<std::string>& number) {
    const auto plan = planOf(store, summary);
    const auto ranges = plan ? sectionRanges(*plan) : std::vector<IndexSpan>{};
    std::optional<IndexSpan> section;
    if (number) {
        std::size_t n = 0;
        try {
            n = std::stoul(*number);
        } catch (const std::exception&) {
        }
        if (n < 1 || n > ranges.size()) {
            std::cerr << "nivlet-library: " << shown(summary.title) << " has sections 1 to " << ranges.size() << "\n";
            return 1;
        }
        section = ranges[n - 1];
    }
    store.markRead(summary.id, section, ranges, systemNow());
    return showRead(store, *store.summary(summary.id));
}

int run(const std::vector<std::string>& args) {
    std::size_t next = 0;
    std::optional<std::filesystem::path> folder;
    if (next + 1 < args.size() && args[next] == "--library") {
        if (args[next + 1].empty()) {
            std::cerr << "nivlet-library: --library needs the path of a folder; an empty one names none\n";
            return 2;
        }
        folder = args[next + 1];
        next += 2;
    }
    if (next >= args.size()) {
        std::cerr << usageText();
        return 2;
    }
    const std::string command = args[next++];
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << usageText();
        return 0;
    }
    const bool wantsName = command == "restore" || command == "read" || command == "notes" ||
                           command == "proposals" || command == "accept" || command == "reject";
    const bool wantsList = command == "search" || command == "tools" || command == "ask" || command == "page";
    const bool takesDocument =
        command == "highlights" || command == "highlight" || command == "mark-read" || command == "forget";
    const bool fits = command == "import" || (tools::isPlanCommand(command) && !rest.empty()) ||
                      (command == "forget" && rest.size() == 1) ||
                      (command == "highlights" && rest.size() <= 1) ||
                      (command == "highlight" && rest.size() >= 2) ||
                      (command == "mark-read" && (rest.size() == 1 || rest.size() == 2)) ||
                      (!takesDocument && (wantsList ? !rest.empty() : rest.size() == (wantsName ? 1u : 0u)));
    if (tools::isProjectCommand(command) ? !tools::projectArgumentsFit(command, rest) : !fits) {
        std::cerr << usageText();
        return 2;
    }

    const std::filesystem::path databaseURL =
        folder ? *folder / LibraryStore::databaseName : LibraryStore::defaultDatabaseURL();
    LibraryStore store(databaseURL);
    if (command == "open") {
        showTables(store);
    } else if (command == "backups") {
        // A forget still owed reaches the backups before they are listed.
        try {
            tools::showDeletedBackups(store.finishForgets());
        } catch (const LibraryStoreError&) {
            // A library that cannot be opened still has its dated copies to list.
        }
        const auto backups = store.backups().list();
        if (backups.empty()) std::cout << "no backups in " << store.backups().folder().string() << "\n";
        for (const auto& backup : backups) showBackup(backup);
    } else if (command == "backup") {
        const LibraryBackup made = store.backUp();
        std::cout << "made ";
        showBackup(made);
    } else if (command == "tidy") {
        store.tidyBackups();
        store.sweepAssets();
        std::cout << store.backups().list().size() << " backups kept\n";
    } else if (command == "restore") {
        const auto backup = store.backups().backup(rest[0]);
        if (!backup) {
            std::cerr << "nivlet-library: " << shown(rest[0]) << " is not the name of a backup\n";
            return 1;
        }
        store.restore(*backup);
        std::cout << "restored " << shown(rest[0]) << "\n";
        showTables(store);
    } else if (command == "import") {
        return importFiles(store, rest);
    } else if (command == "forget") {
        return tools::forget(store, rest, std::cin);
    } else if (tools::isPlanCommand(command)) {
        return tools::planCommand(store, command, rest,
                                  [&](const std::string& name) { return tools::documentNamed(store, name, std::cerr); });
    } else if (command == "search") {
        return tools::searchPassages(store, rest);
    } else if (command == "tools") {
        return tools::serveTools(store, rest);
    } else if (command == "ask") {
        return tools::askAboutDocument(store, rest,
                                       [&](const std::string& name) { return tools::documentNamed(store, name, std::cerr); });
    } else if (command == "page") {
        return tools::writePage(store, rest);
    } else if (tools::isProjectCommand(command)) {
        return tools::runProjectCommand(store, command, rest);
    } else if (command == "highlights" && rest.empty()) {
        return showHighlights(store, std::nullopt);
    } else if (command == "accept" || command == "reject") {
        return tools::decideProposal(store, command == "accept", rest[0]);
    } else if (command == "highlights" || command == "highlight" || command == "read" || command == "mark-read" ||
               command == "notes" || command == "proposals") {
        // A document that left the library keeps its highlights under its id.
        const auto id = UUID::parse(rest[0]);
        if (command == "highlights" && id) return showHighlights(store, id);
        const auto summary = tools::documentNamed(store, rest[0], std::cerr);
        if (!summary) return 1;
        if (command == "highlights") return showHighlights(store, summary->id);
        if (command == "highlight") return highlightSentence(store, *summary, {rest.begin() + 1, rest.end()});
        if (command == "read") return showRead(store, *summary);
        if (command == "notes") return tools::showMarginNotes(store, *summary);
        if (command == "proposals") return tools::showProposals(store, *summary);
        return markRead(store, *summary, rest.size() > 1 ? std::optional(rest[1]) : std::nullopt);
    } else {
        std::cerr << usageText();
        return 2;
    }
    return 0;
}

}  // namespace

// After "the library cannot be read": the dated copies there are, and how to put one back.
void showCopies(const std::filesystem::path& copies) {
    const auto backups = LibraryBackups(copies.parent_path() / LibraryStore::databaseName).list();
    if (backups.empty()) return;
    std::cerr << "dated copies, newest first:\n";
    for (const auto& backup : backups) {
        std::cerr << "  " << shown(backup.url.filename().string()) << "  version " << backup.schema << "\n";
    }
    std::cerr << "put one in its place with: nivlet-library --library " << shown(copies.parent_path().string())
              << " restore NAME\n";
}

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const LibraryStoreError& error) {
        std::cerr << "nivlet-library: " << shown(error.what()) << "\n";
        if (error.kind() == LibraryStoreError::Case::unreadableFile) showCopies(error.copies());
        return 1;
    } catch (const std::filesystem::filesystem_error& error) {
        std::cerr << "nivlet-library: " << shown(error.path1().string()) << ": " << error.code().message() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "nivlet-library: " << shown(error.what()) << "\n";
        return 1;
    }
}
