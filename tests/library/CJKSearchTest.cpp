#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "library/LibraryDatabase.h"
#include "library/LibraryStore.h"
#include "library/PassageMatcher.h"
#include "library/PassageQuery.h"
#include "library/PassageWidening.h"
#include "support/FixedDates.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::cjk_search_test {
namespace {

using test::december;
using test::para;
using Value = SQLiteDatabase::Value;

const std::string japanese = "日本の首都は東京です。首都には多くの人が住んでいます。";
const std::string chinese = "北京是中国的首都，也是一座历史悠久的城市。";

std::vector<Document> shelf() {
    return {
        test::documentOf("日本", {para("b1", japanese)}),
        test::documentOf("北京", {para("b1", chinese)}),
        test::documentOf("Linux入門", {para("b1", "Linuxでファイルを開くには、viを使います。")}),
        test::documentOf("서울", {para("b1", "서울은 한국의 수도입니다.")}),
        test::documentOf("Tides", {para("b1", "The moon pulls the sea twice a day.")}),
    };
}

std::set<std::string> titles(const std::vector<PassageHit>& hits) {
    std::set<std::string> out;
    for (const PassageHit& hit : hits) out.insert(hit.title);
    return out;
}

struct CJKSearch : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return december; }};
    GregorianDates calendar{Calendar{"en_GB", "UTC"}, 2};

    void SetUp() override {
        for (const Document& document : shelf()) store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
    }

    PassageResult search(const std::string& text) {
        return *PassageSearch::searchPassages(store, text, PassageSearch::Scope::library, 10, december, calendar);
    }
};

// A word is found wherever it stands in a run of Chinese or Japanese, at its start or inside,
// alone or beside Latin words, and the passage found holds it as the matcher sees it (a close
// match, not a miss left to widening).
TEST_F(CJKSearch, FindsWordsInsideRunsOfChineseAndJapanese) {
    struct Case {
        std::string query;
        std::set<std::string> found;
    };
    const std::vector<Case> cases = {
        {"東京", {"日本"}},                        // inside a run
        {"住んで", {"日本"}},                      // kana inside a run
        {"日本", {"日本"}},                        // opening a run
        {"首都", {"日本", "北京"}},                // inside one run, opening another, inside a Chinese one
        {"中国的首都", {"北京"}},                  // several words of a run
        {"都は東", {"日本"}},                      // across the words of a run, as its text holds it
        {"人", {"日本"}},                          // one character
        {"城市", {"北京"}},                        // the end of a run
        {"ファイル", {"Linux入門"}},               // katakana between kana
        {"Linuxでファイル", {"Linux入門"}},        // Latin and Japanese in one word
        {"vi ファイル", {"Linux入門"}},            // a Latin and a Japanese word
        {"\"viを使います\"", {"Linux入門"}},       // a quoted phrase of both
        {"수도", {"서울"}},                        // Korean, which has spaces, as before
        {"moon", {"Tides"}},
        {"京都", {}},                              // not in any text, though its characters are
        {"首相", {}},
        {"都東", {}},                              // the characters of two neighbours, out of order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const PassageResult result = search(c.query);
        EXPECT_EQ(titles(result.hits), c.found);
        if (!c.found.empty()) {
            EXPECT_TRUE(result.isClose());
            EXPECT_EQ(result.hits.front().match, 1.0);
            EXPECT_TRUE(result.absent.empty());
        }
    }
}

// The search output marks a Japanese word where it stands, both times, and nothing else.
TEST_F(CJKSearch, MarksTheQuerysRunWhereItStands) {
    const PassageResult result = search("首都");
    const auto hit = std::find_if(result.hits.begin(), result.hits.end(), [](const PassageHit& h) { return h.title == "日本"; });
    ASSERT_NE(hit, result.hits.end());
    EXPECT_EQ(PassageSearch::marks(result.query, hit->text), (std::vector<IndexSpan>{{3, 5}, {11, 13}}));
    const auto mixed = *PassageSearch::query("Linux ファイル", december, calendar);
    EXPECT_EQ(PassageSearch::marks(mixed, "Linuxでファイルを開く"), (std::vector<IndexSpan>{{0, 5}, {6, 10}}));
}

// The title search over documents_fts finds a word inside a run of the body too.
TEST_F(CJKSearch, TitleSearchFindsWordsInsideRuns) {
    const auto found = store.search("東京");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(store.summary(found[0])->title, "日本");
    EXPECT_EQ(store.search("中国").size(), 1u);
    EXPECT_TRUE(store.search("京都").empty());
}

// The tokens of text without Han or kana are the ones the tokenizer it refines makes, position
// for position: Latin, Greek, Cyrillic and Korean text is indexed as it was.
TEST(CJKTokenizer, LeavesOtherScriptsAsTheyWere) {
    SQLiteDatabase db(":memory:");
    db.execute(
        "CREATE VIRTUAL TABLE plain USING fts5(text, tokenize = 'porter unicode61 remove_diacritics 2');"
        "CREATE VIRTUAL TABLE refined USING fts5(text, tokenize = 'porter nivlet_cjk unicode61 remove_diacritics 2');"
        "CREATE VIRTUAL TABLE plain_words USING fts5vocab(plain, instance);"
        "CREATE VIRTUAL TABLE refined_words USING fts5vocab(refined, instance);");
    const std::string text =
        "Crème brûlée, naïve CAFÉ running dogs; Ελληνικά γράμματα; Кириллица и слова; 서울은 한국의 수도입니다; "
        "x+y=z 3.14 don't O'Brien résumé ﬁne ２０２６";
    for (const char* table : {"plain", "refined"})
        db.run(std::string("INSERT INTO ") + table + " (text) VALUES (?)", {Value::text(text)});
    const auto words = [&](const std::string& table) {
        std::vector<std::string> out;
        SQLiteDatabase::Rows rows(db, "SELECT term || ' ' || offset FROM " + table + " ORDER BY offset, term");
        while (rows.next()) out.push_back(rows.text(0).value_or(""));
        return out;
    };
    EXPECT_FALSE(words("plain_words").empty());
    EXPECT_EQ(words("refined_words"), words("plain_words"));
}

