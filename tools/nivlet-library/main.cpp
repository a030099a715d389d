// nivlet-library: opens a library folder, brings its database up to date, lists, makes,
// tidies and restores its dated backups, imports Markdown and text files and searches them.

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "library/BlockHash.h"
#include "library/LibraryStore.h"
#include "model/MarkdownImporter.h"
#include "model/PlainTextImporter.h"
#include "model/SourceRecord.h"

namespace {

using namespace nivlet;

constexpr const char* usage =
    "usage: nivlet-library [--library FOLDER] COMMAND\n"
    "\n"
    "The library is FOLDER/library.sqlite, or the one in the support folder.\n"
    "\n"
    "commands:\n"
    "  open            open the library, bringing it up to date, and show its tables\n"
    "  backups         list the dated backups, newest first\n"
    "  backup          make a dated backup now\n"
    "  tidy            remove leftovers of interrupted work and backups older than 14 days\n"
    "  restore NAME    put the backup named NAME (as listed) in place of the library\n"
    "  import FILE...  add Markdown (.md, .markdown) and plain-text (.txt) files\n"
    "  search WORDS... list the titles of the documents that match, best first\n";

// Files larger than this are skipped: the importers bound what they parse anyway, and a
// file this size is almost certainly not something to read.
constexpr std::uintmax_t maxImportBytes = 16 * 1024 * 1024;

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
                std::cout << "  " << table << ": " << rows << (rows == 1 ? " row" : " rows") << "\n";
            }
        });
    });
}

void showBackup(const LibraryBackup& backup) {
    std::cout << backup.url.filename().string() << "  " << LibraryBackups::dateText(backup.date) << "  version "
              << backup.schema << "\n";
}

// The file's location as a file URL, its path percent-encoded where a URL cannot hold it.
std::string fileURL(const std::filesystem::path& path) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

enum class Imported { saved, alreadyThere, skipped };

Imported importFile(LibraryStore& store, const std::filesystem::path& given) {
    namespace fs = std::filesystem;
    std::string extension = given.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool markdown = extension == ".md" || extension == ".markdown";
    if (!markdown && extension != ".txt") {
        std::cerr << given.string() << ": skipped: not a Markdown (.md, .markdown) or text (.txt) file\n";
        return Imported::skipped;
    }
    std::error_code error;
    const fs::path path = fs::absolute(given, error);
    if (error || !fs::is_regular_file(path, error)) {
        std::cerr << given.string() << ": skipped: not a readable file\n";
        return Imported::skipped;
    }
    if (const auto size = fs::file_size(path, error); error || size > maxImportBytes) {
        std::cerr << given.string() << ": skipped: larger than " << (maxImportBytes >> 20) << " MiB\n";
        return Imported::skipped;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) {
        std::cerr << given.string() << ": skipped: could not be read\n";
        return Imported::skipped;
    }
    const std::string text = bytes.str();
    if (text.size() > maxImportBytes) {  // grew since it was measured
        std::cerr << given.string() << ": skipped: larger than " << (maxImportBytes >> 20) << " MiB\n";
        return Imported::skipped;
    }

    const Date now = systemNow();
    Source source(Source::Kind::file, std::nullopt, fileURL(path));
    source.record = SourceRecord::file(path.string(), now);
    Document document(UUID::random(), path.stem().string(), std::move(source), now,
                      markdown ? MarkdownImporter::blocks(text) : PlainTextImporter::blocks(text));
    if (document.blocks.empty()) {
        std::cerr << given.string() << ": skipped: nothing to read in it\n";
        return Imported::skipped;
    }
    if (const auto same = store.entry(blocksHash(document))) {
        std::cout << "already in the library: " << same->document.title << " (" << given.string() << ")\n";
        return Imported::alreadyThere;
    }
    store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    std::cout << "imported " << document.title << " (" << document.wordCount() << " words)\n";
    return Imported::saved;
}

int importFiles(LibraryStore& store, const std::vector<std::string>& files) {
    int skipped = 0;
    for (const auto& file : files) {
        try {
            if (importFile(store, file) == Imported::skipped) ++skipped;
        } catch (const std::exception& error) {
            // One file that fails does not stop the others.
            std::cerr << file << ": " << error.what() << "\n";
            ++skipped;
        }
    }
    return skipped == 0 ? 0 : 1;
}

int search(LibraryStore& store, const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    const auto found = store.search(text);
    if (found.empty()) std::cout << "no documents match\n";
    for (const auto& id : found) {
        if (const auto summary = store.summary(id)) std::cout << summary->title << "\n";
    }
    return 0;
}

int run(const std::vector<std::string>& args) {
    std::size_t next = 0;
    std::optional<std::filesystem::path> folder;
    if (next + 1 < args.size() && args[next] == "--library") {
        folder = args[next + 1];
        next += 2;
    }
    if (next >= args.size()) {
        std::cerr << usage;
        return 2;
    }
    const std::string command = args[next++];
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << usage;
        return 0;
    }
    const bool wantsName = command == "restore";
    const bool wantsList = command == "import" || command == "search";
    if (wantsList ? rest.empty() : rest.size() != (wantsName ? 1u : 0u)) {
        std::cerr << usage;
        return 2;
    }

    const std::filesystem::path databaseURL =
        folder ? *folder / LibraryStore::databaseName : LibraryStore::defaultDatabaseURL();
    LibraryStore store(databaseURL);
    if (command == "open") {
        showTables(store);
    } else if (command == "backups") {
        const auto backups = store.backups().list();
        if (backups.empty()) std::cout << "no backups in " << store.backups().folder().string() << "\n";
        for (const auto& backup : backups) showBackup(backup);
    } else if (command == "backup") {
        std::cout << "made ";
        showBackup(store.backUp());
    } else if (command == "tidy") {
        store.tidyBackups();
        std::cout << store.backups().list().size() << " backups kept\n";
    } else if (command == "restore") {
        const auto backup = store.backups().backup(rest[0]);
        if (!backup) {
            std::cerr << "nivlet-library: " << rest[0] << " is not the name of a backup\n";
            return 1;
        }
        store.restore(*backup);
        std::cout << "restored " << rest[0] << "\n";
        showTables(store);
    } else if (command == "import") {
        return importFiles(store, rest);
    } else if (command == "search") {
        return search(store, rest);
    } else {
        std::cerr << usage;
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "nivlet-library: " << error.what() << "\n";
        return 1;
    }
}
