#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/LibraryStore.h"
#include "library/LibraryStoreError.h"
#include "support/Highlights.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::highlight_store_test {
namespace {

using Value = SQLiteDatabase::Value;
using test::para;
using test::TempFolder;

constexpr Date now = 800'000'000;

struct HighlightStoreTest : ::testing::Test {
    TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return now; }};

    UUID project(const std::string& name, Date createdAt) {
        const UUID id = UUID::random();
        store.withDatabase([&](LibraryDatabase& database) {
            database.connection().run("INSERT INTO projects (id, name, dot, created_at) VALUES (?, ?, 0, ?)",
                                      {Value::text(id.string()), Value::text(name), Value::real(createdAt)});
        });
        return id;
    }

    Document saved(const std::string& title, const std::optional<UUID>& into = std::nullopt) {
        Document document = test::documentOf(title, {para("b1", "The moon pulls the sea. It rises twice a day.")});
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt), into);
        return document;
    }

    // Rows changed on the connection so far: a step that writes nothing leaves it as it was.
    std::int64_t changes() {
        return store.withDatabase([](LibraryDatabase& database) {
            return static_cast<std::int64_t>(sqlite3_total_changes64(database.connection().handle()));
        });
    }

    std::optional<std::int64_t> integer(const std::string& sql, const std::vector<Value>& arguments = {}) {
        return store.withDatabase(
            [&](LibraryDatabase& database) { return database.connection().integerValue(sql, arguments); });
    }
};

Highlight highlightOn(const std::optional<UUID>& document, std::int64_t first, std::int64_t last, Date at = now) {
    const std::string text = "words " + std::to_string(first) + "-" + std::to_string(last);
    return test::selection(document, "Tides", text,
                           WordRange(first, last, text, std::nullopt, WordRange::Place{"b1", first, "b1", last}), at);
}

TEST_F(HighlightStoreTest, StoresEveryFieldAndReadsItBack) {
    const Document tides = saved("Tides");
    Highlight h = highlightOn(tides.id, 1, 3);
    h.kind = Highlight::Kind::sentence;
    h.original = "first wording";
    h.sentence = "The moon pulls the sea.";
    h.sentenceID = "s1";
    h.block = 0;
    h.claimID = "c2";
    h.sources = {SourceRef(SourceRef::Passage{"t.md", tides.id, "Tides", "b1"}, "moon", SourceRef::Unchecked{}),
                 SourceRef("notes/a.txt", 3, 4, "sea", SourceRef::Unchecked{})};
    h.sourceApp = "Safari";
    h.sourceURL = "https://example.org/tides?x=1";
    h.rewordedAt = now + 5;
    h.folderPath = "/home/r/notes";
    h.why = "  Because\nthe sea  ";
    h.colour = HighlightColour::blue;

    const HighlightOutcome outcome = store.addHighlight(h);
    ASSERT_TRUE(outcome.isAdded());
    Highlight expected = h;
    expected.why = "Because the sea";
    expected.documentInLibrary = true;
    expected.projectID = outcome.highlight().projectID;
    ASSERT_TRUE(expected.projectID);  // filed with its document in the fallback project
    EXPECT_EQ(outcome, HighlightOutcome::added(expected));
    EXPECT_EQ(store.highlight(h.id), expected);
    EXPECT_EQ(store.highlights(tides.id), std::vector<Highlight>{expected});

    // Empty sources and no words are stored as NULL and read back as such.
    Highlight bare = highlightOn(std::nullopt, 0, 0);
    bare.words.reset();
    bare.why = std::string(300, 'w') + "\n" + "more";
    const Highlight added = store.addHighlight(bare).highlight();
    EXPECT_EQ(added.why, std::string(140, 'w'));
    EXPECT_FALSE(added.documentInLibrary);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights WHERE id = ? AND sources IS NULL AND words IS NULL",
                      {Value::text(bare.id.string())}),
              1);
    EXPECT_EQ(store.highlight(bare.id), added);
    EXPECT_EQ(store.highlight(UUID::random()), std::nullopt);
}

