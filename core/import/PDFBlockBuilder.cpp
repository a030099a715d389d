// The last stage of PDF layout import: pages of lines become headings, paragraphs, quotes,
// list items, definitions, code, figure captions and tables, with page numbers and running
// heads dropped and footnotes placed after the text that cites them.

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "import/PDFLayoutBuilder.h"
#include "import/PDFPageReader.h"
#include "import/PDFText.h"
#include "platform/ICUPattern.h"

namespace nivlet {

namespace {

using PDFText::chars;
using LayoutCase = PDFLayout::Kind::Case;

// The mark is cut off together with the space after it, so "12. See above" leaves "See above".
// Digits may stand bare, but a letter or a small Roman numeral needs a full stop or a bracket, or
// a note opening with a word such as "a" would lose it.
const ICUPattern& footnotePattern() {
    static const ICUPattern pattern(
        "^(\\d{1,3}[.)]?|([ivxlc]{1,6}|[a-z])[.)]|\\*{1,3}|[\u2020\u2021\u00A7\u00B6]{1,2})\\s+");
    return pattern;
}

std::string trimmedLineText(const PDFLine& line) { return std::string(PDFText::trimmed(line.text())); }

}  // namespace

// Looks at the last character alone. Colons, semicolons, closing quotes and brackets count as ends
// too, so a line that merely closes a bracket in mid-sentence passes as finished. Page breaks,
// numbered items, definitions and paragraph joins all rest on this answer.
bool endsSentence(const PDFLine& line) {
    static const std::unordered_set<std::string_view> ends{".", "!", "?", ":", ";", "\"", "\u201D", "\u2019", ")", "]"};
    const std::string text = line.text();
    return ends.contains(PDFText::lastChar(PDFText::trimmed(text)));
}

// A number at the start of a line may be wrapped text: after "it was moved on May" a line "12. The
// rest" must not open a list. Within a list, or after a finished sentence, the number is believed.
bool PDFLayout::Open::acceptsNumberedItem() const {
    return kind.value == LayoutCase::item || lines.empty() || endsSentence(lines.back());
}

// The order matters: contents lines and running heads go first, so that they sway neither the
// footnote limit nor the column edges. The kept entries are pointers into the page's items and
// hold only as long as those do.
PDFLayout::Page::Page(const PDFPageContent& page, const PDFLayout& layout) : content(&page) {
    const double body = layout.body;
    const std::set<std::size_t> edges = edgeLines(page);
    std::vector<const PDFItem*> kept;
    const auto listed = layout.contentsLines.find(page.index);
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        const PDFItem& item = page.items[i];
        if (listed != layout.contentsLines.end() && listed->second.contains(i)) continue;
        // Only lines at the page's edge are tested, so a lone number in the middle of a page, such
        // as a table figure, is kept.
        if (const PDFLine* line = item.line(); line && edges.contains(i)) {
            const std::string text = line->text();
            if (isPageNumber(text) || layout.running.contains(runningKey(text))) continue;
        }
        kept.push_back(&item);
    }

    // Ends as the bottom of the lowest body-size line, less one unit of slack: a last body line
    // ending at 600 gives 599. It stays -1 on a page without body text, where only the position on
    // the page then holds small lines back.
    double limit = -1;
    bool anyBody = false;
    for (const PDFItem* item : kept)
        if (const PDFLine* line = item->line(); line && PDFText::nearBodySize(line->size, body) && line->mono < 0.5) {
            limit = anyBody ? std::max(limit, line->frame.maxY() - 1) : line->frame.maxY() - 1;
            anyBody = true;
        }

    std::vector<const PDFLine*> footnoteLines;
    std::vector<const PDFItem*> rest;
    for (const PDFItem* item : kept) {
        const PDFLine* line = item->line();
        // A footnote line is at most nine tenths of the body size, not mostly monospaced, below
        // the last body line and in the lower 45 percent of the page.
        if (line && line->size <= 0.9 * body && line->mono < 0.5 && line->frame.minY() >= limit &&
            line->frame.minY() > 0.55 * page.size.height)
            footnoteLines.push_back(line);
        else
            rest.push_back(item);
    }

