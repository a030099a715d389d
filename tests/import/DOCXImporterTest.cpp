// The DOCX importer on small packages written here: one case per behaviour, each rendered as
// Markdown-like text (DOCXRendering.h).

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "import/DOCXImporter.h"
#include "import/DOCXBuild.h"
#include "import/DOCXRendering.h"
#include "import/TestDOCX.h"

namespace nivlet::docx_importer_test {
namespace {

using namespace test::docx;

struct Case {
    const char* name;
    std::string body;
    std::map<std::string, std::string> parts;
    std::string expected;
};

std::string styles(const std::string& definitions) { return test::stylesXML(definitions); }

const std::string headingStyles =
    style("Normal", "Normal") + style("Heading2", "heading 2", "", "Normal") + style("Mine", "My heading", "", "Heading2") +
    style("Top", "Top level", "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
    style("Title", "Title", "<w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>") + style("IQ", "Intense Quote") +
    style("Quotation", "Quotation") + style("HTMLCode", "HTML Code") + style("BT", "Block Text") +
    style("Loop", "Loop", "", "Loop");

// Levels 0 and 1 decimal, level 2 bullets; list 2 the same; list 5 starts at 5; list 7 uses
// the same definition restarted at 3 by an override.
const std::string lists = test::numberingXML(
    R"(<w:abstractNum w:abstractNumId="10"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl>)"
    R"(<w:lvl w:ilvl="1"><w:numFmt w:val="lowerRoman"/></w:lvl><w:lvl w:ilvl="2"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)"
    R"(<w:abstractNum w:abstractNumId="11"><w:lvl w:ilvl="0"><w:start w:val="5"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="10"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="10"/></w:num>)"
    R"(<w:num w:numId="5"><w:abstractNumId w:val="11"/></w:num>)"
    R"(<w:num w:numId="7"><w:abstractNumId w:val="10"/><w:lvlOverride w:ilvl="0"><w:startOverride w:val="3"/></w:lvlOverride></w:num>)"
    R"(<w:abstractNum w:abstractNumId="99"><w:lvl w:ilvl="0"/></w:abstractNum><w:num w:numId="8"><w:abstractNumId w:val="99"/></w:num>)"
    R"(<w:num w:numId="9"><w:abstractNumId w:val="98"/></w:num><w:abstractNum w:abstractNumId="98"><w:lvl w:ilvl="0"/></w:abstractNum>)");

const std::string notes =
    R"(<w:footnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:t>----</w:t></w:r></w:p></w:footnote>)"
    R"(<w:footnote w:id="1"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve">Stored </w:t></w:r><w:r><w:t>apart.</w:t></w:r></w:p></w:footnote>)"
    R"(</w:footnotes>)";
const std::string endnotes =
    R"(<w:endnotes xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:endnote w:id="1"><w:p><w:r><w:t>At the end.</w:t></w:r></w:p></w:endnote></w:endnotes>)";

const std::string links = test::relationshipsXML({{"rWeb", "https://example.org/a?b=1"},
                                                  {"rMail", "mailto:ann@example.org"},
                                                  {"rFile", "file:///etc/passwd"},
                                                  {"rScript", "javascript:alert(1)"},
                                                  {"rSmb", "smb://server/share"},
                                                  {"rRelative", "other.docx"}});

std::string field(const std::string& shown) {
    return R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText><w:t>PAGE</w:t></w:r>)"
           R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" +
           r(shown) + R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
}

// Body text at eleven points, long enough to carry the body size.
const std::string body(400, 'x');

const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        // Styles
        {"headings by style, chain and outline level",
         styledP("Heading2", "Two") + styledP("Mine", "Mine") + styledP("Top", "Top") + styledP("Loop", "Loop") +
             p(r("Direct"), R"(<w:outlineLvl w:val="2"/>)") + p(r("Body"), R"(<w:outlineLvl w:val="9"/>)"),
         {{"word/styles.xml", styles(headingStyles)}},
         "## Two\n## Mine\n# Top\nLoop\n### Direct\nBody"},
        {"heading runs lose their marks, keep their links",
         p(r("Bold", "<w:b/>") + R"(<w:hyperlink r:id="rWeb">)" + r("site") + "</w:hyperlink>", pStyle("Heading2")),
         {{"word/styles.xml", styles(headingStyles)}, {"word/_rels/document.xml.rels", links}},
         "## Bold[site](https://example.org/a?b=1)"},
        {"quotes", styledP("IQ", "Said") + styledP("BT", "Block") + styledP("Quotation", "Not one"),
         {{"word/styles.xml", styles(headingStyles)}},
         "> Said\n> Block\nNot one"},
        {"code by style and by font",
         styledP("HTMLCode", "int a;") + styledP("HTMLCode", "\tint b;") + styledP("HTMLCode", "") +
             p(r("Split")) + styledP("HTMLCode", "c();") +
             p(r("mono", R"(<w:rFonts w:ascii="Courier New"/>)")) +
             p(r("mixed", R"(<w:rFonts w:ascii="Menlo"/>)") + r(" words")),
         {{"word/styles.xml", styles(headingStyles)}},
         "```int a;\n\tint b;```\nSplit\n```c();\nmono```\n`mixed` words"},
        {"bold and italic from the run, its character style, the paragraph style",
         p(r("own", "<w:b/>") + r("charstyle", R"(<w:rStyle w:val="Strong"/>)") + r("off", R"(<w:b w:val="0"/>)") +
               r("para"),
           pStyle("BoldPara")) +
             p(r("on", R"(<w:i w:val="On"/>)") + r("false", R"(<w:i w:val="false"/>)")),
         {{"word/styles.xml",
           styles(R"(<w:style w:type="character" w:styleId="Strong"><w:name w:val="Strong"/><w:rPr><w:b/></w:rPr></w:style>)" +
                  style("BoldPara", "Normal", "<w:rPr><w:b/></w:rPr>"))}},
         "**owncharstyle**off**para**\n*on*false"},
        // Lists
        {"ordered levels count per list; bullets do not count",
         item("1", 0, "one") + item("1", 1, "sub") + item("1", 0, "two") + item("1", 1, "sub again") +
             item("1", 0, "three") + item("1", 2, "dot") + p(r("between")) + item("1", 0, "four") +
             item("2", 0, "other list"),
         {{"word/numbering.xml", lists}},
         "1. one\n  1. sub\n2. two\n  1. sub again\n3. three\n    - dot\nbetween\n4. four\n1. other list"},
        {"lists that start at another number keep it",
         item("5", 0, "five") + item("5", 0, "six") + item("7", 0, "three") + item("7", 0, "four"),
         {{"word/numbering.xml", lists}},
         "5. five\n6. six\n3. three\n4. four"},
        {"list by style, numId 0, an undefined list, a level without a format",
         styledP("ListStyle", "styled") + p(r("out"), pStyle("ListStyle") + numPr("0", 0)) + item("3", 0, "unknown") +
             item("8", 0, "plain format") + item("9", 0, "defined later"),
         {{"word/numbering.xml", lists},
          {"word/styles.xml", styles(style("ListStyle", "List Number", "<w:pPr>" + numPr("1", 0) + "</w:pPr>"))}},
         "1. styled\n2. out\n- unknown\n1. plain format\n- defined later"},
        {"typed bullets and numbers",
         p(r("• ") + r("milk", "<w:i/>")) + p(r("◦\teggs")) + p(r("▪ bread")) + p(r("- dash")) + p(r("-\ttab")) +
             p(r("12) Apples")) + p(r("1.5 kg")) + p(r("2024. year")) + p(r("3.") + r(" split")) + p(r("• ...")),
         {},
         "- *milk*\n  - eggs\n    - bread\n- dash\n- tab\n12. Apples\n1.5 kg\n2024. year\n3. split\n• ..."},
        // Fields
        {"fields show their result, not their instruction",
         p(r("Page ") + field("7") + r(" of ") + R"(<w:fldSimple w:instr="NUMPAGES">)" + r("9") + "</w:fldSimple>"),
         {},
         "Page 7 of 9"},
        {"a field inside another field's instruction gives it a value, not text",
         p(r("See ") + R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> IF </w:instrText></w:r>)" +
           field("1") + R"(<w:r><w:instrText> = 1 "Nested result" "Other" </w:instrText></w:r>)" +
           R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" + r("Nested result") +
           R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)" + r(" here, page ") + field("2") + r(".")),
         {},
         "See Nested result here, page 2."},
        {"a field inside another field's result shows",
         p(R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> REF x </w:instrText></w:r>)"
           R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" +
           r("Figure ") + field("3") + R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)" + r(" shows it")),
         {},
         "Figure 3 shows it"},
        // Ruby
        {"ruby keeps its base text and drops the reading above it",
         p(r("Read ") + R"(<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val="center"/></w:rubyPr>)"
           R"(<w:rt><w:r><w:t>かんじ</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>漢</w:t></w:r><w:r><w:t>字</w:t></w:r>)"
           R"(</w:rubyBase></w:ruby></w:r>)" + r(" aloud")),
         {},
         "Read 漢字 aloud"},
        // Notes
        {"footnotes and endnotes follow their paragraph",
         p(r("Claim") + R"(<w:r><w:footnoteReference w:id="1"/></w:r>)" + R"(<w:r><w:endnoteReference w:id="1"/></w:r>)" +
           R"(<w:r><w:footnoteReference w:id="404"/></w:r>)"),
         {{"word/footnotes.xml", notes}, {"word/endnotes.xml", endnotes}},
         "Claim\n> **Note: **Stored apart.\n> **Note: **At the end."},
        // Tables
        {"tables", table(row(cell(p(r("only"))))) + table(row(cell(p(r("a"))) + cell(p(r("b")) + p(r("b2")))) +
                                                      row(cell(p(r("c"))) + cell(p(r("d"))))) +
                       table(row(cell(p(r("outer")) + table(row(cell(p(r("inner")))))) + cell("")) +
                             row(cell(p(r("x"))) + cell(p(r("y"))))),
         {},
         "only\n| a | b b2 | / | c | d |\n| outer inner |  | / | x | y |"},
        {"rows and cells inside content controls and custom XML",
         table(row(cell(p(r("a"))) + cell(p(r("b")))) +
               "<w:sdt><w:sdtPr/><w:sdtContent>" + row(cell(p(r("c"))) + "<w:sdt><w:sdtContent>" + cell(p(r("d"))) +
                                                      "</w:sdtContent></w:sdt>") +
               "</w:sdtContent></w:sdt>" + R"(<w:customXml w:element="r">)" +
               row(R"(<w:customXml w:element="c">)" + cell(p(r("e"))) + "</w:customXml>" + cell(p(r("f")))) +
               "</w:customXml>" + "<w:sdt><w:sdtPr/></w:sdt>"),
         {},
         "| a | b | / | c | d | / | e | f |"},
        // Tracked changes
        {"insertions and moves arrive where they are now; deletions do not",
         p(r("kept ") + "<w:ins>" + r("inserted ") + "</w:ins>" + R"(<w:del><w:r><w:delText>deleted </w:delText></w:r></w:del>)" +
           "<w:moveFrom>" + r("moved ") + "</w:moveFrom>" + r("end")) +
             "<w:moveTo>" + p(r("moved here")) + "</w:moveTo>" + "<w:moveFrom>" + p(r("moved away")) + "</w:moveFrom>" +
             "<w:ins>" + p(r("inserted paragraph")) + "</w:ins>" +
             p("<w:moveTo>" + r("moved run") + "</w:moveTo>") +
             table(row(cell(p(r("cell") + "<w:moveFrom>" + r(" gone") + "</w:moveFrom>")) + cell(p(r("two"))))),
         {},
         "kept inserted end\nmoved here\ninserted paragraph\nmoved run\n| cell | two |"},
        {"content controls, smart tags and custom XML are read through",
         "<w:sdt><w:sdtPr/><w:sdtContent>" + p(r("in control")) + "</w:sdtContent></w:sdt>" +
             p("<w:smartTag>" + r("tagged") + "</w:smartTag>" + "<w:customXml>" + r(" custom") + "</w:customXml>" +
               "<w:sdt><w:sdtContent>" + r(" inline") + "</w:sdtContent></w:sdt>"),
         {},
         "in control\ntagged custom inline"},
        // Superscripts
        {"superscripts",
         p(r("E = mc") + r("2", superscript())) + p(r("10") + r("2", superscript())) +
             p(r("1") + r("st", superscript()) + r(" place")) + p(r("x") + r("-1", superscript())) +
             p(r("word") + r("1", R"(<w:rStyle w:val="FootnoteReference"/>)" + superscript())) +
             p(r("long") + r("above", superscript())),
         {{"word/styles.xml",
           styles(R"(<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/></w:style>)")}},
         "E = mc²\n10^2\n1st place\nx⁻¹\nword\nlongabove"},
        // Links
        {"links keep web and mail targets only",
         p(R"(<w:hyperlink r:id="rWeb">)" + r("web", "<w:b/>") + "</w:hyperlink>" + r(" ") +
           R"(<w:hyperlink r:id="rMail">)" + r("mail") + "</w:hyperlink>" + r(" ") +
           R"(<w:hyperlink r:id="rFile">)" + r("file") + "</w:hyperlink>" + r(" ") +
           R"(<w:hyperlink r:id="rScript">)" + r("script") + "</w:hyperlink>" + r(" ") +
           R"(<w:hyperlink r:id="rSmb">)" + r("smb") + "</w:hyperlink>" + r(" ") +
           R"(<w:hyperlink r:id="rRelative">)" + r("relative") + "</w:hyperlink>" + r(" ") +
           R"(<w:hyperlink w:anchor="_Toc1">)" + r("anchor") + "</w:hyperlink>" + r(" ") +
           R"(<w:hyperlink r:id="rMissing">)" + r("missing") + "</w:hyperlink>"),
         {{"word/_rels/document.xml.rels", links}},
         "[**web**](https://example.org/a?b=1) [mail](mailto:ann@example.org) file script smb relative anchor missing"},
        // Pictures
        {"pictures by their alternative text",
         p(picture(R"(descr="Sunset")")) + p(r("Chart") + picture(R"(descr="  " title="Hidden")")) +
             p(picture(R"(title="Titled")")),
         {},
         "![Sunset]\nChart\n![Titled]"},
        // Headings by size
        {"headings by size over hand-formatted text",
         p(r("Big", size(32))) + p(r(body, size(22))) +
             p(r("Smaller", size(28))) + p(r("Again", size(32))) +
             p(r("A full stop ends it.", size(32))) +
             p(r("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
                 "seventeen eighteen nineteen twenty twentyone",
                 size(32))) +
             p(r("Just above", size(26))) + p(r("Just below", size(25))),
         {},
         "# Big\n" + body + "\n## Smaller\n# Again\nA full stop ends it.\n"
         "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen "
         "eighteen nineteen twenty twentyone\n### Just above\nJust below"},
        {"no headings by size once a style gives one",
         styledP("Heading2", "Styled") + p(r("Large", size(40))) + p(r("body", size(22))),
         {{"word/styles.xml", styles(headingStyles)}},
         "## Styled\nLarge\nbody"},
        {"breaks, tabs and special hyphens",
         p(r("a") + R"(<w:r><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:noBreakHyphen/><w:t>d</w:t></w:r>)"),
         {},
         "a b c-d"},
    };
    return all;
}

TEST(DOCXImporter, RendersEachFamilyOfContent) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const auto result = DOCXImporter::read(test::docxOf(c.body, c.parts), "case.docx");
        EXPECT_EQ(test::rendered(result.blocks), c.expected);
    }
}

}  // namespace
}  // namespace nivlet::docx_importer_test
