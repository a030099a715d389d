#include "citations/PageFreshness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "citations/CitationCheck.h"
#include "citations/CitationFreshness.h"
#include "citations/DocumentTexts.h"
#include "import/Importer.h"
#include "support/TempFolder.h"

namespace nivlet::page_freshness_test {
namespace {

namespace fs = std::filesystem;
using State = PageFreshness::State;

std::string numberedLines(const std::string& name, int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) text += name + "_" + std::to_string(k) + " = compute(" + std::to_string(k) + ")\n";
    return text;
}

SourceRef passed(std::string path, std::int64_t from, std::int64_t to, std::string quote) {
    return SourceRef(std::move(path), from, to, std::move(quote), SourceRef::Unchecked{});
}

SourceRef citing(const Document& document, std::string block, std::string quote) {
    return SourceRef(SourceRef::Passage{"report.txt", document.id, document.title, std::move(block)}, std::move(quote),
                     SourceRef::Passed{SourceRef::QuoteKind::doc});
}

Claim claim(std::string id, std::vector<SourceRef> sources) {
    return Claim(std::move(id), Claim::TextSpan{"b1", 0, 1}, false, std::move(sources));
}

const std::string reportV1 =
    "# Quarterly report\n\n"
    "Sales rose by ten percent in March.\n\n"
    "| Region | Sales |\n|---|---|\n| North | 120 |\n\n"
    "![A chart of sales by region](chart.png)\n";

// A page written from a linked folder and one library document, checked again after each
// change a reader might make.
class PageFreshnessStory : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(project / "src");
        fs::create_directories(library);
        write(project / "src" / "tides.py", numberedLines("tide", 12));
        write(project / "src" / "moon.py", numberedLines("moon", 10));
        write(project / "src" / "old.py", numberedLines("old", 5));
        write(library / "report.md", reportV1);
        report = Importer::document(library / "report.md", false);
        sources[report.id] = report.source;
    }

    static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

    // The claims as the writer's check left them, the folder standing in for its copy.
    std::vector<Claim> writtenPage() {
        std::map<std::string, CitationCheck::FileRecord> records;
        for (const char* name : {"src/tides.py", "src/moon.py", "src/old.py"})
            records[name] = {*SourceRecord::file((project / name).string(), 1), std::nullopt};
        CitationCheck check(project, records, {}, std::nullopt);
        const auto checked = [&](SourceRef ref) {
            SourceRef result = check.check(ref);
            EXPECT_TRUE(result.check.is<SourceRef::Passed>()) << ref.path;
            return result;
        };
        const std::string table = blockHolding("North");
        const std::string sales = blockHolding("Sales rose");
        return {claim("c1", {checked(passed("src/tides.py", 5, 6, "tide_5 = compute(5) tide_6"))}),
                claim("c2", {checked(passed("src/moon.py", 4, 4, "moon_4 = compute(4)"))}),
                claim("c3", {checked(passed("src/old.py", 2, 3, "old_2 = compute(2)"))}),
                claim("c4", {citing(report, table, "North | 120"), citing(report, blockHolding("chart"), "A chart of sales")}),
                claim("c5", {citing(report, sales, "rose by ten percent")})};
    }

    std::string blockHolding(const std::string& text) const {
        for (const Block& block : report.blocks)
            if ((block.text() + " " + tableText(block)).find(text) != std::string::npos)
                return block.id;
        ADD_FAILURE() << "no block holds " << text;
        return "";
    }
    static std::string tableText(const Block& block) {
        std::string out;
        if (const auto* table = block.kind.as<Block::Kind::Table>())
            for (const auto& row : table->rows)
                for (const auto& cell : row) out += cell + " ";
        if (const auto* image = block.kind.as<Block::Kind::Image>()) out += image->alt;
        return out;
    }

    PageFreshness freshness(const std::vector<Claim>& claims) {
        PageFreshness page = CitationFreshness::check(claims, project.string());
        page.apply(claims, [&](const UUID& id) -> std::optional<Source> {
            const auto found = sources.find(id);
            return found == sources.end() ? std::nullopt : std::optional<Source>(found->second);
        });
        return page;
    }

    test::TempFolder folder;
    const fs::path project = folder.path() / "project";
    const fs::path library = folder.path() / "files";
    Document report;
    std::map<UUID, Source> sources;
};