    std::vector<std::optional<std::string>> marks;
    for (const PDFLine* line : footnoteLines) marks.push_back(footnoteMarker(*line));
    if (std::none_of(marks.begin(), marks.end(), [](const auto& m) { return m.has_value(); })) {
        // Small lines at the foot of a page that cite nothing (a bibliography, a caption under a
        // figure, small type) are text, not notes: they stay where they are.
        lines = std::move(kept);
    } else {
        lines = std::move(rest);
        std::string current;
        // A marked line starts a new note and an unmarked one goes on with the note before it.
        // Unmarked lines ahead of the first mark gather into a note of their own.
        for (std::size_t k = 0; k < footnoteLines.size(); ++k) {
            const std::string t = trimmedLineText(*footnoteLines[k]);
            if (marks[k]) {
                if (!current.empty()) footnotes.push_back(current);
                // Kept in lower case; the builder hands these marks on to find the places in the
                // text that cite the notes.
                notes.insert(Text::lowercased(*marks[k]));
                if (auto match = footnotePattern().first(t))
                    current = t.substr(match->end);
                else if (t.starts_with(*marks[k]))
                    current = std::string(PDFText::dropChars(t, chars(*marks[k])));
                else
                    current = t;
            } else {
                layout.appendJoined(current, t);
            }
        }
        if (!current.empty()) footnotes.push_back(current);
    }

    std::vector<double> minXs, maxXs;
    for (const PDFItem* item : lines)
        if (const PDFLine* line = item->line(); line && PDFText::nearBodySize(line->size, body)) {
            minXs.push_back(line->frame.minX());
            maxXs.push_back(line->frame.maxX());
        }
    // With five or fewer body-size lines a page says too little about its own columns, so the
    // edges found for the whole document stand in.
    if (minXs.size() > 5) {
        lefts = textEdges(minXs, false);
        rights = textEdges(maxXs, true);
    } else {
        lefts = layout.documentLefts;
        rights = layout.documentRights;
    }

    for (const PDFOutlineEntry& entry : layout.outline)
        if (entry.page == page.index) entries.push_back(entry);
}

// Uses up the layout: the items of each built page are freed on the way. Pages must come in
// reading order, since an open paragraph may run from one into the next, even across a skipped
// page.
void PDFLayout::build(DocumentBuilder& into) && {
    Builder builder(*this);
    // A page's lines are let go once the page after it is built (the builder keeps the last
    // page's edges and notes, copied), so the pages' records and the blocks made of them are
    // not all held at once.
    // Lines read on another thread went back to that thread's malloc arena, which this thread's
    // blocks cannot use: the freed pages are handed back every few pages.
    constexpr int pagesPerTrim = 32;
    PDFPageContent* previous = nullptr;
    int released = 0;
    for (PDFPageContent& page : pages) {
        if (skipped.contains(page.index)) continue;
        builder.add(Page(page, *this));
        if (previous) {
            // Swapping with an empty vector gives the memory back, where clear() would keep the
            // capacity.
            std::vector<PDFItem>().swap(previous->items);
            if (++released % pagesPerTrim == 0) malloc_trim(0);
        }
        previous = &page;
    }
    // The heading goes first because an overlong one turns into an open paragraph, which close()
    // then writes. The last call catches notes still waiting when no block was open.
    builder.flushHeading();
    builder.close();
    builder.emitNotes();
    if (into.blocks.empty()) into.blocks = std::move(builder.builder.blocks);
    else std::move(builder.builder.blocks.begin(), builder.builder.blocks.end(), std::back_inserter(into.blocks));
}

// The line distance to expect at a given text size, scaled from the document's pitch at body size:
// pitch 12 and body 10 give 9.6 for size 8. The gap tests below are multiples of it.
double PDFLayout::Builder::lineStep(double size) const {
    return (size > 1 ? layout.pitch * size : layout.pitch) / std::max(1.0, layout.body);
}

