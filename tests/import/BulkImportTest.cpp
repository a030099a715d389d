#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <pthread.h>

#include "import/BulkImport.h"
#include "import/Importer.h"
#include "import/TestPdf.h"
#include "library/BlockHash.h"
#include "library/LibraryStore.h"
#include "support/Caught.h"
#include "support/CorpusFiles.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"
#include "system/EnvironmentGuard.h"

namespace nivlet::bulk_import_test {
namespace {

using namespace std::chrono_literals;
using State = ImportItem::State;
namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Waits (boundedly) until every read that lost its race has ended, so none outlives a test.
void settle() {
    for (int i = 0; i < 200 && BulkImport::lateReaders() > 0; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(BulkImport::lateReaders(), 0u);
}

TEST(BulkImportFiles, WalksFoldersInFileNameOrder) {
    test::TempFolder folder;
    const fs::path in = folder.path() / "in";
    for (const char* name : {"b.md", "a.md", ".hidden.md", "sub/c.txt", "file10.txt", "file2.txt", ".git/x.md"}) {
        write(in / name, "x");
    }
    write(folder.path() / "elsewhere" / "d.md", "x");
    fs::create_directory_symlink(folder.path() / "elsewhere", in / "link");
    fs::create_symlink(in / "a.md", in / "alias.md");

    const std::vector<fs::path> expected{in / "a.md", in / "b.md", in / "file2.txt", in / "file10.txt",
                                         in / "sub" / "c.txt"};
    EXPECT_EQ(BulkImport::files({in}), expected);
    // The same folder twice, a file inside it, a dotted spelling: each file once, where it came first.
    const fs::path missing = folder.path() / "missing.md";
    auto twice = BulkImport::files({in / "b.md", in, in / "." / "a.md", missing, in});
    EXPECT_EQ(twice, (std::vector<fs::path>{in / "b.md", in / "a.md", in / "file2.txt", in / "file10.txt",
                                            in / "sub" / "c.txt", missing}));
    // A folder chosen through a link, or a file in it, is given where it really is: no path
    // given holds a link, so one found there when the file is read was swapped in since.
    const fs::path elsewhere = folder.path() / "elsewhere" / "d.md";
    EXPECT_EQ(BulkImport::files({in / "link"}), std::vector<fs::path>{elsewhere});
    EXPECT_EQ(BulkImport::files({in / "link" / "d.md"}), std::vector<fs::path>{elsewhere});
    EXPECT_EQ(BulkImport::files({in / "alias.md"}), std::vector<fs::path>{in / "alias.md"});
}

class BulkImportRun : public ::testing::Test {
protected:
    void TearDown() override { settle(); }

    fs::path file(const std::string& name, const std::string& text) {
        const fs::path path = folder.path() / "in" / name;
        write(path, text);
        return path;
    }

    void queue(const std::vector<fs::path>& files) { store.enqueueImports(files, 100); }

    // Runs the queue, collecting the items it reports.
    std::vector<ImportItem> run(double limit, const BulkImport::Stop& stop,
                                const BulkImport::Reader& reader = BulkImport::readFile,
                                BulkImport::LeftInHand leftInHand = BulkImport::LeftInHand::keep) {
        std::vector<ImportItem> reported;
        BulkImport::run(store, limit, stop, [&](const ImportItem& item) { reported.push_back(item); }, leftInHand,
                        reader);
        return reported;
    }

    std::size_t documents() { return store.summaries().size(); }

    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite"};
    const BulkImport::Stop never = [] { return false; };
};

TEST_F(BulkImportRun, ImportsRefusesAndFindsDuplicates) {
    const auto first = file("tides.md", "# Tides\n\nThe moon pulls the sea.\n");
    const auto same = file("copy/tides.md", "# Tides\n\nThe moon pulls the sea.\n");
    const auto known = file("known.txt", "Words the library already holds.\n");
    const Document held = Importer::documentWithText("Words the library already holds.\n",
                                                     Source(Source::Kind::paste), std::nullopt);
    store.save(LibraryEntry(held, 0, std::nullopt, std::nullopt));
    queue({first, file("photo.png", "x"), same, folder.path() / "gone.md", known, file("empty.txt", "")});

    const auto items = run(BulkImport::fileTimeout, never);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].state, State::imported);
    ASSERT_TRUE(items[0].documentID);
    EXPECT_EQ(store.loadEntry(*items[0].documentID)->document.title, "Tides");
    EXPECT_EQ(items[1].detail, "Can't open .png files yet");
    EXPECT_EQ(items[2].state, State::duplicate);
    EXPECT_EQ(items[2].documentID, items[0].documentID);
    EXPECT_EQ(items[3].state, State::failed);
    EXPECT_EQ(items[3].detail, "File not found");
    EXPECT_EQ(items[4].state, State::duplicate);
    EXPECT_EQ(items[4].documentID, held.id);
    EXPECT_EQ(items[5].detail, "No readable text");
    EXPECT_EQ(documents(), 2u);
    EXPECT_EQ(store.importItems(), items);
    EXPECT_EQ(tally(items), (ImportTally{1, 2, 3, 0, 0}));
}

// A queued path held no link when it was queued. A file, or the folder it is in, swapped for a
// link to a private one before the run reads it (a run stopped and resumed later) is refused,
// never followed to what the link names, whatever reads it: text here, a larger text, a PDF.
TEST_F(BulkImportRun, APathSwappedForALinkIsRefused) {
    const std::string secret = "The private key of the keeper's house.";
    testing::TestPdf pdf;
    pdf.page("BT /F1 12 Tf 72 700 Td (" + secret + ") Tj ET", testing::TestPdf::standardFonts({{"F1", "Helvetica"}}));
    const Bytes pdfBytes = pdf.bytes();
    const std::string big = std::string(Importer::textReadHere, 'x') + "\n\n" + secret + "\n";
    const fs::path hidden = folder.path() / "private";
    for (const fs::path& place : {hidden, hidden / "sub"}) {
        write(place / "a.md", secret);
        write(place / "big.md", big);
        write(place / "c.pdf", std::string(pdfBytes.begin(), pdfBytes.end()));
    }
    for (const char* name : {"a.md", "big.md", "c.pdf", "sub/a.md", "sub/big.md", "sub/c.pdf"})
        file(name, "Public words that no one minds.");
    file("kept.md", "# Kept\n\nThis file stays as it was queued.\n");
    queue(BulkImport::files({folder.path() / "in"}));
    write(folder.path() / "alone.md", "Queued on its own.");
    queue(BulkImport::files({folder.path() / "alone.md"}));

    const fs::path in = folder.path() / "in";
    for (const char* name : {"a.md", "big.md", "c.pdf"}) {
        fs::remove(in / name);
        fs::create_symlink(hidden / name, in / name);
    }
    fs::remove_all(in / "sub");
    fs::create_directory_symlink(hidden / "sub", in / "sub");
    fs::remove(folder.path() / "alone.md");
    fs::create_symlink(hidden / "a.md", folder.path() / "alone.md");

    const auto items = run(BulkImport::fileTimeout, never);
    ASSERT_EQ(items.size(), 8u);
    for (const ImportItem& item : items) {
        SCOPED_TRACE(item.location);
        if (item.name() == "kept.md") {
            EXPECT_EQ(item.state, State::imported);
        } else {
            EXPECT_EQ(item.state, State::failed);
            EXPECT_EQ(item.detail, "Couldn't read " + item.name());
        }
    }
    EXPECT_EQ(documents(), 1u);
}

// Linux file names are bytes: one in Latin-1 and one that is no encoding at all are read from
// their own bytes. A title is text a person reads, so the name is decoded for it (as Windows-1252
// where the locale says nothing else); a message about the path keeps its bytes, escaped.
TEST_F(BulkImportRun, FileNamesThatAreNotUTF8) {
    EnvironmentGuard environment;
    environment.set("LC_ALL", "C.UTF-8");
    struct Case {
        std::string name;
        State state;
        std::string shown;  // the title of the document, or the failure
    };
    const std::vector<Case> cases{
        {"caf\xe9.md", State::imported, "caf\u00E9"},
        {"notes-\xff\xc3(.txt", State::imported, "notes-\u00FF\u00C3("},
        {"r\xe9sum\xe9.docx", State::failed, "Couldn't read r\\xE9sum\\xE9.docx"},
    };
    std::vector<fs::path> files;
    for (const Case& c : cases) files.push_back(file(c.name, "The keeper of " + c.name + " wrote down every tide.\n"));
    queue(BulkImport::files({folder.path() / "in"}));
    const auto items = run(BulkImport::fileTimeout, never);
    ASSERT_EQ(items.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].shown);
        EXPECT_EQ(items[i].location, files[i].string());
        EXPECT_EQ(items[i].state, cases[i].state);
        if (cases[i].state == State::imported) {
            ASSERT_TRUE(items[i].documentID);
            const Document document = store.loadEntry(*items[i].documentID)->document;
            EXPECT_EQ(document.title, cases[i].shown);
            EXPECT_EQ(document.blocks.size(), 1u);
        } else {
            EXPECT_EQ(items[i].detail, cases[i].shown);
        }
    }
    EXPECT_EQ(store.importItems(), items);
}

