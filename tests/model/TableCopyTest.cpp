/*
 * Pins the text a copied table turns into and the type a document gets from its source. Rows go in
 * as plain strings, the first being the header; the HTML form can also take a TableDetail, whose
 * styled runs and column alignments add markup to the same cells. The last test sends a list of
 * sources through documentType, then checks the enum's raw names.
 */
#include <gtest/gtest.h>

#include "model/DocumentType.h"
#include "model/TableCopy.h"

namespace nivlet::table_copy_test {
namespace {

using R = nivlet::Run;

TEST(TableCopyTest, Tabbed) {
    // A tab or line break inside a cell becomes a space, since it would otherwise read as a column
    // or row boundary.
    EXPECT_EQ(TableCopy::tabbed({{"a\tb", "c\nd"}, {"e", "f"}}), "a b\tc d\ne\tf");
    EXPECT_EQ(TableCopy::tabbed({}), "");
    EXPECT_EQ(TableCopy::tabbed({{"a"}, {"b", "c", "d"}}), "a\nb\tc\td");
}

TEST(TableCopyTest, HTML) {
    EXPECT_EQ(TableCopy::html({}, std::nullopt), "");
    EXPECT_EQ(TableCopy::html({{"A", "B"}}, std::nullopt),
              "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody></tbody></table>");
    // The header sets the column count, here 2: the row of three loses its "3" and the row of one
    // gains an empty cell.
    EXPECT_EQ(TableCopy::html({{"A", "B"}, {"1", "2", "3"}, {"x"}}, std::nullopt),
              "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr>"
              "<tr><td>x</td><td></td></tr></tbody></table>");
    EXPECT_EQ(TableCopy::html({{"<a> & \"q\" 'x'"}}, std::nullopt),
              "<table><thead><tr><th>&lt;a&gt; &amp; &quot;q&quot; 'x'</th></tr></thead><tbody></tbody></table>");

    const TableDetail detail({{{R("Name")}, {R("Link")}},
                              {{R("<b>", Marks::strong | Marks::code)},
                               {R("web", Marks::link, "https://e.org/?a=1&b=2"), R(" mail", Marks::link, "mailto:x@e.org"),
                                R(" js", Marks::link | Marks::emphasis | Marks::strike, "javascript:alert(1)")}}},
                             {TableDetail::Alignment::center, std::nullopt});
    // The last cell's runs join to "web mail js", the plain text, so they are used. Only the https
    // run becomes an anchor; the mailto and javascript runs keep their text and other marks but
    // lose the target.
    EXPECT_EQ(TableCopy::html({{"Name", "Link"}, {"<b>", "web mail js"}}, detail),
              "<table><thead><tr><th style=\"text-align:center\">Name</th><th>Link</th></tr></thead><tbody>"
              "<tr><td style=\"text-align:center\"><strong><code>&lt;b&gt;</code></strong></td>"
              "<td><a href=\"https://e.org/?a=1&amp;b=2\">web</a> mail<s><em> js</em></s></td></tr></tbody></table>");
    // Runs that no longer spell the cell give way to the plain text.
    EXPECT_EQ(TableCopy::html({{"Name", "Link"}, {"<b>", "changed"}}, detail).find("changed</td>") != std::string::npos,
              true);
}

TEST(TableCopyTest, DocumentTypes) {
    using T = DocumentType;
    auto source = [](Source::Kind kind, std::optional<std::string> app, std::optional<std::string> url) {
        return Source(kind, std::move(app), std::move(url));
    };
    // Research stays a page even with a .pdf URL. Extensions match in either case, after any query
    // or fragment is cut off; in r.d/README the dot belongs to the folder.
    const std::vector<std::pair<Source, T>> cases{
        {source(Source::Kind::research, std::nullopt, "file:///a/b.pdf"), T::page},
        {source(Source::Kind::web, "Claude", "https://e.org/x.md"), T::article},
        {source(Source::Kind::selection, "Claude Code", std::nullopt), T::aiChat},
        {source(Source::Kind::file, "kitty", "file:///a/b.pdf"), T::aiChat},
        {source(Source::Kind::paste, "claude code", std::nullopt), T::note},
        {source(Source::Kind::file, std::nullopt, "file:///home/r/Report.PDF"), T::pdf},
        {source(Source::Kind::file, std::nullopt, "file:///home/r/notes.MDown"), T::markdown},
        {source(Source::Kind::file, std::nullopt, "file:///home/r/a%20b.markdown?x=1#y"), T::markdown},
        {source(Source::Kind::file, std::nullopt, "file:///home/r/letter.docx"), T::document},
        {source(Source::Kind::file, std::nullopt, "file:///home/r/letter.doc"), T::note},
        {source(Source::Kind::file, std::nullopt, "file:///home/r/notes.txt"), T::note},
        {source(Source::Kind::file, std::nullopt, "file:///home/r.d/README"), T::note},
        {source(Source::Kind::paste, std::nullopt, std::nullopt), T::note},
    };
    for (const auto& [s, type] : cases) EXPECT_EQ(rawValue(documentType(s)), rawValue(type)) << s.toJson().dump();
    EXPECT_FALSE(enumFromRaw<DocumentType>("AiChat"));
    EXPECT_EQ(enumFromRaw<DocumentType>("aiChat"), T::aiChat);
    // The rows above yield seven different types, so a type added to the enum fails here until
    // this count is raised.
    EXPECT_EQ(allCases<DocumentType>().size(), 7u);
}

}  // namespace
}  // namespace nivlet::table_copy_test