TEST_F(HighlightStoreTest, AnOverlappingHighlightOfTheSameDocumentIsAlreadyThere) {
    const Document tides = saved("Tides"), other = saved("Other");
    const Highlight first = highlightOn(tides.id, 2, 4, now);
    const Highlight later = highlightOn(tides.id, 4, 6, now + 1);
    ASSERT_TRUE(store.addHighlight(first).isAdded());
    ASSERT_FALSE(store.addHighlight(later).isAdded());  // meets `first` at token 4

    // Again the same: refused with the stored one; the newest overlapping one answers.
    const Highlight apart = highlightOn(tides.id, 5, 7, now + 2);
    const Highlight stored = store.addHighlight(apart).highlight();
    EXPECT_TRUE(store.addHighlight(apart) == HighlightOutcome::already(stored));
    const auto answer = store.addHighlight(highlightOn(tides.id, 0, 9));
    EXPECT_FALSE(answer.isAdded());
    EXPECT_EQ(answer.highlight().id, apart.id);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights"), 2);

    // The same words on another document are another highlight.
    EXPECT_TRUE(store.addHighlight(highlightOn(other.id, 2, 4)).isAdded());
    // Without a document nothing is checked; the same id twice fails on the key and stores nothing.
    const Highlight loose = highlightOn(std::nullopt, 2, 4);
    EXPECT_TRUE(store.addHighlight(loose).isAdded());
    EXPECT_THROW(store.addHighlight(loose), LibraryStoreError);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights"), 4);
}

// The check reads only the rows whose stored words can reach the new ones, and every row whose
// words do not read as a range (compared by wording then); both kinds answer newest first.
TEST_F(HighlightStoreTest, StoredWordsThatDoNotReadAreComparedByWording) {
    const Document tides = saved("Tides");
    const auto storeWith = [&](const std::string& text, const std::optional<std::string>& words, Date at) {
        const Highlight h = highlightOn(tides.id, 0, 0, at);
        EXPECT_TRUE(store.addHighlight(h).isAdded());
        store.withDatabase([&](LibraryDatabase& database) {
            database.connection().run(
                "UPDATE highlights SET text = ?, words = ? WHERE id = ?",
                {Value::text(text),
                 words ? Value::blob(Bytes(words->begin(), words->end())) : Value::null(),
                 Value::text(h.id.string())});
        });
        return h.id;
    };
    // Stored out of order (last before first): it meets only a range that holds both its ends.
    const UUID inverted = storeWith("inverted", R"({"first":20,"last":10,"quote":"x"})", now);
    const UUID broken = storeWith("words 40-41", "{not json", now + 1);
    const UUID wrongType = storeWith("words 50-51", R"({"first":"50","last":51,"quote":"x"})", now + 2);
    storeWith("bad place", R"({"first":60,"last":60,"quote":"x","place":7})", now + 3);
    // Stored words whose range reads but whose other fields do not: far from the new words,
    // yet compared by wording.
    const UUID placeNoObject = storeWith("words 70-71", R"({"first":900,"last":900,"quote":"x","place":7})", now + 4);
    const UUID placeHalf =
        storeWith("words 72-73", R"({"first":900,"last":900,"quote":"x","place":{"block":"b1","word":0}})", now + 5);
    const UUID rowText = storeWith("words 74-75", R"({"first":900,"last":900,"quote":"x","row":"2"})", now + 6);
    const UUID rowFraction = storeWith("words 76-77", R"({"first":900,"last":900,"quote":"x","row":1.5})", now + 7);
    const UUID firstPastIntegers =
        storeWith("words 78-79", R"({"first":99999999999999999999,"last":900,"quote":"x"})", now + 8);

    struct Case {
        const char* what;
        Highlight adding;
        std::optional<UUID> answer;  // the stored highlight that refuses it, if any
    };
    Highlight unanchored = highlightOn(tides.id, 0, 0);
    unanchored.words.reset();
    unanchored.text = "inverted";
    const Case cases[] = {
        {"around both ends of an inverted stored range", highlightOn(tides.id, 5, 25), inverted},
        {"between them", highlightOn(tides.id, 15, 15), std::nullopt},
        {"past its first", highlightOn(tides.id, 21, 30), std::nullopt},
        {"damaged JSON, same wording", highlightOn(tides.id, 40, 41), broken},
        {"a first that is no number, same wording", highlightOn(tides.id, 50, 51), wrongType},
        {"a range that reaches a row whose place does not read", highlightOn(tides.id, 60, 60), std::nullopt},
        {"no words of its own: every row by wording", unanchored, inverted},
        {"a place that is no object, same wording", highlightOn(tides.id, 70, 71), placeNoObject},
        {"a place without its ends, same wording", highlightOn(tides.id, 72, 73), placeHalf},
        {"a row that is text, same wording", highlightOn(tides.id, 74, 75), rowText},
        {"a row with a fraction, same wording", highlightOn(tides.id, 76, 77), rowFraction},
        {"a first past the integers, same wording", highlightOn(tides.id, 78, 79), firstPastIntegers},
    };
    for (const Case& c : cases) {
        const HighlightOutcome outcome = store.addHighlight(c.adding);
        if (c.answer) {
            EXPECT_FALSE(outcome.isAdded()) << c.what;
            EXPECT_EQ(outcome.highlight().id, *c.answer) << c.what;
        } else {
            EXPECT_TRUE(outcome.isAdded()) << c.what;
            store.removeHighlight(c.adding.id);
        }
    }
    // A row found by its range and a newer one found by wording: the newer answers.
    const Highlight spanning = highlightOn(tides.id, 12, 12, now + 10);
    store.withDatabase([&](LibraryDatabase& database) {
        database.connection().run("UPDATE highlights SET text = ? WHERE id = ?",
                                  {Value::text(spanning.text), Value::text(broken.string())});
        database.connection().run("UPDATE highlights SET highlighted_at = ? WHERE id = ?",
                                  {Value::real(now + 20), Value::text(broken.string())});
    });
    EXPECT_EQ(store.addHighlight(spanning).highlight().id, broken);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights"), 9);
}

