// library-worker: a second (and third) process on one library, for the tests that run
// several processes at once.
//
//   library-worker save FOLDER PREFIX COUNT   saves COUNT documents titled PREFIX-1…, printing
//                                             "saved TITLE" once each save has returned
//   library-worker hold FOLDER SECONDS        keeps the library open, printing "holding"
//   library-worker write FOLDER FILE          keeps a write transaction open, printing "writing",
//                                             until FILE exists (two minutes at most)
//   library-worker check FOLDER               integrity and full-text checks: "ok" or the faults
//   library-worker titles FOLDER              every document title, one a line

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "library/LibraryStore.h"
#include "model/MarkdownImporter.h"

namespace {

using namespace nivlet;

std::filesystem::path libraryIn(const std::string& folder) {
    return std::filesystem::path(folder) / LibraryStore::databaseName;
}

int save(LibraryStore& store, const std::string& prefix, int count) {
    int failed = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string title = prefix + "-" + std::to_string(i);
        const std::string text = "# " + title + "\n\nThe river " + prefix + " passes stone " + std::to_string(i) +
                                 " on its way to the sea.\n";
        Document document(UUID::random(), title, Source(), systemNow(), MarkdownImporter::blocks(text));
        try {
            store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
            std::cout << "saved " << title << std::endl;
        } catch (const std::exception& error) {
            std::cerr << "failed " << title << ": " << error.what() << std::endl;
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

std::vector<std::string> column(SQLiteDatabase& db, const std::string& sql) {
    std::vector<std::string> values;
    SQLiteDatabase::Rows rows(db, sql);
    while (rows.next()) values.push_back(rows.text(0).value_or(""));
    return values;
}

int check(LibraryStore& store) {
    std::vector<std::string> faults;
    store.withDatabase([&](LibraryDatabase& database) {
        auto& db = database.connection();
        if (const auto verdict = column(db, "PRAGMA integrity_check"); verdict != std::vector<std::string>{"ok"})
            for (const auto& line : verdict) faults.push_back("integrity: " + line);
        for (const auto& line : column(db, "PRAGMA foreign_key_check")) faults.push_back("foreign key: " + line);
        for (const char* table : {"documents_fts", "passages_fts"}) {
            try {
                database.write([&] {
                    db.run(std::string("INSERT INTO ") + table + " (" + table + ") VALUES ('integrity-check')");
                });
            } catch (const std::exception& error) {
                faults.push_back(std::string(table) + ": " + error.what());
            }
        }
    });
    for (const auto& fault : faults) std::cout << fault << "\n";
    if (faults.empty()) std::cout << "ok\n";
    return faults.empty() ? 0 : 1;
}

int run(const std::vector<std::string>& args) {
    if (args.size() < 2) return 2;
    LibraryStore store(libraryIn(args[1]));
    const std::string& command = args[0];
    if (command == "save" && args.size() == 4) return save(store, args[2], std::stoi(args[3]));
    if (command == "hold" && args.size() == 3) {
        store.open();
        std::cout << "holding" << std::endl;
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(args[2])));
        return 0;
    }
    if (command == "write" && args.size() == 3) {
        store.withDatabase([&](LibraryDatabase& database) {
            database.write([&] {
                database.connection().run("DELETE FROM import_items");
                std::cout << "writing" << std::endl;
                for (int wait = 0; wait < 2400 && !std::filesystem::exists(args[2]); ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            });
        });
        return 0;
    }
    if (command == "check" && args.size() == 2) return check(store);
    if (command == "titles" && args.size() == 2) {
        for (const auto& summary : store.summaries()) std::cout << summary.title << "\n";
        return 0;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "library-worker: " << error.what() << "\n";
        return 1;
    }
}
