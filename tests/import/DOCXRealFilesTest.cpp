// Real Word documents made by three writers (pandoc, LibreOffice, python-docx; remade by
// tests/fixtures/docx/make-fixtures.sh) read like pandoc's plain text of the same files, word
// for word, up to the differences listed here.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "import/DOCXImporter.h"
#include "import/DOCXRendering.h"
#include "platform/Text.h"

namespace nivlet::docx_real_files_test {
namespace {

const std::string folder = std::string(NIVLET_FIXTURES) + "/docx/";

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Words: the longest stretches of letters and numbers (so "mc²" is one word, "4.2" two).
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    const icu::UnicodeString units = Text::toUTF16(text);
    for (int32_t i = 0; i < units.length(); i = units.moveIndex32(i, 1)) {
        const UChar32 c = units.char32At(i);
        if (u_isalpha(c) || (U_GET_GC_MASK(c) & U_GC_N_MASK)) {
            word += Text::toUTF8(icu::UnicodeString(c));
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) out.push_back(word);
    return out;
}

// A block's words as a reader sees them: a list item with its number, a table by its cells.
std::string plainText(const Block& block) {
    if (const auto* item = block.kind.as<Block::Kind::ListItem>(); item && item->ordinal) {
        return std::to_string(*item->ordinal) + ". " + block.text();
    }
    if (const auto* table = block.kind.as<Block::Kind::Table>()) {
        std::string out;
        for (const auto& row : table->rows) {
            for (const auto& cell : row) out += cell + " ";
        }
        return out;
    }
    return block.text();
}

struct Reading {
    std::string text;                // the words of the document, in order
    std::vector<std::string> notes;  // the notes' texts, in order of reference
};

// The differences the importer means to have from pandoc's plain text:
// - a paragraph styled Title is the document's first heading here; pandoc takes it into its
//   metadata and leaves it out of the text;
// - a note follows the paragraph that refers to it as a quote "Note: …"; pandoc marks the
//   reference "[n]" and puts the notes at the end;
// - a superscript without a superscript character of its own stands as written ("1st");
//   pandoc writes it "1^(st)".
// Bullets, list numbers, table rules and code indentation are not words, so they do not count.
Reading ours(const std::string& name) {
    const auto result = DOCXImporter::read(contents(folder + name + ".docx"), name);
    Reading reading;
    std::size_t first = 0;
    if (!result.blocks.empty() && result.blocks[0].isHeading() && result.blocks[0].text() == result.title) first = 1;
    for (std::size_t i = first; i < result.blocks.size(); ++i) {
        const Block& block = result.blocks[i];
        if (block.kind.is<Block::Kind::Quote>() && test::rendered(block).starts_with("> **Note: **")) {
            reading.notes.push_back(block.runs.back().text);
        } else {
            reading.text += plainText(block) + "\n";
        }
    }
    return reading;
}

Reading pandocs(const std::string& name) {
    std::string plain = contents(folder + name + ".plain.txt");
    Reading reading;
    static const std::regex noteLine(R"(^\[(\d+)\] (.*)$)");
    std::istringstream lines(plain);
    std::string line;
    std::string body;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, noteLine)) {
            reading.notes.push_back(match[2]);
        } else {
            body += line + "\n";
        }
    }
    body = std::regex_replace(body, std::regex(R"(\[\d+\])"), "");
    body = std::regex_replace(body, std::regex(R"(\^\(([^)]*)\))"), "$1");
    reading.text = body;
    return reading;
}

TEST(DOCXRealFiles, ReadLikePandocPlainText) {
    for (const std::string name : {"pandoc", "libreoffice", "python-docx", "handmade"}) {
        SCOPED_TRACE(name);
        const Reading mine = ours(name);
        const Reading theirs = pandocs(name);
        const std::vector<std::string> a = words(mine.text);
        const std::vector<std::string> b = words(theirs.text);
        const auto [here, there] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        EXPECT_TRUE(here == a.end() && there == b.end())
            << "first difference at word " << (here - a.begin()) << ": "
            << (here == a.end() ? "(end)" : *here) << " | " << (there == b.end() ? "(end)" : *there) << "\n"
            << mine.text << "\n----\n" << theirs.text;
        EXPECT_EQ(mine.notes, theirs.notes);
    }
}