// A block may still be open from the page before. It is closed here only if its last line ends a
// sentence and stops more than two text sizes short of the column's right edge; otherwise the
// first lines of this page decide.
void PDFLayout::Builder::add(const Page& page) {
    if (open && !open->lines.empty() && lastPage) {
        const PDFLine& last = open->lines.back();
        const double right = columnEdges(last, lastPage->lefts, lastPage->rights).second;
        if (last.frame.maxX() < right - 2 * last.size && endsSentence(last) && open->kind.value != LayoutCase::code) close();
    }
    // A block begun on the last page is turned into text only when it closes, perhaps on this
    // page, so the marks of both pages must be known by then.
    markers = lastPage ? lastPage->notes : std::unordered_set<std::string>{};
    markers.insert(page.notes.begin(), page.notes.end());
    // These wait for a block that cites one of them; closeText() then queues them to follow that
    // block.
    pageNotes = page.footnotes;
    for (const PDFItem* item : page.lines) {
        if (const PDFTable* table = item->table()) {
            flushHeading();
            close();
            builder.add(Block::Kind::table(table->rows), {});
        } else {
            feed(*item->line(), page);
        }
    }
    // Headings are not carried over a page break, so the group waiting at the end of the page is
    // written now.
    flushHeading();
    lastPage = page;
    // Notes that no closed block has cited are queued at the end of the page. If a block is still
    // open they wait for its close, so that they don't cut a paragraph in two.
    notes.insert(notes.end(), pageNotes.begin(), pageNotes.end());
    pageNotes.clear();
    if (!open) emitNotes();
}

void PDFLayout::Builder::openBlock(Kind kind, const PDFLine& line, const Page& page, double textStart) {
    open = Open{kind, {line}, page.index(), textStart, false};
}

// The tests run from the most to the least particular: heading, code, caption, list item,
// definition, then plain text that either joins the open block or starts a new one. Heading lines
// are held back in headingLines, since the next line may extend them or show that they were
// running text.
void PDFLayout::Builder::feed(const PDFLine& line, const Page& page) {
    const std::string t = trimmedLineText(line);
    if (t.empty()) return;

    if (isHeading(line, page)) {
        const bool samePage = headingPage && headingPage->index() == page.index();
        // A heading goes on over several lines if their sizes differ by at most 0.6 and the white
        // space between them is under 1.2 sizes, so under 21.6 at size 18.
        if (!headingLines.empty() && samePage && std::abs(line.size - headingLines.back().size) <= 0.6) {
            if (line.frame.minY() - headingLines.back().frame.maxY() < 1.2 * line.size) {
                headingLines.push_back(line);
                return;
            }
        }
        // A label such as "Chapter 3" takes the next heading line as its title, whatever the size
        // or distance between them.
        if (headingLines.size() == 1 && isChapterLabel(headingLines.front().text()) && samePage) {
            headingLines.push_back(line);
            return;
        }
        flushHeading();
        close();
        headingLines = {line};
        headingPage = page;
        return;
    }
    if (breaksWordInto(line, page)) {
        // Lines that looked like a heading but break a word into this line are running text.
        std::vector<PDFLine> lines = std::move(headingLines);
        headingLines.clear();
        lines.push_back(line);
        close();
        open = Open{{LayoutCase::paragraph}, std::move(lines), page.index(), 0, false};
        return;
    }
    // This may leave an open paragraph made of a heading that grew too long, and the line at hand
    // can then join it.
    flushHeading();

    if (line.mono >= 0.6 && !carriesOnText(line, page)) {
        // Code runs on over a page break at any distance; on one page a gap of 2.5 line steps or
        // more starts a new block.
        if (open && open->kind.value == LayoutCase::code && !open->lines.empty() &&
            (open->page != page.index() ||
             line.frame.minY() - open->lines.back().frame.maxY() < 2.5 * lineStep(line.size))) {
            open->lines.push_back(line);
            open->page = page.index();
            return;
        }
        close();
        openBlock({LayoutCase::code}, line, page);
        return;
    }

    // A sentence can wrap so that a line starts with "Figure 3", hence the checks that no sentence
    // is running on and that the line is not set like body text.
    if (PDFPageReader::isCaption(t) && !continuesSentence(line, page) && hasCaptionStyle(line)) {
        static const ICUPattern figure("^(Figure|Fig\\.|Chart|Exhibit)");
        close();
        openBlock({figure.search(t) ? LayoutCase::figure : LayoutCase::paragraph}, line, page);
        return;
    }

    const auto [left, right] = columnEdges(line, page.lefts, page.rights);
    const auto marker = listMarker(t);
    if (marker && (!open || !marker->ordinal || open->acceptsNumberedItem())) {
        int depth = 0;
        if (open && open->kind.value == LayoutCase::item && !open->lines.empty()) {
            // Nesting is judged from the first line of the open item. With body size 10 and that
            // line at 72, a marker at 90 goes one level deeper and one at 60 goes one level back,
            // never below 0. One item shifts the depth by one level at most.
            const double firstX = open->lines.front().frame.minX();
            depth = open->kind.depth;
            if (line.frame.minX() > firstX + layout.body)
                depth += 1;
            else if (line.frame.minX() < firstX - layout.body)
                depth = std::max(0, depth - 1);
        }
        close();
        // The text after the marker is taken to start 1.2 sizes in; continues() measures hanging
        // lines against this.
        openBlock({LayoutCase::item, depth}, line, page, line.frame.minX() + 1.2 * line.size);
        return;
    }

    const bool small = isSmall(line);
    const Kind kind{small ? LayoutCase::quote : LayoutCase::paragraph};
    if (!open) {
        openBlock(kind, line, page);
        return;
    }
    // A term is recognised only when its second line arrives, so it first stands as a paragraph of
    // one line and is marked as a definition here.
    if (open->kind.value == LayoutCase::paragraph && open->lines.size() == 1 && !open->definition && !small &&
        open->page == page.index() && isDefinition(open->lines.front(), line, left, right)) {
        open->lines.push_back(line);
        open->definition = true;
        return;
    }
    if (continues(*open, line, kind, left, right, page)) {
        open->lines.push_back(line);
        // The page follows the last line, not the first, because continues() may compare heights
        // only between lines of one page.
        open->page = page.index();
        return;
    }
    close();
    openBlock(kind, line, page);
}

