#include "citations/CitationCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "citations/DocumentExport.h"
#include "support/PassageDocuments.h"
#include "support/TempFolder.h"

namespace nivlet::citation_check_test {
namespace {

namespace fs = std::filesystem;
using Check = SourceRef::Check;
using Kind = SourceRef::QuoteKind;

const char* const utilC =
    "#include <stdio.h>\n"
    "// Adds two numbers and returns the sum.\n"
    "int add(int a, int b) {\n"
    "    return a + b;\n"
    "}\n"
    "/* The main entry point\n"
    "   prints the sum. */\n"
    "int main(void) {\n"
    "    printf(\"%d // not a comment\\n\", add(2, 3));\n"
    "    int total = add(4, 5);\n"
    "    return total - 9;\n"
    "}\n";

Check passed(Kind kind) { return SourceRef::Passed{kind}; }
Check failed(SourceRef::Failure failure) { return SourceRef::Failed{std::move(failure)}; }

// One fixed copy: code, documentation, an empty file, a long file, a link out, and the
// exported library documents in "library".
class CitationCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(copy / "src");
        fs::create_directories(copy / "docs");
        fs::create_directories(copy / "library");
        write("src/util.c", utilC);
        write("src/util.py", "def area(r):\n    \"\"\"Area of a circle\n    of radius r.\"\"\"\n    return 3.14159 * r * r  # close enough\n");
        write("docs/util.c", utilC);
        write("README.md", "# Tools\n\nThe add function sums two numbers.\n");
        write("src/empty.c", "");
        std::string longFile;
        for (int k = 1; k <= 50; ++k) longFile += "int value" + std::to_string(k) + " = " + std::to_string(k) + ";\n";
        write("src/long.c", longFile);
        std::ofstream(outside) << "secret stuff\n";  // beside the copy, not inside it
        fs::create_symlink(outside, copy / "src" / "link.c");
        write("library/quarterly-report.txt", "b1 Summary\n...");
    }

    void write(const std::string& relative, const std::string& text) { std::ofstream(copy / relative) << text; }

    CitationCheck checker() {
        std::map<std::string, CitationCheck::FileRecord> records;
        records["src/util.c"] = {SourceRecord(10, 300, 1.5, "abc"), std::nullopt};
        records["src/long.c"] = {SourceRecord(10, 900, 1.5, "def"), std::string("papers/long.pdf")};
        return CitationCheck(copy, records, {report}, std::string("library"));
    }

    static SourceRef lines(std::string path, std::int64_t from, std::int64_t to, std::string quote) {
        return SourceRef(std::move(path), from, to, std::move(quote), SourceRef::Unchecked{});
    }
    static SourceRef passage(std::string file, std::string block, std::string quote) {
        return SourceRef(SourceRef::Passage{std::move(file), std::nullopt, std::nullopt, std::move(block)},
                         std::move(quote), SourceRef::Unchecked{});
    }

    test::TempFolder folder;
    const fs::path copy = folder.path() / "copy";
    const fs::path outside = folder.path() / "outside.c";
    const CitableDocument report{UUID::random(), "Quarterly Report!", std::string("file:///r/report.md"),
                                 {test::block("b1", Block::Kind::heading(1), "Summary"),
                                  test::para("b2", "Sales rose by ten percent in March."),
                                  test::block("b3", Block::Kind::table({{"Region", "Sales"}, {"North", "120"}})),
                                  test::para("b4", "Costs fell in the north.")}};
};