TEST_F(BulkImportRun, AnImportedFileKeepsTheImagesBesideItOnly) {
    const std::string png = test::readFile(fs::path(NIVLET_FIXTURES) / "images" / "png-144dpi.png");
    write(folder.path() / "in" / "notes" / "figure.png", png);
    write(folder.path() / "secret.png", png);
    const auto notes = file("notes/notes.md", "# Notes\n\n![a figure](figure.png)\n\n![kept out](../../secret.png)\n\n"
                                              "![far away](" + (folder.path() / "secret.png").string() + ")\n");
    queue({notes});
    const auto items = run(BulkImport::fileTimeout, never);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].state, State::imported);
    const Document document = store.loadEntry(*items[0].documentID)->document;
    std::vector<std::optional<std::string>> files;
    for (const auto& block : document.blocks)
        if (block.asset) files.push_back(block.asset->file);
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(files[0]);
    EXPECT_FALSE(files[1]);
    EXPECT_FALSE(files[2]);
    EXPECT_EQ(test::readFile(store.assets().folder(document.id) / *files[0]), png);
}

TEST_F(BulkImportRun, ASlowReadFailsAtTheLimitAndItsLateDocumentIsDropped) {
    std::atomic<bool> slowEnded = false;
    std::atomic<bool> nextBeganEarly = false;
    const BulkImport::Reader reader = [&slowEnded, &nextBeganEarly](const fs::path& path, std::stop_token) {
        if (path.filename() == "slow.md") {
            std::this_thread::sleep_for(3s);  // a read that cannot be interrupted
            slowEnded = true;
        } else {
            nextBeganEarly = !slowEnded;
            pthread_attr_t attributes;  // the run reads on the importer's large stack
            pthread_getattr_np(pthread_self(), &attributes);
            std::size_t stack = 0;
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_destroy(&attributes);
            EXPECT_GE(stack, Importer::stackSize);
        }
        return Importer::document(path, false);
    };
    queue({file("slow.md", "# Slow\n"), file("next.md", "# Next\n")});
    const auto items = run(1.0, never, reader);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].state, State::failed);
    EXPECT_EQ(items[0].detail, "Took too long");
    EXPECT_EQ(items[1].state, State::imported);
    EXPECT_TRUE(nextBeganEarly);  // the run did not wait for the slow read
    settle();
    EXPECT_TRUE(slowEnded);
    EXPECT_EQ(documents(), 1u);  // the slow file's document came too late and was not saved
}