TEST_F(PageFreshnessStory, TheReadersLineAfterEachChange) {
    const std::vector<Claim> claims = writtenPage();
    EXPECT_EQ(freshness(claims).line(), "No cited line changed");

    // Lines inserted above a citation.
    std::string tides = numberedLines("tide", 12);
    write(project / "src" / "tides.py", "# header\n\nimport math\n" + tides);
    PageFreshness page = freshness(claims);
    EXPECT_EQ(page.statesOf("c1"), (std::vector<State>{PageFreshness::Moved{8}}));
    EXPECT_EQ(page.line(), "No cited line changed · 1 moved");

    // A cited line edited in place; an edit elsewhere in another file changes nothing.
    std::string moon = numberedLines("moon", 10);
    moon.replace(moon.find("moon_4 = compute(4)"), 19, "moon_4 = compute(40)");
    write(project / "src" / "moon.py", moon);
    page = freshness(claims);
    EXPECT_EQ(page.statesOf("c2"), (std::vector<State>{PageFreshness::Changed{{4}}}));
    EXPECT_EQ(page.line(), "1 claim changed · 1 moved");

    // A cited file deleted.
    fs::remove(project / "src" / "old.py");
    page = freshness(claims);
    EXPECT_EQ(page.statesOf("c3"), (std::vector<State>{PageFreshness::SourceGone{}}));
    EXPECT_EQ(page.line(), "2 claims changed · 1 moved");

    // The Markdown source of the library document changed, every quote still in it: the
    // quotes from a table and an image's alt text are found as they were cited.
    write(library / "report.md", "A new opening paragraph.\n\n" + reportV1);
    page = freshness(claims);
    EXPECT_EQ(page.statesOf("c4"), (std::vector<State>{PageFreshness::Current{}, PageFreshness::Current{}}));
    EXPECT_EQ(page.statesOf("c5"), (std::vector<State>{PageFreshness::Current{}}));
    EXPECT_EQ(page.line(), "2 claims changed · 1 moved · report.md changed · Cited text still there");

    // Changed again, one quote gone from it.
    std::string v3 = reportV1;
    v3.replace(v3.find("rose by ten"), 11, "fell by two");
    write(library / "report.md", v3);
    page = freshness(claims);
    EXPECT_EQ(page.statesOf("c5"), (std::vector<State>{PageFreshness::FileChanged{}}));
    EXPECT_EQ(page.line(), "2 claims changed · 1 moved · report.md changed · 1 claim cites it");
    EXPECT_EQ(page.flagged(), (std::vector<std::string>{"c2", "c3", "c5"}));
    EXPECT_EQ(page.moved(), 1);
    EXPECT_EQ(page.changedSince(), "Changed since this page was written");

    // The document's file deleted, then the document itself.
    fs::remove(library / "report.md");
    EXPECT_EQ(freshness(claims).line(), "2 claims changed · 1 moved · report.md gone · 2 claims cite it");
    sources.clear();
    EXPECT_EQ(freshness(claims).line(), "2 claims changed · 1 moved · " + report.title + " removed");
}

TEST_F(PageFreshnessStory, AFolderThatCannotBeChecked) {
    const std::vector<Claim> claims = writtenPage();
    fs::rename(project, folder.path() / "elsewhere");
    const PageFreshness page = CitationFreshness::check(claims, project.string());
    EXPECT_EQ(page.statesOf("c1"), (std::vector<State>{PageFreshness::Unknown{}}));
    EXPECT_EQ(page.statesOf("c4"), (std::vector<State>{PageFreshness::Unknown{}, PageFreshness::Unknown{}}));
    EXPECT_EQ(page.line(), "Not checked. Folder moved or deleted. Locate it from the project");
}

TEST(CitationFreshnessTest, ComparingCitedLinesWithTheFile) {
    const auto ref = [](std::int64_t from, std::int64_t to) {
        return SourceRef("a.c", from, to, "q", SourceRef::Passed{SourceRef::QuoteKind::code});
    };
    const CitedFile twice(SourceRecord(), {"x = 1;", "y = 2;"}, 2, std::nullopt);
    const CitedFile once(SourceRecord(), {"x = 1;", "y = 2;"}, 1, std::nullopt);
    const std::vector<std::string> sameButReindented{"a", "   x = 1;", "", "\ty = 2;  ", "b"};
    const std::vector<std::string> movedOnce{"new", "a", "b", "x = 1;", "y = 2;"};
    const std::vector<std::string> movedTwice{"x = 1;", "y = 2;", "c", "x = 1;", "y = 2;", "d", "e"};

    EXPECT_EQ(CitationFreshness::compare(ref(2, 4), once, sameButReindented), State(PageFreshness::Current{}));
    EXPECT_EQ(CitationFreshness::compare(ref(1, 2), once, movedOnce), State(PageFreshness::Moved{4}));
    // Twice when cited, once now: not moved but changed.
    EXPECT_EQ(CitationFreshness::compare(ref(1, 2), twice, movedOnce), State(PageFreshness::Changed{{1, 2}}));
    // Of two places, the one nearest the old.
    EXPECT_EQ(CitationFreshness::compare(ref(5, 6), twice, movedTwice), State(PageFreshness::Moved{4}));
    EXPECT_EQ(CitationFreshness::compare(ref(2, 3), twice, movedTwice), State(PageFreshness::Moved{1}));
    // Lines past the end of a file that shrank count as changed.
    EXPECT_EQ(CitationFreshness::changedLines(ref(2, 3), once, {"a", "x = 1;"}), (std::vector<std::int64_t>{3}));
    // Only white space differs: every cited line is reported.
    EXPECT_EQ(CitationFreshness::changedLines(ref(1, 2), once, {" x = 1;", "y = 2;"}),
              (std::vector<std::int64_t>{1, 2}));
    const CitedFile blank(SourceRecord(), {"  ", ""}, 0, std::nullopt);
    EXPECT_EQ(CitationFreshness::compare(ref(1, 2), blank, movedOnce), State(PageFreshness::Current{}));
}

