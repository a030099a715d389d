/*
 * Builds a real library on disk in which one known sentence is planted in many places, so a test
 * can forget something and then look for what is left. Constructing ForgetLibrary saves the
 * documents, then the highlights and threads that name them, then an image file. linkFolder() and
 * addBackups() are separate steps that add to the same store and are called only by tests that
 * need them. Afterwards filesHoldingSentinel() searches raw files, while count() asks the open
 * database.
 */
#pragma once

// A library to forget things from: documents, highlights, margin threads, research pages, an
// image copy, backups of several kinds, and a sentinel sentence that must vanish from every
// byte under the support folder.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "library/MarginThread.h"
#include "library/Forgetting.h"
#include "library/LibraryStore.h"
#include "reading/ReadingPlan.h"
#include "support/LibraryFixtures.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::forgettest {

using Value = SQLiteDatabase::Value;
using test::para;

// Seconds since the start of 2001 in UTC: 9479.5 days of 86400 seconds. The store's clock returns
// it too, so time stands still in these tests.
constexpr Date now = 819028800;  // 2026-12-15 12:00 UTC

inline const std::string sentinel = "The quokka zephyrine ballad drifts over Wolverhampton marshes.";
// How the full-text indexes keep a word of it: folded to lower case (and stemmed).
inline const std::string sentinelToken = "zephyrin";

inline Document documentWith(const std::string& title, std::vector<Block> blocks,
                             Source::Kind kind = Source::Kind::file) {
    Document document = test::documentOf(title, std::move(blocks));
    document.source = Source(kind);
    return document;
}

// The quote is put into the claim as given, so the citing page carries the words of the cited
// document itself.
inline Claim citing(const UUID& document, const std::string& quote) {
    return Claim("c1", Claim::TextSpan{"b1", 0, 4}, false,
                 {SourceRef(SourceRef::Passage{"d.md", document, "D", "b1"}, quote, SourceRef::Unchecked{})});
}

// One answer of one sentence with one citation. The quote travels inside the message, so a thread
// on one document can hold the words of another; `file` makes the citation name lines of a
// folder's file as well.
inline MarginThread::Message answerCiting(const UUID& document, const std::string& says, const std::string& quote,
                                          std::optional<FolderLines> file = std::nullopt) {
    MarginThread::Citation citation(document, "Cited", 0, quote, std::nullopt, std::nullopt, std::move(file));
    return MarginThread::Message(UUID::random(), MarginThread::Message::Who::claude, "",
                                 {MarginThread::Sentence(says, {citation})}, std::nullopt, {}, false, 0, std::nullopt,
                                 std::nullopt);
}

// The document needs at least one block, as front() of an empty list is undefined. The plan is
// built just to turn that first block into a word range.
inline MarginThread threadOn(const Document& document, std::vector<MarginThread::Message> messages) {
    const ReadingPlan plan(document);
    return MarginThread(UUID::random(), document.id, MarginThread::Kind::ask,
                        plan.wordRangeOfBlock(document.blocks.front().id), std::move(messages), now, std::nullopt,
                        std::nullopt, std::nullopt);
}

// Id and title are copied at the call; later changes to the document do not reach the highlight.
inline Highlight highlightOn(const Document& document, const std::string& text) {
    Highlight h;
    h.id = UUID::random();
    h.kind = Highlight::Kind::selection;
    h.text = text;
    h.documentID = document.id;
    h.documentTitle = document.title;
    h.highlightedAt = now;
    return h;
}

