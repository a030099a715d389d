#pragma once

// The state of one run of the PDF block builder: the page being fed, the block being collected,
// the heading group, the footnotes waiting to be placed, and the measures that compare lines
// with the document's own typography.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "import/PDFLayout.h"

namespace nivlet {

// The kind of the block being collected.
struct PDFLayout::Kind {
    enum class Case { item, paragraph, quote, code, figure };
    Case value = Case::paragraph;
    int depth = 0;  // of an item

    bool operator==(const Kind& other) const {
        return value == other.value && (value != Case::item || depth == other.depth);
    }
};

// The block being collected.
struct PDFLayout::Open {
    Kind kind;
    std::vector<PDFLine> lines;  // never empty
    int page = 0;                // index of the page of the last line
    double textStart = 0;        // of an item: where its text starts after the marker
    bool definition = false;     // a term on its first line followed by its definition

    // Whether a numbered line may open a new item after this block.
    bool acceptsNumberedItem() const;
};

// One page prepared for building.
struct PDFLayout::Page {
    const PDFPageContent* content = nullptr;
    std::vector<const PDFItem*> lines;  // reading order, without dropped edge lines and footnote lines
    std::vector<std::string> footnotes;
    std::unordered_set<std::string> notes;  // lower-cased footnote markers
    std::vector<double> lefts;
    std::vector<double> rights;
    std::vector<PDFOutlineEntry> entries;

    Page(const PDFPageContent& content, const PDFLayout& layout);
    int index() const { return content->index; }
};

struct PDFLayout::Builder {
    const PDFLayout& layout;
    DocumentBuilder builder;
    std::optional<Open> open;
    std::vector<std::string> notes;
    std::vector<std::string> pageNotes;
    std::unordered_set<std::string> markers;
    std::optional<int> outlineLevel;
    double outlineSize = 0;
    std::vector<PDFLine> headingLines;
    std::optional<Page> headingPage;
    std::optional<Page> lastPage;

    explicit Builder(const PDFLayout& layout) : layout(layout) {}

    void add(const Page& page);
    void feed(const PDFLine& line, const Page& page);

    bool isHeading(const PDFLine& line, const Page& page) const;
    // Whether the heading group's last line ends in a hyphen that breaks a word going on in this
    // line, set right below it: then the group was running text.
    bool breaksWordInto(const PDFLine& line, const Page& page) const;
    bool continuesSentence(const PDFLine& line, const Page& page) const;
    // Whether a line mostly in typewriter type that also holds words in another font (a command
    // named inside a sentence) goes on with the open paragraph or item, or opens a list item,
    // rather than opening code.
    bool carriesOnText(const PDFLine& line, const Page& page) const;
    bool hasCaptionStyle(const PDFLine& line) const;
    bool isDefinition(const PDFLine& term, const PDFLine& line, double left, double right) const;
    bool continues(const Open& block, const PDFLine& line, const Kind& kind, double left, double right,
                   const Page& page) const;

    // Finishes the open block into blocks, then places the waiting notes.
    void close();
    // Finishes the heading group into a heading, or into an open paragraph when it is too long.
    void flushHeading();
    // Adds one "Note: " quote per waiting note.
    void emitNotes();

    // The expected distance from the top of one line of this size to the top of the next.
    double lineStep(double size) const;
    bool isSmall(const PDFLine& line) const { return line.size <= 0.92 * layout.body; }

private:
    void openBlock(Kind kind, const PDFLine& line, const Page& page, double textStart = 0);
    void closeText(Open& block);
};

// Whether the line's trimmed text ends with a sentence-end character.
bool endsSentence(const PDFLine& line);

}  // namespace nivlet