TEST_F(CitationCheckTest, VerdictsOfFileReferences) {
    struct Case {
        std::string path;
        std::int64_t from, to;
        std::string quote;
        Check expected;
    };
    const std::string copyPath = copy.string();
    const std::vector<Case> cases{
        {"src/util.c", 3, 4, "int add(int a, int b) {\n\t\treturn a + b;", passed(Kind::code)},
        {"src/util.c", 2, 2, "Adds two numbers", passed(Kind::comment)},
        {"src/util.c", 6, 7, "entry point prints the sum", passed(Kind::comment)},
        {"src/util.c", 9, 9, "not a comment", passed(Kind::code)},  // "//" inside a string
        {"src/util.py", 2, 3, "of radius r.", passed(Kind::comment)},
        {"src/util.py", 4, 4, "close enough", passed(Kind::comment)},
        {"src/util.py", 4, 4, "3.14159 * r", passed(Kind::code)},
        {"docs/util.c", 3, 4, "return a + b;", passed(Kind::doc)},
        {"README.md", 3, 3, "sums two numbers", passed(Kind::doc)},
        // Lines outside the copy, by "..", by an absolute path, by a link, by "~" and "$".
        {"../outside.c", 1, 1, "secret stuff", failed(SourceRef::OutsideFolder{})},
        {"src/../../outside.c", 1, 1, "secret stuff", failed(SourceRef::OutsideFolder{})},
        {outside.string(), 1, 1, "secret stuff", failed(SourceRef::OutsideFolder{})},
        {"src/link.c", 1, 1, "secret stuff", failed(SourceRef::OutsideFolder{})},
        {"~/notes.txt", 1, 1, "secret stuff", failed(SourceRef::OutsideFolder{})},
        {"$HOME/notes.txt", 1, 1, "secret stuff", failed(SourceRef::OutsideFolder{})},
        {"  ", 1, 1, "secret stuff", failed(SourceRef::OutsideFolder{})},
        {copyPath, 1, 1, "secret stuff", failed(SourceRef::OutsideFolder{})},
        {"src/missing.c", 1, 1, "int main(void)", failed(SourceRef::NotInCopy{})},
        {"src", 1, 1, "int main(void)", failed(SourceRef::NotInCopy{})},
        // Lines out of range come before the quote is looked at.
        {"src/util.c", 0, 1, "ab", failed(SourceRef::NoSuchLines{12})},
        {"src/util.c", 10, 13, "int total", failed(SourceRef::NoSuchLines{12})},
        {"src/util.c", 5, 4, "int total", failed(SourceRef::NoSuchLines{12})},
        {"src/empty.c", 1, 1, "int total", failed(SourceRef::NoSuchLines{0})},
        {"src/long.c", 1, 40, "int value40 = 40;", passed(Kind::code)},
        {"src/long.c", 1, 41, "not in the file at all", failed(SourceRef::TooWide{})},
        {"src/util.c", 10, 10, "total", failed(SourceRef::TooShort{})},
        // The quote moved, runs past the cited lines, or is gone.
        {"src/util.c", 8, 9, "return a + b;", failed(SourceRef::NotAtLines{4})},
        {"src/util.c", 3, 3, "int add(int a, int b) { return a", failed(SourceRef::NotAtLines{3})},
        {"src/util.c", 10, 11, "int total = add(4, 6);", failed(SourceRef::NotInFile{})},
        {"library/quarterly-report.txt", 1, 1, "b1 Summary", failed(SourceRef::DocumentByLine{})},
    };
    CitationCheck check = checker();
    for (const Case& c : cases) {
        const SourceRef result = check.check(lines(c.path, c.from, c.to, c.quote));
        EXPECT_EQ(result.check, c.expected) << c.path << " " << c.from << "-" << c.to << " " << c.quote;
    }
}

TEST_F(CitationCheckTest, PathsAreMadeRelativeToTheCopy) {
    CitationCheck check = checker();
    for (const std::string& path : std::vector<std::string>{"src/util.c", "./src/util.c", "src//util.c", "  src/util.c \n",
                                   copy.string() + "/src/util.c", "docs/../src/util.c"}) {
        const SourceRef result = check.check(lines(path, 4, 4, "return a + b;"));
        EXPECT_EQ(result.path, "src/util.c") << path;
        EXPECT_EQ(result.check, passed(Kind::code)) << path;
    }
    // A path that does not resolve keeps its spelling.
    EXPECT_EQ(check.check(lines("../outside.c", 1, 1, "secret stuff")).path, "../outside.c");
}