TEST_F(HighlightStoreTest, TheProjectIsTheDocumentsThenTheOneNamedThenTheFallback) {
    const UUID oldest = project("Oldest", now - 100), p = project("P", now - 50), q = project("Q", now - 10);
    const Document filed = saved("Filed in P", p);

    Highlight namingQ = highlightOn(filed.id, 0, 1);
    namingQ.projectID = q;
    EXPECT_EQ(store.addHighlight(namingQ).highlight().projectID, p);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights k JOIN projects p ON p.key = k.project_key "
                      "WHERE k.id = ? AND p.id = ? AND k.project_id = p.id",
                      {Value::text(namingQ.id.string()), Value::text(p.string())}),
              1);

    // A document that is not in the library: the project named, else the fallback.
    const UUID gone = UUID::random();
    Highlight outside = highlightOn(gone, 0, 1);
    outside.projectID = q;
    const Highlight added = store.addHighlight(outside).highlight();
    EXPECT_EQ(added.projectID, q);
    EXPECT_FALSE(added.documentInLibrary);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights WHERE id = ? AND document_key IS NULL",
                      {Value::text(outside.id.string())}),
              1);
    EXPECT_EQ(store.highlights(gone).size(), 1u);

    Highlight namingNothing = highlightOn(std::nullopt, 0, 1);
    namingNothing.projectID = UUID::random();
    EXPECT_EQ(store.addHighlight(namingNothing).highlight().projectID, oldest);
    EXPECT_EQ(store.addHighlight(highlightOn(std::nullopt, 3, 4)).highlight().projectID, oldest);
}

TEST_F(HighlightStoreTest, AFailedAddLeavesNothingBehind) {
    // No project yet: adding makes the fallback project, and a failed insert takes it back.
    store.withDatabase([](LibraryDatabase& database) {
        database.connection().execute(
            "CREATE TEMP TRIGGER refuse BEFORE INSERT ON highlights BEGIN SELECT RAISE(ABORT, 'refused'); END");
    });
    EXPECT_THROW(store.addHighlight(highlightOn(std::nullopt, 0, 1)), LibraryStoreError);
    EXPECT_EQ(integer("SELECT count(*) FROM projects"), 0);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights"), 0);
}

TEST_F(HighlightStoreTest, ListsNewestFirstWithTiesByIdText) {
    const Document a = saved("A"), b = saved("B");
    std::vector<Highlight> all{highlightOn(a.id, 0, 0, now + 1), highlightOn(b.id, 0, 0, now + 3),
                               highlightOn(a.id, 5, 5, now + 2), highlightOn(b.id, 5, 5, now + 2),
                               highlightOn(std::nullopt, 0, 0, now + 2)};
    for (const auto& h : all) ASSERT_TRUE(store.addHighlight(h).isAdded());
    std::vector<std::string> expected;
    for (const auto& h : all) expected.push_back(std::to_string(static_cast<long long>(h.highlightedAt)) + h.id.string());
    std::sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
        return x.substr(0, 9) != y.substr(0, 9) ? x > y : x < y;
    });
    std::vector<std::string> listed;
    for (const auto& h : store.highlights(std::nullopt))
        listed.push_back(std::to_string(static_cast<long long>(h.highlightedAt)) + h.id.string());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(store.highlights(a.id).size(), 2u);
    EXPECT_EQ(store.highlights(a.id).front().highlightedAt, now + 2);

    // Rows that cannot be read are left out; unreadable columns read as nothing.
    store.withDatabase([&](LibraryDatabase& database) {
        auto& db = database.connection();
        db.run("UPDATE highlights SET sources = x'7b', words = x'5b5d', colour = 'Mauve', source_url = '' WHERE id = ?",
               {Value::text(all[0].id.string())});
        db.run("UPDATE highlights SET kind = 'typed' WHERE id = ?", {Value::text(all[1].id.string())});
    });
    EXPECT_EQ(store.highlights(std::nullopt).size(), 4u);
    EXPECT_EQ(store.highlight(all[1].id), std::nullopt);
    const auto damaged = store.highlight(all[0].id);
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(damaged->sources.empty());
    EXPECT_EQ(damaged->words, std::nullopt);
    EXPECT_EQ(damaged->colour, HighlightColour::yellow);
    EXPECT_EQ(damaged->sourceURL, std::nullopt);
}