// A run is found where the text holds it, never where its characters stand apart or out of order.
TEST(CJKTokenizer, FindsARunExactlyWhereTheTextHoldsIt) {
    SQLiteDatabase db(":memory:");
    db.execute("CREATE VIRTUAL TABLE t USING fts5(text, tokenize = 'porter nivlet_cjk unicode61 remove_diacritics 2');");
    db.run("INSERT INTO t (rowid, text) VALUES (1, ?), (2, ?), (3, ?)",
           {Value::text("東京都の人口"), Value::text("東 京 都"), Value::text("大東京tower")});
    struct Case {
        std::string match;
        std::vector<std::int64_t> rows;
    };
    const std::vector<Case> cases = {
        {"\"京都\"", {1}},              // inside a run
        {"\"京都\"*", {1}},
        {"\"東京都の人口\"", {1}},      // the whole run
        {"\"京\"", {1, 2, 3}},          // one character, wherever it stands
        {"\"口\"", {1}},                // the last of a run
        {"\"東 京\"", {1, 2, 3}},       // a phrase of two runs, as words of a phrase go
        {"\"都東\"", {}},
        {"\"京tower\"", {3}},           // a run's end beside a Latin word
        {"\"東京tow\"*", {3}},
        {"\"東tower\"", {}},             // a character that does not end the run
        {"\"人口の\"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> rows;
        SQLiteDatabase::Rows found(db, "SELECT rowid FROM t WHERE t MATCH ? ORDER BY rowid", {Value::text(c.match)});
        while (found.next()) rows.push_back(found.integer(0));
        EXPECT_EQ(rows, c.rows) << c.match;
    }
}

// A library made at the version before the full-text tables took the tokenizer of Chinese and
// Japanese: its migration keeps every passage (ids, context and text) and every title and body
// row, words inside runs are found after it as they were not before, and the Latin search
// gives the same passages.
TEST(CJKMigration, RebuildsTheFullTextTablesKeepingEveryRow) {
    test::TempFolder folder;
    const auto path = folder.path() / "library.sqlite";
    const auto rows = [](LibraryDatabase& library, const std::string& table) {
        std::vector<std::string> out;
        SQLiteDatabase::Rows read(library.connection(), "SELECT rowid || '|' || quote(" +
                                                            std::string(table == "passages_fts" ? "context" : "title") +
                                                            ") || '|' || quote(" +
                                                            (table == "passages_fts" ? "text" : "body") + ") FROM " +
                                                            table + " ORDER BY rowid");
        while (read.next()) out.push_back(read.text(0).value_or(""));
        return out;
    };
    const auto found = [](LibraryDatabase& library, const std::string& text) {
        const auto query = *PassageSearch::query(text, december, GregorianDates(Calendar{"en_GB", "UTC"}, 2));
        std::vector<std::int64_t> ids;
        for (const PassageHit& hit : PassageSearch::widenedSearch(library, query, PassageSearch::Scope::library, 10).hits)
            ids.push_back(hit.id);
        return ids;
    };
    const std::vector<Document> documents = shelf();
    std::vector<std::string> passagesBefore, documentsBefore;
    std::vector<std::int64_t> moonBefore;
    {
        const LibraryDatabase::Migrations before(LibraryDatabase::migrations().begin(),
                                                 LibraryDatabase::migrations().end() - 1);
        LibraryDatabase library(path, [] { return december; }, before);
        ASSERT_EQ(library.connection().userVersion(), LibraryDatabase::supportedVersion - 1);
        for (const Document& document : documents) library.save(LibraryEntry(document, 0, std::nullopt, std::nullopt), std::nullopt);
        passagesBefore = rows(library, "passages_fts");
        documentsBefore = rows(library, "documents_fts");
        moonBefore = found(library, "moon sea");
        EXPECT_TRUE(found(library, "東京").empty()) << "a word inside a run was not found before";
        EXPECT_TRUE(library.search("東京").empty());
    }
    LibraryDatabase library(path, [] { return december; });
    EXPECT_EQ(library.connection().userVersion(), LibraryDatabase::supportedVersion);
    EXPECT_EQ(rows(library, "passages_fts"), passagesBefore);
    EXPECT_EQ(rows(library, "documents_fts"), documentsBefore);
    EXPECT_EQ(library.connection().integerValue("SELECT count(*) FROM documents WHERE passages_state <> 1"), 0);
    EXPECT_EQ(found(library, "moon sea"), moonBefore);
    EXPECT_EQ(found(library, "東京").size(), 1u);
    EXPECT_EQ(found(library, "中国").size(), 1u);
    for (const Document& document : documents) {
        SCOPED_TRACE(document.title);
        EXPECT_EQ(library.search(document.title), std::vector<UUID>{document.id});
    }
    // Saving, re-indexing and deleting go through the rebuilt tables and their triggers.
    library.deleteDocument(documents.front().id);
    EXPECT_EQ(library.connection().integerValue("SELECT count(*) FROM passages_fts"),
              library.connection().integerValue("SELECT count(*) FROM passages"));
}

}  // namespace
}  // namespace nivlet::cjk_search_test