TEST_F(BulkImportRun, LateReadsAreBounded) {
    std::atomic<int> ended = 0;
    std::atomic<int> endedBeforeThird = -1;
    const BulkImport::Reader reader = [&ended, &endedBeforeThird](const fs::path& path, std::stop_token) {
        if (path.filename() == "3.md") endedBeforeThird = ended.load();
        std::this_thread::sleep_for(1500ms);
        ++ended;
        return Importer::document(path, false);
    };
    queue({file("1.md", "one"), file("2.md", "two"), file("3.md", "three")});
    const auto items = run(0.2, never, reader);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(BulkImport::lateReaderLimit, 2u);
    EXPECT_GE(endedBeforeThird, 1);  // two late reads alive: the third waited for one to end
    settle();
}

TEST_F(BulkImportRun, AStopDuringAReadLeavesTheItemPending) {
    std::atomic<bool> reading = false;
    std::atomic<bool> toldToStop = false;
    const BulkImport::Reader reader = [&reading, &toldToStop](const fs::path&, std::stop_token stop) -> Document {
        reading = true;
        while (!stop.stop_requested()) std::this_thread::sleep_for(10ms);
        toldToStop = true;
        throw Cancelled();
    };
    const auto path = file("long.md", "# Long\n");
    queue({path});
    EXPECT_TRUE(run(BulkImport::fileTimeout, [&reading] { return reading.load(); }, reader).empty());
    settle();
    EXPECT_TRUE(toldToStop);
    const auto items = store.importItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].state, State::pending);
    EXPECT_EQ(store.withDatabase([](LibraryDatabase& database) {
        return database.connection().integerValue("SELECT sum(in_hand) FROM import_items");
    }), 0);

    const auto again = run(BulkImport::fileTimeout, never);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].state, State::imported);
}