inline std::string lowered(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 7F would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Every regular file under `folder` whose raw bytes hold the sentinel or its indexed word.
inline std::vector<std::filesystem::path> filesHoldingSentinel(const std::filesystem::path& folder) {
    // Reads bytes instead of querying, because SQLite can leave deleted text in free pages or in
    // its write-ahead log, where no query would show it.
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes = lowered(std::string(std::istreambuf_iterator<char>(in), {}));
        // The whole sentence finds stored text and the stem finds index terms, where the sentence
        // no longer stands in one piece. Both are compared in lower case, as the file's bytes were
        // lowered above.
        if (bytes.find(lowered(sentinel)) != std::string::npos || bytes.find(sentinelToken) != std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

// The library: D holds the sentinel; a research page P cites D; K is kept but cites D in a
// highlight's sources and in a margin conversation; B is a large unrelated document.
struct ForgetLibrary {
    // Order matters here: each member is initialised from those above it, the paths from the
    // folder and the highlights and threads from the documents. Destruction runs backwards, so the
    // store closes before its folder goes.
    test::TempFolder folder;
    std::filesystem::path support = folder.path();
    std::filesystem::path databasePath = support / "library.sqlite";
    std::unique_ptr<LibraryStore> store = std::make_unique<LibraryStore>(databasePath, [] { return now; });

    Document d = documentWith("Marsh songs", {para("b1", "Birds gather at dusk."), para("b2", sentinel)});
    Document p = documentWith("What the marsh sings", {para("b1", "A page on " + sentinel)}, Source::Kind::research);
    Document k = documentWith("Kept notes", {para("b1", "Moons pull the sea."), para("b2", "High water twice.")});
    Document b = documentWith("Big", {});
    Highlight onD = highlightOn(d, sentinel);
    Highlight onK = highlightOn(k, "Moons pull the sea.");
    Highlight kCitingD = highlightOn(k, "High water twice.");
    MarginThread noteOnD = threadOn(d, {MarginThread::Message::you("Why " + sentinel)});
    MarginThread kThread = threadOn(k, {MarginThread::Message::you("What do the birds sing?"),
                                        answerCiting(d.id, "They sing at dusk.", sentinel)});

    ForgetLibrary() {
        // Claims, and the sources of kCitingD below, are filled in before the save that stores
        // them; set afterwards they would stay in memory only.
        p.claims = std::vector<Claim>{citing(d.id, sentinel)};
        // Blocks b1 to b60 of six words each, 360 words without the sentinel.
        for (int i = 0; i < 60; ++i) b.blocks.push_back(para("b" + std::to_string(i + 1), "Plain words of a long text."));
        // Documents go in first, since the highlights and threads saved next refer to them by id.
        for (const Document* document : {&d, &p, &k, &b})
            store->save(LibraryEntry(*document, 0, std::nullopt, std::nullopt));
        kCitingD.sources = {SourceRef(SourceRef::Passage{"d.md", d.id, "D", "b2"}, sentinel, SourceRef::Unchecked{})};
        for (const Highlight* h : {&onD, &onK, &kCitingD}) store->addHighlight(*h);
        store->saveMarginThread(noteOnD);
        store->saveMarginThread(kThread);
        // An image copy of D holding the sentence too.
        std::filesystem::create_directories(store->assets().folder(d.id));
        // Just the opening bytes of a PNG and then the sentence, not a picture that could be
        // decoded; the search needs only the bytes.
        librarytest::writeFile(store->assets().folder(d.id) / "b3.png", "\x89PNG" + sentinel);
    }

    // A linked folder outside the support folder, with a page written from it, a highlight
    // made in it, a highlight in a folder whose name differs only in case, and a note on K
    // citing one of its files.
    test::TempFolder outside;
    // Lies in a temporary folder of its own, so a search of the support folder does not reach it.
    // The directory does not exist until linkFolder() makes it.
    std::filesystem::path linked = outside.path() / "Notes";
    // Set by linkFolder(); it identifies no folder before that.
    UUID folderRow;
    Document writtenFromFolder = documentWith("From the notes", {para("b1", "A page on the notes.")}, Source::Kind::research);
    Highlight inFolder = highlightOn(k, "Moons");
    Highlight inOtherCase = highlightOn(k, "High");
    MarginThread citesFolderFile =
        threadOn(k, {answerCiting(k.id, "The notes say so.", "so", FolderLines(linked.string(), "a.txt", 1, 2))});

    void linkFolder() {
        std::filesystem::create_directories(linked);
        // The project comes first because adding the folder takes its id.
        const Project project = store->createProject("Work", 0, now);
        folderRow = store->addFolder(FolderSource{linked.string(), 1}, project.id, now).id;
        writtenFromFolder.generated = GeneratedPage("q", linked.string(), linked.string(), "p", "m", "f", 0, std::nullopt);
        store->save(LibraryEntry(writtenFromFolder, 0, std::nullopt, std::nullopt));
        inFolder.folderPath = linked.string();
        // Only a path in a row, never created on disk. It differs from "Notes" in case alone, so a
        // comparison that ignored case would take this highlight for one made in the linked
        // folder.
        inOtherCase.folderPath = outside.path().string() + "/NOTES";
        inFolder.text = "Moons pull";
        inOtherCase.text = "twice";
        for (const Highlight* h : {&inFolder, &inOtherCase}) store->addHighlight(*h);
        store->saveMarginThread(citesFolderFile);
    }

    std::filesystem::path backupsFolder() const { return support / "Backups"; }

    // Two dated backups, a replaced library, a damaged backup and one of an older schema, all
    // holding the sentinel.
    void addBackups() {
        store->backUp();
        store->backUp();
        const auto replaced = backupsFolder() / "replaced-20261215T110000Z-abcdef12";
        std::filesystem::create_directories(replaced);
        // The third backup is moved away under another name, which leaves two dated ones beside
        // it. The target directory must exist before the rename.
        std::filesystem::rename(store->backUp().path, replaced / "library.sqlite");
        // A length of 16 takes in the NUL after the 15 characters, completing the signature that
        // opens an SQLite file. What follows is no database, so the file looks like one but cannot
        // be read as one.
        librarytest::writeFile(backupsFolder() / "library-20261214T100000Z-v29.sqlite",
                               std::string("SQLite format 3", 16) + std::string(200, '\x07') + sentinel);
        const auto old = backupsFolder() / "library-20261214T090000Z-v20.sqlite";
        // Filled by plain SQL from here on, as the rows must fit the tables of schema 20, not
        // those the store writes now.
        librarytest::makeLibraryAt(old, 20);
        SQLiteDatabase db(old);
        db.run("INSERT INTO documents (id, title, source_kind, created_at, word_count, token_count, blocks_hash) "
               "VALUES (?, 'Marsh songs', 'file', 0, 9, 9, '')",
               {Value::text(d.id.string())});
        // Read at once, because the next insert changes it. The body, full-text and thread rows
        // below hang on this key, while the kept idea names the document by its UUID.
        const std::int64_t key = db.lastInsertRowID();
        const std::string json = d.encoded();
        db.run("INSERT INTO document_bodies (document_key, encoding, data) VALUES (?, 0, ?)",
               {Value::integer(key), Value::blob(Bytes(json.begin(), json.end()))});
        db.run("INSERT INTO documents_fts (rowid, title, body) VALUES (?, 'Marsh songs', ?)",
               {Value::integer(key), Value::text(sentinel)});
        const std::string idea = UUID::random().string();
        db.run("INSERT INTO kept_ideas (id, kind, text, document_id, document_title, kept_at) "
               "VALUES (?, 'sentence', ?, ?, 'Marsh songs', 0)",
               {Value::text(idea), Value::text(sentinel), Value::text(d.id.string())});
        // Bound to the idea just inserted as well as to the document. The body is the bare
        // sentence, not an encoded thread.
        db.run("INSERT INTO margin_threads (id, document_key, idea_id, created_at, body) VALUES (?, ?, ?, 0, ?)",
               {Value::text(UUID::random().string()), Value::integer(key), Value::text(idea), Value::text(sentinel)});
    }

    // A query that yields no value counts as 0, so 0 can mean no row or NULL as well as a true
    // count of none.
    std::int64_t count(const std::string& sql, const std::vector<Value>& arguments = {}) {
        return store->withDatabase(
            [&](LibraryDatabase& database) { return database.connection().integerValue(sql, arguments).value_or(0); });
    }
};

}  // namespace nivlet::forgettest