TEST_F(HighlightStoreTest, RewordingKeepsTheFirstWordingAndSkipsWhatChangesNothing) {
    const Document tides = saved("Tides");
    const Highlight h = highlightOn(tides.id, 0, 2);
    store.addHighlight(h);
    const std::int64_t before = changes();
    EXPECT_EQ(store.reword(h.id, "  \n ", now + 10)->rewordedAt, std::nullopt);
    EXPECT_EQ(store.reword(h.id, " " + h.text + "\n", now + 10)->rewordedAt, std::nullopt);
    EXPECT_EQ(changes(), before);

    const auto once = store.reword(h.id, "\n The Moon pulls ", now + 20);
    EXPECT_EQ(once->text, "The Moon pulls");
    EXPECT_EQ(once->original, h.text);
    EXPECT_EQ(once->rewordedAt, now + 20);
    store.reword(h.id, "the moon pulls", now + 30);
    const auto twice = store.highlight(h.id);
    EXPECT_EQ(twice->text, "the moon pulls");  // case counts as a change
    EXPECT_EQ(twice->original, h.text);
    EXPECT_EQ(twice->rewordedAt, now + 30);
    EXPECT_EQ(store.reword(UUID::random(), "x", now), std::nullopt);
}

TEST_F(HighlightStoreTest, NotesAndColoursChangeOnlyWhenTheyDiffer) {
    const Highlight h = highlightOn(std::nullopt, 0, 2);
    store.addHighlight(h);
    EXPECT_EQ(store.setWhy(h.id, "why\nit matters")->why, "why it matters");
    std::int64_t before = changes();
    EXPECT_EQ(store.setWhy(h.id, " why it matters\n")->why, "why it matters");
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(store.setWhy(h.id, " \n")->why, std::nullopt);
    EXPECT_EQ(integer("SELECT count(*) FROM highlights WHERE why IS NULL"), 1);

    EXPECT_EQ(store.setColour(h.id, HighlightColour::pink)->colour, HighlightColour::pink);
    before = changes();
    EXPECT_EQ(store.setColour(h.id, HighlightColour::pink)->colour, HighlightColour::pink);
    EXPECT_EQ(changes(), before);
    EXPECT_EQ(store.highlight(h.id)->colour, HighlightColour::pink);
    EXPECT_EQ(store.setWhy(UUID::random(), "x"), std::nullopt);
    EXPECT_EQ(store.setColour(UUID::random(), HighlightColour::blue), std::nullopt);
}

TEST_F(HighlightStoreTest, HighlightsOutliveTheirDocumentUntilForgotten) {
    const Document tides = saved("Tides"), other = saved("Other");
    const Highlight a = highlightOn(tides.id, 0, 1), b = highlightOn(tides.id, 3, 4), c = highlightOn(other.id, 0, 1);
    for (const auto& h : {a, b, c}) store.addHighlight(h);
    const auto otherBefore = store.highlights(other.id);

    store.deleteDocument(tides.id);
    const auto left = store.highlights(tides.id);
    ASSERT_EQ(left.size(), 2u);
    for (const auto& h : left) {
        EXPECT_FALSE(h.documentInLibrary);
        EXPECT_EQ(h.documentID, tides.id);
        EXPECT_EQ(h.documentTitle, "Tides");
        EXPECT_EQ(h.sourceLine(), "Tides · Removed · Selection");
    }
    EXPECT_EQ(store.highlights(other.id), otherBefore);
    EXPECT_TRUE(otherBefore.front().documentInLibrary);

    store.forgetHighlights(tides.id);
    EXPECT_TRUE(store.highlights(tides.id).empty());
    store.removeHighlight(UUID::random());
    store.removeHighlight(c.id);
    EXPECT_TRUE(store.highlights(std::nullopt).empty());
}

}  // namespace
}  // namespace nivlet::highlight_store_test