TEST_F(BulkImportRun, AStopFromTheStartTouchesNothing) {
    store.withDatabase([](LibraryDatabase& database) {
        database.connection().run(
            "INSERT INTO import_items (kind, location, state, added_at) VALUES ('folder', '/x', 'pending', 1)");
    });
    queue({file("a.md", "a")});
    EXPECT_TRUE(run(BulkImport::fileTimeout, [] { return true; }).empty());
    EXPECT_EQ(store.withDatabase([](LibraryDatabase& database) {
        return database.connection().integerValue("SELECT count(*) FROM import_items WHERE state = 'pending'");
    }), 2);
}

TEST_F(BulkImportRun, LeftoversOfAnEndedRunAreRetriedOrFailed) {
    queue({file("a.md", "# A\n"), file("b.md", "# B\n")});
    store.beginImport(store.nextImport()->id);
    auto failed = run(BulkImport::fileTimeout, [] { return false; }, BulkImport::readFile,
                      BulkImport::LeftInHand::fail);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(store.importItems()[0].detail, BulkImport::brokeTheApp);

    queue({file("c.md", "# C\n")});
    store.beginImport(store.nextImport()->id);
    EXPECT_EQ(run(BulkImport::fileTimeout, never, BulkImport::readFile, BulkImport::LeftInHand::retry).size(), 1u);
    EXPECT_EQ(store.importItems().back().state, State::imported);
}

TEST_F(BulkImportRun, TwoRunsNeverTakeTheSameItem) {
    std::vector<fs::path> files;
    for (int i = 0; i < 8; ++i) files.push_back(file(std::to_string(i) + ".md", "# File " + std::to_string(i) + "\n"));
    queue(files);
    std::mutex lock;
    std::vector<std::int64_t> reported;
    const auto work = [&] {
        LibraryStore own(folder.path() / "library.sqlite");
        BulkImport::run(own, BulkImport::fileTimeout, never, [&](const ImportItem& item) {
            std::lock_guard guard(lock);
            reported.push_back(item.id);
        });
    };
    std::thread one(work);
    std::thread two(work);
    one.join();
    two.join();
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(std::adjacent_find(reported.begin(), reported.end()), reported.end());
    EXPECT_EQ(reported.size(), 8u);
    EXPECT_EQ(documents(), 8u);
}

TEST_F(BulkImportRun, ADatabaseErrorFailsTheItemWithItsOwnMessage) {
    store.withDatabase([](LibraryDatabase& database) {
        database.connection().execute(
            "CREATE TRIGGER refuse BEFORE UPDATE OF state ON import_items WHEN NEW.state = 'imported' "
            "BEGIN SELECT RAISE(ABORT, 'imports refused'); END");
    });
    queue({file("a.md", "# A\n")});
    const auto error = test::caught<LibraryStoreError>([&] { run(BulkImport::fileTimeout, never); });
    const auto items = store.importItems();
    EXPECT_EQ(items[0].state, State::failed);
    EXPECT_EQ(items[0].detail, std::string(error.what()));
    EXPECT_NE(items[0].detail->find("imports refused"), std::string::npos);
}

}  // namespace
}  // namespace nivlet::bulk_import_test
