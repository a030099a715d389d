#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "import/PDFPageRecords.h"
#include "model/DocumentBuilder.h"
#include "model/Run.h"

namespace nivlet {

// What the whole document teaches before any block is built: body size, family and line pitch,
// running heads, front matter and contents pages, the hyphenation vocabulary, the heading sizes
// and the common text edges. Built from page records alone, so it needs no PDF engine; then it
// builds the document's blocks (`build`).
struct PDFLayout {
    std::vector<PDFPageContent> pages;  // every page in page order; a page's position is its index
    std::vector<PDFOutlineEntry> outline;
    double body = 10;
    std::optional<std::string> bodyFamily;
    double pitch = 12;
    std::unordered_set<std::string> running;  // running-head keys
    std::set<int> skipped;                    // front matter and index pages, left out whole
    // The lines of contents lists (entries, their titles, entries broken over two lines), by page
    // index and item index: left out, while the text beside them on their pages stays.
    std::map<int, std::set<std::size_t>> contentsLines;
    std::unordered_set<std::string> words;
    std::unordered_set<std::string> hyphenated;
    bool hardHyphens = false;
    bool breaksWords = false;  // line ends break words the document also sets whole
    std::map<std::int64_t, int> sizeLevels;   // size key → heading level
    std::vector<double> documentLefts;
    std::vector<double> documentRights;

    PDFLayout(std::vector<PDFPageContent> pages, std::vector<PDFOutlineEntry> outline);

    // The lines of every page, in page and item order; tables left out.
    std::vector<const PDFLine*> allLines() const;
    // The heading level of a text size; a size without a level ranks after the larger known ones.
    int level(double size) const;

    // Appends `b` to `text` across a line break, hyphens undone as the document shows.
    void appendJoined(std::string& text, std::string_view b) const;
    // The lines of a code block laid out as text with line feeds.
    std::string codeText(const std::vector<PDFLine>& lines) const;

    // Appends the document's blocks in reading order. Spends the layout: each page's lines are
    // released as the blocks after them are built.
    void build(DocumentBuilder& into) &&;

    // Text patterns shared by the analysis and the builder.
    struct ListMarker {
        std::string text;
        std::optional<std::int64_t> ordinal;
    };
    static std::set<std::size_t> edgeLines(const PDFPageContent& page);
    static std::vector<double> textEdges(const std::vector<double>& values, bool right);
    static bool isPageNumber(std::string_view text);
    static std::string runningKey(std::string_view text);
    static bool isChapterLabel(std::string_view text);
    static std::string headingKey(std::string_view text);
    static std::optional<PDFOutlineEntry> outlineEntry(std::string_view text, const std::vector<PDFOutlineEntry>& entries);
    static std::pair<double, double> columnEdges(const PDFLine& line, const std::vector<double>& lefts,
                                                 const std::vector<double>& rights);
    static std::string repairLigatures(std::string_view text);
    static std::vector<Run> runs(const PDFLine& line, const std::unordered_set<std::string>& markers, bool& found);
    static std::optional<ListMarker> listMarker(std::string_view text);
    static std::vector<Run> stripListMarker(std::vector<Run> runs);
    static std::vector<Run> trimRuns(std::vector<Run> runs);
    static std::vector<Run> dropCommonMarks(std::vector<Run> runs);
    static std::optional<std::pair<std::string, int>> mostFrequent(const std::unordered_map<std::string, int>& tally);
    // Learns the words inside a line (never its last word, which may be broken at the line
    // end): plain words into `words`, hyphenated ones into `hyphenated` and their parts into
    // `words`.
    static void learnWords(std::string_view line, std::unordered_set<std::string>& words,
                           std::unordered_set<std::string>& hyphenated);
    // Whether the hyphen ending `a` (before a line break) belongs to a compound, going by the
    // words learnt: the hyphenated form is seen and the joined one never.
    static bool isRealHyphen(std::string_view a, std::string_view b, const std::unordered_set<std::string>& words,
                             const std::unordered_set<std::string>& hyphenated);
    // The marker of a footnote line, or nothing.
    static std::optional<std::string> footnoteMarker(const PDFLine& line);

    // The block builder's records.
    struct Kind;
    struct Open;
    struct Page;
    struct Builder;

private:
    // A document set wholly in a monospaced font (a plain text printed, a text file converted by
    // an office suite) says nothing about code by its font: its lines are read as text.
    void readMonospaceAsText();
    void measureBody();
    void findRunningHeads();
    void findSkippedPages();
    // Marks the contents lines of a page that holds a contents list (`continued`: the list began
    // on the page before).
    void markContentsLines(const PDFPageContent& page, bool continued);
    void learnHyphenation();
    void rankHeadingSizes();
    // Whether an edge line stands apart from the page's other lines by more than line spacing.
    bool setApart(const PDFPageContent& page, std::size_t index, const std::set<std::size_t>& edges) const;
};

}  // namespace nivlet