TEST_F(CitationCheckTest, APassingReferenceRecordsTheCitedLines) {
    CitationCheck check = checker();
    const SourceRef result = check.check(lines("src/util.c", 3, 5, "return a + b;"));
    ASSERT_TRUE(result.file);
    EXPECT_EQ(result.file->record, SourceRecord(10, 300, 1.5, "abc"));
    EXPECT_EQ(result.file->lines, (std::vector<std::string>{"int add(int a, int b) {", "    return a + b;", "}"}));
    EXPECT_EQ(result.file->places, 1);
    EXPECT_FALSE(result.file->original);

    const SourceRef rendition = check.check(lines("src/long.c", 2, 2, "int value2 = 2;"));
    ASSERT_TRUE(rendition.file);
    EXPECT_EQ(rendition.file->original, "papers/long.pdf");
    // No record for a file the copy does not list, and none for a failure.
    EXPECT_FALSE(check.check(lines("README.md", 3, 3, "sums two numbers")).file);
    EXPECT_FALSE(check.check(lines("src/util.c", 8, 9, "return a + b;")).file);
}

TEST_F(CitationCheckTest, AFileIsReadOnceAndAVerdictKept) {
    CitationCheck check = checker();
    const SourceRef first = check.check(lines("src/util.c", 4, 4, "return a + b;"));
    fs::remove(copy / "src" / "util.c");
    EXPECT_EQ(check.check(lines("src/util.c", 4, 4, "return a + b;")), first);
    EXPECT_EQ(check.check(lines("src/util.c", 3, 3, "int add(int a, int b)")).check, passed(Kind::code));
    // An unreadable file stays unreadable for the instance.
    EXPECT_EQ(check.check(lines("src/later.c", 1, 1, "int later;")).check, failed(SourceRef::NotInCopy{}));
    write("src/later.c", "int later;\n");
    EXPECT_EQ(check.check(lines("src/later.c", 1, 1, "int later;")).check, failed(SourceRef::NotInCopy{}));
}

TEST_F(CitationCheckTest, VerdictsOfPassageReferences) {
    struct Case {
        std::string file, block, quote;
        Check expected;
    };
    const std::vector<Case> cases{
        {"quarterly-report.txt", "b2", "rose by ten percent", passed(Kind::doc)},
        {"library/quarterly-report.txt", "b2", "rose by ten percent", passed(Kind::doc)},
        {"quarterly-report.txt", "b3", "Region | Sales North", passed(Kind::doc)},
        {"quarterly-report.txt", "b3", "Region Sales", failed(SourceRef::NotInDocument{})},
        {"quarterly-report.txt", "b9", "rose by ten percent", failed(SourceRef::NoSuchBlock{})},
        {"quarterly-report.txt", "b2", "Costs fell in the north.", failed(SourceRef::NotAtBlock{"b4"})},
        {"quarterly-report.txt", "b2", "Costs rose in the south.", failed(SourceRef::NotInDocument{})},
        {"quarterly-report.txt", "b2", "March", failed(SourceRef::TooShort{})},
        {"annual-report.txt", "b2", "rose by ten percent", failed(SourceRef::DocumentNotRead{})},
        {"../quarterly-report.txt", "b2", "rose by ten percent", failed(SourceRef::DocumentNotRead{})},
    };
    CitationCheck check = checker();
    for (const Case& c : cases) {
        const SourceRef result = check.check(passage(c.file, c.block, c.quote));
        EXPECT_EQ(result.check, c.expected) << c.file << " " << c.block << " " << c.quote;
    }
    const SourceRef found = check.check(passage("quarterly-report.txt", "b2", "rose by ten percent"));
    EXPECT_EQ(found.path, "");
    EXPECT_EQ(found.passage->document, report.id);
    EXPECT_EQ(found.passage->title, "Quarterly Report!");
    EXPECT_EQ(found.passage->file, "library/quarterly-report.txt");
    EXPECT_FALSE(found.file);
}

