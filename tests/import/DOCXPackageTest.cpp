// The DOCX importer at the package level: finding the parts, size limits, damaged and hostile
// packages, titles, and the whole road through the import dispatcher's reader process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "import/DOCXImporter.h"
#include "import/DOCXBuild.h"
#include "import/DOCXPackage.h"
#include "import/DOCXRendering.h"
#include "import/ImportError.h"
#include "import/Importer.h"
#include "import/TestDOCX.h"

namespace nivlet::docx_package_test {
namespace {

using namespace test::docx;

const std::string rels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/word/document2.xml"/>)"
    R"(</Relationships>)";

std::string renderedRead(const std::string& package) {
    return test::rendered(DOCXImporter::read(package, "case.docx").blocks);
}

// The sentence an import fails with, or "" when it does not fail.
std::string failure(const std::string& package) {
    try {
        DOCXImporter::read(package, "case.docx");
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder() {
        char name[] = "/tmp/nivlet-docx-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TemporaryFolder() { std::filesystem::remove_all(path); }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

TEST(DOCXPackage, FindsItsPartsThroughRelationshipsAndFoldedNames) {
    // The main part named by the package relationships, its styles beside it and its own
    // relationships under the folder's _rels.
    const std::string named = test::zipOf(
        {{"_rels/.rels", rels},
         {"word/document2.xml", test::documentXML(styledP("H", "Named") +
                                                  p(R"(<w:hyperlink r:id="l">)" + r("link") + "</w:hyperlink>"))},
         {"word/document.xml", test::documentXML(p(r("wrong part")))},
         {"word/styles.xml", test::stylesXML(style("H", "heading 1"))},
         {"word/_rels/document2.xml.rels", test::relationshipsXML({{"l", "http://example.org"}})}});
    EXPECT_EQ(renderedRead(named), "# Named\n[link](http://example.org)");

    EXPECT_EQ(renderedRead(test::zipOf({{"word/document.xml", test::documentXML(p(r("no rels")))}})), "no rels");
    EXPECT_EQ(renderedRead(test::zipOf({{"_rels/.rels", "<not xml"}, {"word/document.xml", test::documentXML(p(r("bad rels")))}})),
              "bad rels");
    EXPECT_EQ(renderedRead(test::zipOf({{"Word/", ""}, {"Word/Document.xml", test::documentXML(p(r("folded")))}})), "folded");
    // Of two entries with one name, the later counts.
    EXPECT_EQ(renderedRead(test::renamingEntry(test::zipOf({{"word/document.xml", test::documentXML(p(r("first")))},
                                                            {"word/document.xmX", test::documentXML(p(r("second")))}}),
                                               "word/document.xmX", "word/document.xml")),
              "second");
    // Path tricks lead nowhere: names are only looked up, never opened on disk.
    EXPECT_EQ(failure(test::zipOf({{"_rels/.rels", std::string(rels).replace(rels.find("/word/document2.xml"), 19, "../../../etc/passwd")}})),
              "Couldn't read case.docx");
}

TEST(DOCXPackage, RefusesWhatIsNotAWordDocumentInThePartsOwnWords) {
    const std::map<std::string, std::string> cases{
        {"not a zip", "just some text"},
        {"no main part", test::zipOf({{"hello.txt", "hi"}})},
        {"no body", test::zipOf({{"word/document.xml", "<w:document xmlns:w=\"x\"><w:p/></w:document>"}})},
        {"main part not well-formed", test::zipOf({{"word/document.xml", "<w:document><w:body><w:p></w:body>"}})},
        {"main part not text", test::zipOf({{"word/document.xml", std::string("\xFF\xFE\x00\xD8", 4)}})},
    };
    for (const auto& [name, package] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure(package), "Couldn't read case.docx");
    }
}

TEST(DOCXPackage, SkipsDamagedOptionalParts) {
    const std::string body = p(r("Body") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)", pStyle("H"));
    for (const std::string part : {"word/styles.xml", "word/numbering.xml", "word/footnotes.xml", "word/endnotes.xml",
                                   "word/_rels/document.xml.rels", "docProps/core.xml"}) {
        SCOPED_TRACE(part);
        const auto result = DOCXImporter::read(test::docxOf(body, {{part, "<unclosed><w:style>"}}), "case.docx");
        EXPECT_EQ(result.blocks.size(), 1u);
    }
}

TEST(DOCXPackage, BoundsEveryPartBeforeAndWhileInflating) {
    const std::string open = test::documentXML(p(r("fits")));
    const std::size_t room = DOCXImporter::partSizeLimit - open.size();
    // Padding inside the document (a comment) to exactly the limit, and one byte over it.
    const std::string atLimit = open + "<!--" + std::string(room - 7, ' ') + "-->";
    ASSERT_EQ(atLimit.size(), DOCXImporter::partSizeLimit);
    EXPECT_EQ(renderedRead(test::zipOf({{"word/document.xml", atLimit}})), "fits");
    EXPECT_EQ(failure(test::zipOf({{"word/document.xml", atLimit + " "}})), "Too large to open");

    // A bomb in an optional part: a few kilobytes that inflate past the limit.
    const std::string bomb = test::docxOf(p(r("x")), {{"word/numbering.xml", std::string(64 << 20, ' ')}});
    EXPECT_LT(bomb.size(), 200'000u);
    EXPECT_EQ(failure(bomb), "Too large to open");
    // The same bomb declaring a small size: the cap holds while inflating.
    const std::string lying = test::declaringSize(bomb, "word/numbering.xml", 100);
    EXPECT_EQ(failure(lying), "Too large to open");
}

TEST(DOCXPackage, HostileXMLStaysInsideItsOwnText) {
    // No DTD is read: neither an external entity nor an expanding one is taken in.
    const std::string entities = std::string(R"(<?xml version="1.0"?><!DOCTYPE w:document [)") +
                                 R"(<!ENTITY file SYSTEM "file:///etc/passwd"><!ENTITY a "aaaaaaaaaa">)"
                                 R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>)" +
                                 test::documentXML(p(r("before &file; &c; after"))).substr(test::documentXML("").find("<w:document"));
    const std::string text = renderedRead(test::zipOf({{"word/document.xml", entities}}));
    EXPECT_EQ(text.find("root:"), std::string::npos) << text;
    EXPECT_LT(text.size(), 100u) << text;

    // Containers nested far deeper than any writer nests them: no crash, and no text lost to depth.
    const auto nest = [](const std::string& open, const std::string& inner, const std::string& close, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += open;
        out += inner;
        for (int i = 0; i < times; ++i) out += close;
        return out;
    };
    const std::string deep = nest("<w:smartTag>", r("outer"), "</w:smartTag>", 100'000);
    const std::string deepBody = nest("<w:sdt><w:sdtContent>", p(r("buried")), "</w:sdtContent></w:sdt>", 100'000);
    EXPECT_EQ(renderedRead(test::docxOf(p(r("top ") + deep) + deepBody + p(r("after")))), "top outer\nburied\nafter");
    // A link deep inside holds for its own content only, however deep that goes.
    const std::string linked = nest("<w:ins>", r("tide tables"), "</w:ins>", 300);
    const std::string deepLink =
        nest("<w:customXml>", R"(<w:hyperlink r:id="rId9">)" + linked + "</w:hyperlink>" + r(" daily"), "</w:customXml>", 300);
    const std::map<std::string, std::string> links{
        {"word/_rels/document.xml.rels", test::relationshipsXML({{"rId9", "https://tides.example.org/"}})}};
    EXPECT_EQ(renderedRead(test::docxOf(p(r("Read the ") + deepLink), links)),
              "Read the [tide tables](https://tides.example.org/) daily");

    // Paragraphs nested in paragraphs inside a table cell are read once, not once per level.
    const std::string nested = nest("<w:p>", r("t"), "</w:p>", 20'000);
    const auto cells = DOCXImporter::read(test::docxOf(table(row(cell(nested) + cell(p(r("b")))))), "case.docx");
    ASSERT_EQ(cells.blocks.size(), 1u);
    EXPECT_EQ(test::rendered(cells.blocks), "| t | b |");
}

TEST(DOCXPackage, IgnoresFoldersAndLinksInTheArchive) {
    // A link of the main part's name after the part itself would win were it taken.
    const std::string package = test::renamingEntry(
        test::zipOf({{"word/", ""}, {"word/document.xml", test::documentXML(p(r("file")))},
                     {"word/document.xmL", "@link:/etc/passwd"}}),
        "word/document.xmL", "word/document.xml");
    EXPECT_EQ(renderedRead(package), "file");
}

TEST(DOCXDocument, TitlesByCorePropertiesTitleStyleOrFileName) {
    const TemporaryFolder folder;
    const std::string core =
        R"(<cp:coreProperties xmlns:cp="c" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title> Core  title </dc:title></cp:coreProperties>)";
    const std::string styles = test::stylesXML(style("Title", "Title") + style("H1", "heading 1"));
    struct Row {
        const char* name;
        std::string body;
        bool withCore;
        std::string title;
    };
    const std::vector<Row> rows{
        {"core title over a heading", styledP("H1", "Opening") + p(r("text")), true, "Core title"},
        {"file name over a paragraph", p(r("text")) + styledP("H1", "Later"), true, "report"},
        {"first Title paragraph", styledP("Title", "Body title") + styledP("Title", "Second"), false, "Body title"},
        {"heading without any title", styledP("H1", "Only heading") + p(r("text")), false, "Only heading"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::map<std::string, std::string> parts{{"word/styles.xml", styles}};
        if (row.withCore) parts["docProps/core.xml"] = core;
        const auto file = folder.write("report.docx", test::docxOf(row.body, parts));
        const Document document = DOCXImporter::document(file);
        EXPECT_EQ(document.title, row.title);
        EXPECT_EQ(document.source.kind, Source::Kind::file);
        EXPECT_EQ(document.source.url, Importer::fileURL(file));
    }

    // Only a picture without words: nothing to read, though the package itself reads.
    const std::string onlyPicture = test::docxOf(p(picture("")));
    EXPECT_TRUE(DOCXImporter::read(onlyPicture, "x").blocks.empty());
    try {
        DOCXImporter::document(folder.write("picture.docx", onlyPicture));
        FAIL() << "imported";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.errorCase(), ImportError::Case::empty);
    }
    try {
        DOCXImporter::document(folder.write("text.docx", "plain text"));
        FAIL() << "imported";
    } catch (const ImportError& error) {
        EXPECT_EQ(error, ImportError::unreadable("text.docx"));
    }
}

TEST(DOCXDocument, ImportsThroughTheReaderProcess) {
    const TemporaryFolder folder;
    const auto file = folder.write("Notes.DOCX", test::docxOf(p(r("Read in ") + r("its own", "<w:b/>") + r(" process."))));
    const Document document = Importer::document(file, false);
    EXPECT_EQ(test::rendered(document.blocks), "Read in **its own** process.");
    EXPECT_EQ(document.title, "Notes");
    ASSERT_TRUE(document.source.record);
    EXPECT_EQ(document.source.record->size, static_cast<std::int64_t>(std::filesystem::file_size(file)));

    try {
        Importer::document(folder.write("bomb.docx", test::docxOf(p(r("x")), {{"word/document.xml", std::string(32 << 20, ' ')}})), false);
        FAIL() << "imported";
    } catch (const ImportError& error) {
        EXPECT_EQ(error.errorCase(), ImportError::Case::tooLarge);
    }
}

}  // namespace
}  // namespace nivlet::docx_package_test