TEST(PageFreshnessTest, LinesWithoutAFolder) {
    const UUID web1 = UUID::random(), web2 = UUID::random(), web3 = UUID::random(), removed = UUID::random();
    auto cite = [](const UUID& id, std::string title) {
        return SourceRef(SourceRef::Passage{"x.txt", id, std::move(title), "b1"}, "some quote",
                         SourceRef::Passed{SourceRef::QuoteKind::doc});
    };
    const std::vector<Claim> plain{claim("c1", {SourceRef("a.c", 1, 1, "quote here", SourceRef::Unchecked{})})};
    PageFreshness page = CitationFreshness::check(plain, std::nullopt);
    page.apply(plain, [](const UUID&) { return std::optional<Source>(); });
    EXPECT_EQ(page.line(), "No cited file changed");
    EXPECT_EQ(page.changedSince(), "Changed since import");

    const std::vector<Claim> claims{claim("c1", {cite(web1, "A"), cite(web2, "B")}),
                                    claim("c2", {cite(web3, "C"), cite(removed, "Zed")})};
    page = CitationFreshness::check(claims, std::nullopt);
    page.apply(claims, [&](const UUID& id) -> std::optional<Source> {
        if (id == removed) return std::nullopt;
        return Source(Source::Kind::web, std::nullopt, std::string("https://example.org/page"));
    });
    EXPECT_EQ(page.documentNotes, (std::vector<std::string>{"Zed removed", "3 web pages not checked"}));
    EXPECT_EQ(page.line(), "No cited file changed · Zed removed · 3 web pages not checked");
    EXPECT_TRUE(page.flagged().empty());
}

TEST(PageFreshnessTest, ClaimOrder) {
    PageFreshness page(false, std::nullopt,
                       {{"x", {PageFreshness::FileGone{}}},
                        {"c10", {PageFreshness::Changed{{1}}}},
                        {"c2", {PageFreshness::Current{}, PageFreshness::SourceGone{}}},
                        {"c3", {PageFreshness::Moved{3}, PageFreshness::DocumentRemoved{}}}});
    EXPECT_EQ(page.flagged(), (std::vector<std::string>{"c2", "c10", "x"}));
    EXPECT_TRUE(page.isFlagged("c2"));
    EXPECT_FALSE(page.isFlagged("c3"));
    EXPECT_FALSE(page.isFlagged("nothing"));
    EXPECT_TRUE(page.statesOf("nothing").empty());
}

// Two changed documents cited in turn by one page are each imported once for the check.
TEST(PageFreshnessTest, ChangedDocumentsAreImportedOncePerCheck) {
    test::TempFolder folder;
    std::map<UUID, Source> sources;
    std::vector<Claim> claims;
    std::vector<UUID> ids;
    for (const char* name : {"first.md", "second.md"}) {
        const fs::path file = folder.path() / name;
        std::ofstream(file) << "Alpha beta gamma delta.\n\nEpsilon zeta eta theta.\n";
        const Document document = Importer::document(file, false);
        sources[document.id] = document.source;
        ids.push_back(document.id);
        std::ofstream(file) << "Alpha beta gamma delta.\n\nSomething else in " << name << ".\n";
    }
    auto cite = [](const UUID& id, const std::string& quote) {
        return SourceRef(SourceRef::Passage{"x.txt", id, std::string("Doc"), "b1"}, quote,
                         SourceRef::Passed{SourceRef::QuoteKind::doc});
    };
    for (int k = 0; k < 6; ++k)
        claims.push_back(claim("c" + std::to_string(k + 1),
                               {cite(ids[static_cast<std::size_t>(k % 2)], k < 4 ? "beta gamma" : "zeta eta")}));
    PageFreshness page = CitationFreshness::check(claims, std::nullopt);
    DocumentTexts texts;
    page.apply(claims, [&](const UUID& id) { return std::optional<Source>(sources.at(id)); }, &texts);
    EXPECT_EQ(texts.imports(), 2);
    EXPECT_EQ(page.flagged(), (std::vector<std::string>{"c5", "c6"}));
    EXPECT_EQ(page.line(), "first.md changed · second.md changed · 2 claims cite them");
}

}  // namespace
}  // namespace nivlet::page_freshness_test