// The same document (fonts.py) with its headings, body text and some runs in one font: fonts
// whose names hold "code" or "mono" inside another word, and monospaced fonts.
const std::vector<std::string> lookAlikeFonts{"arial-unicode-ms", "lucida-sans-unicode", "liberation-sans-unicode-ms",
                                              "monotype-corsiva"};
const std::vector<std::string> monospacedFonts{"source-code-pro", "fira-code", "dejavu-sans-mono", "courier"};

// Imported as a file, so a document taken for code from end to end is refused, as a reader's would be.
TEST(DOCXRealFiles, FontsReadLikePandocPlainText) {
    std::vector<std::string> names = lookAlikeFonts;
    names.insert(names.end(), monospacedFonts.begin(), monospacedFonts.end());
    names.push_back("arial-unicode-ms-body-text");  // nothing but body text, once refused as code
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string text;
        try {
            for (const Block& block : DOCXImporter::document(folder + "fonts/" + name + ".docx").blocks)
                text += plainText(block) + "\n";
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        EXPECT_EQ(words(text), words(contents(folder + "fonts/" + name + ".plain.txt")));
    }
}

TEST(DOCXRealFiles, OnlyMonospacedFontsMakeCode) {
    for (const std::string& name : lookAlikeFonts) {
        const Document document = DOCXImporter::document(folder + "fonts/" + name + ".docx");
        EXPECT_EQ(document.title, "Tide Tables") << name;
        EXPECT_EQ(test::rendered(document.blocks),
                  "# Tide Tables\n"
                  "The harbour keeps a record of every tide since the new pier was built.\n"
                  "Each entry gives the time, the height and the keeper who read the gauge.\n"
                  "Storm surges are marked in the margin with the wind that drove them.\n"
                  "## Reading the gauge\n"
                  "Read the staff at high water and again an hour later.\n"
                  "gauge --read east --hour 6")
            << name;
    }
    for (const std::string& name : monospacedFonts) {
        const std::vector<Block> blocks = DOCXImporter::document(folder + "fonts/" + name + ".docx").blocks;
        const auto has = [&](const std::string& shown) {
            return std::any_of(blocks.begin(), blocks.end(), [&](const Block& b) { return test::rendered(b) == shown; });
        };
        const bool bodyIsCode = std::any_of(blocks.begin(), blocks.end(), [](const Block& b) {
            return b.kind.is<Block::Kind::Code>() && b.text().find("\nEach entry gives the time") != std::string::npos;
        });
        EXPECT_TRUE(bodyIsCode) << name << "\n" << test::rendered(blocks);
        EXPECT_TRUE(has("Read the staff at `high water` and again an hour later.")) << name << "\n" << test::rendered(blocks);
        EXPECT_TRUE(has("```gauge --read east --hour 6```")) << name << "\n" << test::rendered(blocks);
    }
}

// What the words leave out: the structure each writer gave the text.
TEST(DOCXRealFiles, KeepTheirStructure) {
    const auto pandoc = DOCXImporter::read(contents(folder + "pandoc.docx"), "pandoc.docx");
    EXPECT_EQ(pandoc.title, "Field Notes on Tides");
    const std::string text = test::rendered(pandoc.blocks);
    for (const char* line : {"# Why the sea rises", "> Keepers wrote", "5. Note the wind.", "  - a staff gauge",
                             "[tide tables](https://tides.example.org/tables)", "E = mc²", "| Month | Spring | Neap |",
                             "```height = base + amplitude * cos(omega * t)\nprint(height)```", "> **Note: **The ledger"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }

    const auto handmade = DOCXImporter::read(contents(folder + "handmade.docx"), "handmade.docx");
    EXPECT_EQ(test::rendered(handmade.blocks).substr(0, 20), "# Notice to Mariners");
    const std::string hand = test::rendered(handmade.blocks);
    for (const char* line : {"\n## Works\n", "\n- Keep to the fairway\n", "\n2. Wait for the pilot\n", "\n## Contact\n"}) {
        EXPECT_NE(hand.find(line), std::string::npos) << line << "\n" << hand;
    }
}

}  // namespace
}  // namespace nivlet::docx_real_files_test