// Size alone is enough from 1.12 times the body, and a match in the page's outline is enough at
// any size. Otherwise the line needs a distinct style and must also be short, near body size or
// larger, without a closing full stop or comma, and neither list item nor caption.
bool PDFLayout::Builder::isHeading(const PDFLine& line, const Page& page) const {
    const std::string t = trimmedLineText(line);
    const std::size_t length = chars(t);
    if (line.mono >= 0.5 || length > 160 || PDFText::letters(t) < 2 || PDFText::looksLikeFormula(t)) return false;
    const double body = layout.body;
    if (line.size >= 1.12 * body) return true;
    if (length <= 120 && outlineEntry(t, page.entries)) return true;
    const bool distinct = line.bold >= 0.8 ||
                          (layout.bodyFamily && line.family && *layout.bodyFamily != *line.family && line.italic < 0.5);
    return distinct && line.size >= 0.95 * body && length < 91 && !t.ends_with(".") && !t.ends_with(",") &&
           !listMarker(t) && !PDFPageReader::isCaption(t);
}

// The held heading line must end in a letter and a hyphen, and this line must open in lower case
// at most 1.5 line steps further down.
bool PDFLayout::Builder::breaksWordInto(const PDFLine& line, const Page& page) const {
    if (headingLines.empty() || !headingPage || headingPage->index() != page.index()) return false;
    const PDFLine& last = headingLines.back();
    const std::string before = trimmedLineText(last), after = trimmedLineText(line);
    if (!before.ends_with("-") || before.size() < 2 || !PDFText::isLetter(PDFText::lastScalar(std::string_view(before).substr(0, before.size() - 1))))
        return false;
    const double gap = line.frame.minY() - last.frame.minY();
    return u_islower(Text::firstScalar(after)) && gap > 0 && gap <= 1.5 * lineStep(last.size);
}

// Keeps a line of text that is largely inline code out of the code blocks. The open block's own
// kind is passed to continues(), so only position and size decide; a wholly monospaced line is
// refused at once.
bool PDFLayout::Builder::carriesOnText(const PDFLine& line, const Page& page) const {
    if (line.mono >= 1) return false;
    // A list item that opens with its bullet in the text's font ("• % erl -mnesia dir ...").
    if (listMarker(trimmedLineText(line))) return true;
    if (!open || (open->kind.value != LayoutCase::paragraph && open->kind.value != LayoutCase::item)) return false;
    const auto [left, right] = columnEdges(line, page.lefts, page.rights);
    return continues(*open, line, open->kind, left, right, page);
}

bool PDFLayout::Builder::continuesSentence(const PDFLine& line, const Page& page) const {
    if (!open || open->kind.value == LayoutCase::code || open->kind.value == LayoutCase::figure || open->lines.empty() ||
        open->page != page.index())
        return false;
    const PDFLine& last = open->lines.back();
    if (endsSentence(last)) return false;
    const double gap = line.frame.minY() - last.frame.minY();
    return gap > 0 && gap <= 1.3 * lineStep(line.size);
}