TEST_F(CitationCheckTest, DocumentsWithoutAFolderOrAFileAreNotRead) {
    std::map<std::string, CitationCheck::FileRecord> none;
    CitationCheck noFolder(copy, none, {report}, std::nullopt);
    EXPECT_EQ(noFolder.check(passage("quarterly-report.txt", "b2", "rose by ten percent")).check,
              failed(SourceRef::DocumentNotRead{}));
    // Without a documents folder, lines of library/ are an ordinary file.
    EXPECT_EQ(noFolder.check(lines("library/quarterly-report.txt", 1, 1, "b1 Summary")).check, passed(Kind::doc));

    fs::remove(copy / "library" / "quarterly-report.txt");
    CitationCheck missing(copy, none, {report}, std::string("library"));
    EXPECT_EQ(missing.check(passage("quarterly-report.txt", "b2", "rose by ten percent")).check,
              failed(SourceRef::DocumentNotRead{}));
}

TEST_F(CitationCheckTest, ADraftHasEverySourceChecked) {
    struct Claim {
        std::vector<SourceRef> sources;
    };
    struct DraftBlock {
        std::vector<Claim> claims;
    };
    struct Section {
        std::vector<DraftBlock> blocks;
    };
    struct Draft {
        std::vector<Section> sections;
    } draft{{Section{{DraftBlock{{Claim{{lines("src/util.c", 4, 4, "return a + b;"),
                                           passage("quarterly-report.txt", "b4", "Costs fell in the north.")}}}},
                      DraftBlock{{Claim{{lines("nowhere.c", 1, 1, "int x = 1;")}}}}}}}};
    CitationCheck check = checker();
    check.check(draft);
    const auto& first = draft.sections[0].blocks[0].claims[0].sources;
    EXPECT_EQ(first[0].check, passed(Kind::code));
    EXPECT_EQ(first[1].check, passed(Kind::doc));
    EXPECT_EQ(draft.sections[0].blocks[1].claims[0].sources[0].check, failed(SourceRef::NotInCopy{}));
}

TEST(CitationQuoteRules, WhatIsLongEnoughToCheck) {
    struct Case {
        std::string quote;
        bool checkable;
    };
    const std::vector<Case> cases{
        {"add", false},           {"total", false},        {"caf\u00e9", false},  {"ab cd", true},
        {"  ab\n\tcd  ", true},   {"abcdefgh", true},      {"\u65e5\u672c\u8a9e", false},
        {"\u65e5\u672c\u8a9e\u306e\u6587\u7ae0", true},    {"\u0414\u043e\u043c\u0430", true},
        {"", false},              {"   ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CitationCheck::quoteIsCheckable(CollapsedText::ofQuote(c.quote)), c.checkable) << c.quote;
    EXPECT_FALSE(CitationCheck::hasNonLatinScalar("Stra\u00dfe \u1e9e e\u0301"));
    EXPECT_TRUE(CitationCheck::hasNonLatinScalar("\u03b1"));
}

TEST(CitationQuoteRules, DocumentationFiles) {
    for (const char* path : {"a.md", "A.MARKDOWN", "x/y.mdx", "notes.txt", "r.rst", "g.adoc", "t.org", "docs/a.c",
                             "src/Doc/b.py", "/abs/docs/x.h"})
        EXPECT_TRUE(CitationCheck::isDocumentationFile(path)) << path;
    for (const char* path : {"a.c", "docs", "src/docs.c", "documentation/a.c", "md", "README"})
        EXPECT_FALSE(CitationCheck::isDocumentationFile(path)) << path;
}

}  // namespace
}  // namespace nivlet::citation_check_test
