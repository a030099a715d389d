/*
 * Loads generated research pages from the library's tables and works out which of them rest on
 * given documents. A page relies on a document through the sources of its claims or through the
 * list of documents read for it, and reliance carries on from page to page. The loading test
 * writes raw rows, including some that must be skipped; the others pass pages in memory and leave
 * the database alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "library/DocumentBody.h"
#include "library/LibraryDatabase.h"
#include "library/ResearchPages.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::research_pages_test {
namespace {

using Value = SQLiteDatabase::Value;

// Two sources, of which the second names no document. It must add nothing to what the page relies
// on, so a page with this claim relies on the one given id.
Claim citing(const UUID& document) {
    return Claim("c1", Claim::TextSpan{"b1", 0, 4}, false,
                 {SourceRef(SourceRef::Passage{"d.md", document, "D", "b1"}, "q", SourceRef::Unchecked{}),
                  SourceRef(SourceRef::Passage{"x.md", std::nullopt, std::nullopt, "b2"}, "q", SourceRef::Unchecked{})});
}

// Either argument makes the page rely on something, by claims or by the list of documents read;
// with neither, the page stands alone.
Document page(std::vector<Claim> claims = {}, std::optional<std::vector<GeneratedPage::DocumentRead>> read = std::nullopt) {
    Document document = test::documentOf("Page", {test::para("b1", "A page.")});
    document.source = Source(Source::Kind::research);
    if (!claims.empty()) document.claims = std::move(claims);
    if (read) document.generated = GeneratedPage("q", std::nullopt, std::nullopt, "p", "m", "f", 0, std::move(read));
    return document;
}

struct ResearchPagesTest : ::testing::Test {
    test::TempFolder folder;
    LibraryDatabase database{folder.path() / "library.sqlite"};
    SQLiteDatabase& db = database.connection();

    // The body row takes its key from the row just inserted, so no other insert may come between
    // the two. The encoding is written as given and need not fit the bytes, which lets a test
    // store a body that cannot be decoded.
    void insert(const std::string& kind, std::int64_t encoding, const Bytes& data) {
        db.run("INSERT INTO documents (id, title, source_kind, created_at, word_count, token_count, blocks_hash) "
               "VALUES (?, 't', ?, 0, 0, 0, '')",
               {Value::text(UUID::random().string()), Value::text(kind)});
        db.run("INSERT INTO document_bodies (document_key, encoding, data) VALUES (?, ?, ?)",
               {Value::integer(db.lastInsertRowID()), Value::integer(encoding), Value::blob(data)});
    }
};

TEST_F(ResearchPagesTest, ReadsEveryResearchPageThatDecodes) {
    EXPECT_TRUE(ResearchPages::pages(db).empty());
    const Document plain = page({citing(UUID::random())});
    const Document packed = page({}, std::vector<GeneratedPage::DocumentRead>{{UUID::random(), "R"}});
    insert("research", 0, toBytes(plain.encoded()));
    // The padding of 2000 spaces makes the text compress well enough to be stored packed. The
    // check that follows matters because the row below is labelled 1 by hand.
    const auto [encoding, bytes] = DocumentBody::stored(packed.encoded() + std::string(2000, ' '));
    ASSERT_EQ(encoding, DocumentBody::Encoding::lzfseJSON);
    insert("research", 1, bytes);
    // Three rows to be left out: an encoding that is not accepted, JSON that is not a document,
    // and a good body whose source is a file. A bad row must not stop the others from loading.
    insert("research", 2, toBytes(plain.encoded()));
    insert("research", 0, toBytes(std::string("{\"not\": \"a document\"}")));
    insert("file", 0, toBytes(plain.encoded()));
    const auto pages = ResearchPages::pages(db);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], plain);
    EXPECT_EQ(pages[1], packed);
}

TEST_F(ResearchPagesTest, FollowsPagesThroughOtherPages) {
    const UUID d = UUID::random();
    const Document b = page({citing(d)});
    const Document c = page({}, std::vector<GeneratedPage::DocumentRead>{{b.id, "B"}});
    const Document e = page();
    EXPECT_EQ(ResearchPages::documentsReliedOn(b), (std::set<UUID>{d}));
    // Page c is found through b, which cites d, although c comes first in the list; e relies on
    // nothing and stays out.
    EXPECT_EQ(ResearchPages::pagesRelying({d}, {c, b, e}), (std::set<UUID>{b.id, c.id}));
    EXPECT_TRUE(ResearchPages::pagesRelying({}, {b, c}).empty());

    // Two pages relying on each other only.
    Document x = page();
    // x has to exist before y can name it, so its own link back to y is filled in afterwards and
    // closes the loop.
    Document y = page({}, std::vector<GeneratedPage::DocumentRead>{{x.id, "X"}});
    x.generated = GeneratedPage("q", std::nullopt, std::nullopt, "p", "m", "f", 0,
                                std::vector<GeneratedPage::DocumentRead>{{y.id, "Y"}});
    EXPECT_TRUE(ResearchPages::pagesRelying({d}, {x, y}).empty());
    // Starting from x, y relies on it and x relies on y, so the starting page is itself part of
    // the answer. The loop must not keep the search from ending.
    EXPECT_EQ(ResearchPages::pagesRelying({x.id}, {x, y}), (std::set<UUID>{x.id, y.id}));
}

TEST_F(ResearchPagesTest, FollowsALongChainOfPagesInOnePass) {
    // Each page read by the next, listed last first: a round over all pages for each link of
    // the chain would take minutes here.
    const UUID d = UUID::random();
    std::vector<Document> pages{page({citing(d)})};
    for (int i = 1; i < 30000; ++i)
        pages.push_back(page({}, std::vector<GeneratedPage::DocumentRead>{{pages.back().id, "P"}}));
    // Puts the page that cites d at the end, so walking the list from the front meets each page
    // before the one it relies on.
    std::reverse(pages.begin(), pages.end());
    const std::set<UUID> relying = ResearchPages::pagesRelying({d}, pages);
    EXPECT_EQ(relying.size(), pages.size());
    EXPECT_TRUE(relying.contains(pages.front().id));
    // No page reads the last one of the chain, and a starting document is not counted as relying
    // on itself.
    EXPECT_TRUE(ResearchPages::pagesRelying({pages.front().id}, pages).empty());
}

}  // namespace
}  // namespace nivlet::research_pages_test
