#include "library/PageSources.h"

#include <gtest/gtest.h>

#include "library/LibraryStore.h"
#include "support/Highlights.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::page_sources_test {
namespace {

struct PageSourcesTest : ::testing::Test {
    test::TempFolder folder;
    LibraryStore store{folder.path() / "library.sqlite", [] { return Date(800'000'000); }};

    Document saved(Document document) {
        store.save(LibraryEntry(document, 0, std::nullopt, std::nullopt));
        return document;
    }
    Document page(const std::optional<std::string>& path, const std::optional<UUID>& cites) {
        Document document = test::documentOf("Page", {test::para("b1", "A page.")});
        document.source = Source(Source::Kind::research);
        document.generated = GeneratedPage("q", std::string("/home/r/project"), path, "p", "m", "f", 0, std::nullopt);
        if (cites)
            document.claims = std::vector<Claim>{Claim("c1", Claim::TextSpan{"b1", 0, 4}, false,
                                                       {SourceRef(SourceRef::Passage{"d.txt", cites, "D", "b1"}, "page",
                                                                  SourceRef::Passed{SourceRef::QuoteKind::doc})})};
        return saved(document);
    }
};

TEST_F(PageSourcesTest, PagesWrittenFromAPathAndDocumentsReliedOn) {
    const Document cited = saved(test::documentOf("Cited", {test::para("b1", "Some text.")}));
    const Document highlighted = saved(test::documentOf("Highlighted", {test::para("b1", "Some text.")}));
    const Document alone = saved(test::documentOf("Alone", {test::para("b1", "Some text.")}));
    const Document first = page(std::string("/home/r/project/notes.md"), cited.id);
    page(std::string("/home/r/project/other.md"), std::nullopt);
    const Document third = page(std::string("/home/r/project/notes.md"), std::nullopt);

    const std::vector<UUID> written = PageSources::pagesWrittenFrom(store, "/home/r/project/notes.md");
    EXPECT_EQ(std::set<UUID>(written.begin(), written.end()), (std::set<UUID>{first.id, third.id}));
    EXPECT_TRUE(PageSources::pagesWrittenFrom(store, "/home/r/project").empty());

    store.addHighlight(test::selection(highlighted.id, "Highlighted", "Some text.",
                                       WordRange(0, 1, "Some text.", std::nullopt, WordRange::Place{"b1", 0, "b1", 1}),
                                       800'000'000));

    EXPECT_TRUE(PageSources::isReliedOn(store, cited.id));
    EXPECT_TRUE(PageSources::isReliedOn(store, highlighted.id));
    EXPECT_FALSE(PageSources::isReliedOn(store, alone.id));
}

TEST_F(PageSourcesTest, SourcesAreLookedUpOncePerDocument) {
    Document document = test::documentOf("Notes", {test::para("b1", "Some text.")});
    document.source = Source(Source::Kind::file, std::nullopt, std::string("file:///home/r/notes.md"));
    saved(document);
    const auto lookup = PageSources::sourceLookup(store);
    EXPECT_EQ(lookup(document.id), document.source);
    const UUID missing = UUID::random();
    EXPECT_EQ(lookup(missing), std::nullopt);
    // Answers are remembered: the document leaving the library does not change them.
    store.deleteDocument(document.id);
    EXPECT_EQ(lookup(document.id), document.source);
    EXPECT_EQ(lookup(missing), std::nullopt);
    EXPECT_EQ(PageSources::sourceLookup(store)(document.id), std::nullopt);
}

}  // namespace
}  // namespace nivlet::page_sources_test