// A line in the body font, upright and not bold, needs a size more than 4 percent off the body's
// to count: at body size 10, 9.7 does not and 9 does. Where a font family is unknown the line gets
// the benefit of the doubt.
bool PDFLayout::Builder::hasCaptionStyle(const PDFLine& line) const {
    if (!line.family || line.italic >= 0.5 || line.bold >= 0.5 || !layout.bodyFamily || *line.family != *layout.bodyFamily)
        return true;
    return std::abs(line.size - layout.body) > 0.04 * layout.body;
}

// The term stands at the column's left edge, has at most six words, ends no sentence and stops
// before the last 30 percent of the column: between 72 and 472 it must end before 352. The line
// below must be indented by more than 0.8 sizes.
bool PDFLayout::Builder::isDefinition(const PDFLine& term, const PDFLine& line, double left, double right) const {
    if (term.frame.minX() > left + 0.3 * term.size) return false;
    if (line.frame.minX() <= term.frame.minX() + 0.8 * term.size) return false;
    if (term.frame.maxX() >= right - 0.3 * (right - left)) return false;
    if (endsSentence(term)) return false;
    const std::string text = trimmedLineText(term);
    std::size_t words = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t space = text.find(' ', i);
        if (space == std::string::npos) space = text.size();
        if (space > i) ++words;
        i = space + 1;
    }
    if (words > 6) return false;
    const double gap = line.frame.minY() - term.frame.minY();
    return gap > 0 && gap <= 1.4 * lineStep(line.size);
}

// The gap runs from top to top, so it compares with a line step, and it is negative when the line
// stands higher, as at the head of the next column.
bool PDFLayout::Builder::continues(const Open& block, const PDFLine& line, const Kind& kind, double left, double right,
                                   const Page& page) const {
    const PDFLine& last = block.lines.back();
    const bool samePage = block.page == page.index();
    const double gap = line.frame.minY() - last.frame.minY();
    const double size = line.size;
    const double step = lineStep(size);
    switch (block.kind.value) {
    case LayoutCase::item:
        if (!samePage) return line.frame.minX() > left + 0.4 * size || !endsSentence(last);
        if (!(gap > 0 && gap <= 1.3 * step && std::abs(size - last.size) < 1.0)) return false;
        // A hanging line belongs to the item by its indent; one that falls back to the margin
        // still does if the sentence is unfinished.
        return line.frame.minX() >= block.textStart - 0.6 * size || !endsSentence(last);
    case LayoutCase::code:
        return false;
    case LayoutCase::figure:
        return kind.value == LayoutCase::paragraph && samePage && std::abs(size - last.size) < 0.6 && gap > 0 &&
               gap <= 1.15 * step && std::abs(line.italic - last.italic) < 0.5;
    case LayoutCase::paragraph:
    case LayoutCase::quote:
        break;
    }
    if (!(kind == block.kind) || std::abs(size - last.size) >= 0.8) return false;
    if (block.definition) {
        const PDFLine& term = block.lines.front();
        if (line.frame.minX() <= term.frame.minX() + 0.5 * size) return false;
        return !samePage || gap <= 1.3 * step;
    }
    // A line opening with a dash under a quote names its source, and may stand further off than
    // the quote's own lines do.
    const std::string text = trimmedLineText(line);
    if (block.kind.value == LayoutCase::quote && samePage && (text.starts_with("\u2014") || text.starts_with("\u2013")))
        if (line.frame.minY() - last.frame.maxY() < 1.5 * size) return true;
    // Over a page break there is no gap to measure, so an indent alone marks a new paragraph.
    if (!samePage) return line.frame.minX() <= left + 0.5 * size;
    // The text has moved up into another column. It goes on unless the last line stopped short of
    // its own column's edge with a finished sentence.
    if (gap < -size) {
        const double lastRight = columnEdges(last, page.lefts, page.rights).second;
        return last.frame.maxX() >= lastRight - 2 * last.size || !endsSentence(last);
    }
    if (!(gap > 0 && gap <= 1.3 * step)) return false;
    // An indented full-width line after one at the margin is the first line of a new paragraph. A
    // shorter indented line doesn't prove this and is left to the next test.
    if (line.frame.minX() > left + 0.8 * size && last.frame.minX() <= left + 0.3 * size &&
        line.frame.maxX() >= right - 2 * size)
        return false;
    // In a column 400 wide at size 10, a finished sentence that stops more than 100 before the
    // right edge closes the paragraph.
    if (last.frame.maxX() < right - std::max(4 * size, 0.25 * (right - left)) && endsSentence(last)) return false;
    return true;
}

}  // namespace nivlet
