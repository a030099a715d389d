// Whole-document statistics of an imported PDF, learnt once before any block is built.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "import/PDFLayout.h"
#include "import/PDFPageReader.h"
#include "import/PDFText.h"
#include "platform/ICUPattern.h"

namespace nivlet {

namespace {

using PDFPageReader::sizeKey;
using PDFText::chars;

const ICUPattern& contentsTitle() {
    static const ICUPattern pattern(
        "^((table of )?contents|index|list of (figures|tables|illustrations|examples|listings)|brief contents)$");
    return pattern;
}

// Dot leaders: ". . . ." or "....", or two ellipses.
bool hasLeaders(std::string_view text) {
    static const ICUPattern leaders("(\\.\\s?){4,}|\u2026{2,}");
    return (text.find("..") != std::string_view::npos || text.find(". .") != std::string_view::npos ||
            text.find("\u2026") != std::string_view::npos) &&
           leaders.search(text);
}

bool isFrontMatterTitle(std::string_view title) {
    return title == "copyright" || title == "title page" || title == "cover" || title == "half title" ||
           title == "praise" || title == "dedication";
}

std::string loweredTitle(std::string_view title) { return Text::lowercased(PDFText::trimmed(title)); }

// The trailing page reference of a contents or index line.
struct PageReference {
    long number = -1;         // Arabic numbers only (a Roman one points into front matter and says
                              // nothing about order); -1 for a Roman reference
    bool afterComma = false;  // "term, 12": the way an index sets its references without leaders
};

std::optional<PageReference> pageReference(std::string_view line) {
    static const ICUPattern reference("(\\s|,)(\\d{1,4}|[ivxlc]{1,6})(\u2013\\d+)?$");
    if (line.empty()) return std::nullopt;
    UChar32 last = PDFText::lastScalar(line);
    if (!PDFText::isNumeric(last) && std::string_view("ivxlc").find(char(last)) == std::string_view::npos)
        return std::nullopt;
    auto match = reference.first(line);
    if (!match) return std::nullopt;
    PageReference found;
    const std::string number = match->group(2).value_or("");
    if (!number.empty() && number.front() >= '0' && number.front() <= '9') found.number = std::stol(number);
    const std::string_view before = line.substr(0, match->start);
    found.afterComma = match->group(1) == "," || PDFText::trimmed(before).ends_with(",");
    return found;
}

// Whether the Arabic page references, in line order, never go down: the mark of a contents
// page, which a price list or a table of figures with dot leaders rarely has.
bool ascending(const std::vector<long>& references) {
    if (references.size() < 3) return false;
    return std::is_sorted(references.begin(), references.end());
}

// The lower-cased first letter of a line: the key an index sorts its entries by; nothing for a
// line without a letter.
std::optional<std::string> entryKey(std::string_view line) {
    std::optional<std::string> key;
    std::size_t at = 0;
    PDFText::eachScalar(line, [&](UChar32 c) {
        const std::size_t width = std::size_t(U8_LENGTH(c));
        if (!key && PDFText::isLetter(c)) key = Text::lowercased(line.substr(at, width));
        at += width;
    });
    return key;
}

// Whether the entries' keys mostly go up the alphabet, the mark of a back-of-book index, whose
// page references jump about. A few steps down are allowed for an index read column by column.
bool alphabetical(const std::vector<std::string>& keys) {
    if (keys.size() < 5) return false;
    std::size_t rising = 0;
    for (std::size_t k = 1; k < keys.size(); ++k) rising += keys[k - 1] <= keys[k] ? 1 : 0;
    return 5 * rising >= 4 * (keys.size() - 1);
}

}  // namespace

PDFLayout::PDFLayout(std::vector<PDFPageContent> pages, std::vector<PDFOutlineEntry> outline)
    : pages(std::move(pages)), outline(std::move(outline)) {
    readMonospaceAsText();
    measureBody();
    findRunningHeads();
    findSkippedPages();
    learnHyphenation();
    rankHeadingSizes();
}

std::vector<const PDFLine*> PDFLayout::allLines() const {
    std::vector<const PDFLine*> lines;
    for (const PDFPageContent& page : pages)
        for (const PDFItem& item : page.items)
            if (const PDFLine* line = item.line()) lines.push_back(line);
    return lines;
}

int PDFLayout::level(double size) const {
    const std::int64_t key = sizeKey(size);
    auto found = sizeLevels.find(key);
    if (found != sizeLevels.end()) return found->second;
    // A size without a level (met once in a long document: a cover's title) ranks among the
    // known ones by size, so larger text never becomes a deeper heading than smaller text.
    const auto larger = std::distance(sizeLevels.upper_bound(key), sizeLevels.end());
    return std::min(6, int(larger) + 1);
}

void PDFLayout::readMonospaceAsText() {
    double all = 0, monospaced = 0;
    for (const PDFLine* line : allLines()) {
        const double n = double(chars(line->text()));
        all += n;
        monospaced += line->mono * n;
    }
    if (all == 0 || monospaced < 0.95 * all) return;
    for (PDFPageContent& page : pages)
        for (PDFItem& item : page.items)
            if (PDFLine* line = std::get_if<PDFLine>(&item.value)) line->mono = 0;
}

void PDFLayout::measureBody() {
    const std::vector<const PDFLine*> lines = allLines();
    std::map<std::int64_t, std::size_t> bySize;
    for (const PDFLine* line : lines)
        if (line->mono < 0.5) bySize[sizeKey(line->size)] += chars(line->text());
    std::optional<std::pair<std::int64_t, std::size_t>> best;
    for (const auto& [key, total] : bySize)
        if (!best || total > best->second) best = {key, total};
    if (best) body = double(best->first) / 10;

    std::map<std::string, std::size_t> byFamily;
    for (const PDFLine* line : lines)
        if (line->mono < 0.5 && PDFText::nearBodySize(line->size, body) && line->family)
            byFamily[*line->family] += chars(line->text());
    std::optional<std::pair<std::string, std::size_t>> family;
    for (const auto& [name, total] : byFamily)
        if (!family || total > family->second) family = {name, total};
    if (family) bodyFamily = family->first;

    std::vector<double> gaps;
    for (const PDFPageContent& page : pages) {
        const PDFLine* previous = nullptr;
        for (const PDFItem& item : page.items) {
            const PDFLine* line = item.line();
            if (!line || !PDFText::nearBodySize(line->size, body)) continue;
            if (previous) {
                double d = line->frame.minY() - previous->frame.minY();
                if (d > 0.8 * body && d < 2 * body && std::abs(line->frame.minX() - previous->frame.minX()) < 6 * body)
                    gaps.push_back(d);
            }
            previous = line;
        }
    }
    if (gaps.empty()) {
        pitch = 1.2 * body;
    } else {
        std::sort(gaps.begin(), gaps.end());
        pitch = gaps[gaps.size() / 2];
    }

    std::vector<double> lefts, rights;
    for (const PDFLine* line : lines)
        if (line->mono < 0.5 && PDFText::nearBodySize(line->size, body)) {
            lefts.push_back(line->frame.minX());
            rights.push_back(line->frame.maxX());
        }
    documentLefts = textEdges(lefts, false);
    documentRights = textEdges(rights, true);
}

namespace {

// An edge line that may be a running head: its key, page and place on the page.
struct EdgeLine {
    std::string key;
    int page = 0;
    bool top = false;
    double y = 0;
    double size = 0;
};

// Two edge lines stand in the same place: the same edge, the same height and the same size, as a
// running head is set on every page.
bool samePlace(const EdgeLine& a, const EdgeLine& b) {
    return a.top == b.top && std::abs(a.y - b.y) <= 1.5 && std::abs(a.size - b.size) <= 0.5;
}

// A word a head shares with the others only counts when it holds a letter: a bare number is what
// footnotes and numbered lines at a page's foot share too.
bool hasLetter(std::string_view word) {
    return std::any_of(word.begin(), word.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

std::string_view keyFirstWord(std::string_view key) { return key.substr(0, key.find(' ')); }
std::string_view keyLastWord(std::string_view key) {
    const std::size_t space = key.rfind(' ');
    return space == std::string_view::npos ? key : key.substr(space + 1);
}

}  // namespace

void PDFLayout::findRunningHeads() {
    const std::size_t n = pages.size();
    std::vector<EdgeLine> found;
    std::unordered_map<std::string, std::size_t> counts;
    for (const PDFPageContent& page : pages) {
        std::unordered_set<std::string> keys;
        const std::set<std::size_t> edges = edgeLines(page);
        for (std::size_t index : edges) {
            const PDFLine& line = *page.items[index].line();
            // A heading set large, or a line that runs on into the text at line spacing (a
            // caption or a heading that merely starts several pages), is no running head.
            if (line.size >= 1.12 * body || !setApart(page, index, edges)) continue;
            const std::string text = line.text();
            if (chars(text) > 90) continue;
            std::string key = runningKey(text);
            if (key.empty() || !keys.insert(key).second) continue;
            found.push_back({std::move(key), page.index, line.frame.midY() < page.size.height / 2, line.frame.minY(), line.size});
        }
        for (const std::string& key : keys) ++counts[key];
    }
    const std::size_t threshold = n < 3 ? 2 : n <= 5 ? (n + 1) / 2 : 3;
    for (const auto& [key, count] : counts)
        if (count >= threshold) running.insert(key);

    // A chapter of two or three pages shows its running head too seldom to be counted. Its head
    // still follows the pattern of the others: numbered, with the same first or last word (the
    // label, the folio), and in the place where the heads counted above stand, in the margin
    // above or below the text. Lines of the text itself ("Example 3: ..." opening a page, the
    // last line of a page) are never in that place, however alike they are.
    // Where the counted heads stand: a few places, each once (a document sets its heads in two or
    // three; the bound keeps the look-ups short whatever the pages hold).
    std::vector<const EdgeLine*> places;
    auto inHeadsPlace = [&](const EdgeLine& e) {
        return std::any_of(places.begin(), places.end(), [&](const EdgeLine* c) { return samePlace(*c, e); });
    };
    for (const EdgeLine& e : found)
        if (places.size() < 32 && running.contains(e.key) && !inHeadsPlace(e)) places.push_back(&e);
    std::map<std::pair<bool, std::string_view>, std::vector<const EdgeLine*>> byWord;  // numbered heads by edge and word
    for (const EdgeLine& e : found) {
        if (e.key.find('#') == std::string::npos) continue;
        if (hasLetter(keyFirstWord(e.key))) byWord[{e.top, keyFirstWord(e.key)}].push_back(&e);
        if (keyLastWord(e.key) != keyFirstWord(e.key) && hasLetter(keyLastWord(e.key)))
            byWord[{e.top, keyLastWord(e.key)}].push_back(&e);
    }
    std::vector<std::string> patterned;
    for (const EdgeLine& e : found) {
        if (running.contains(e.key) || e.key.find('#') == std::string::npos || !inHeadsPlace(e)) continue;
        std::set<int> pagesInPlace;
        for (std::string_view word : {keyFirstWord(e.key), keyLastWord(e.key)}) {
            for (const EdgeLine* other : byWord[{e.top, word}]) {
                if (samePlace(*other, e)) pagesInPlace.insert(other->page);
                if (pagesInPlace.size() >= threshold) break;
            }
        }
        if (pagesInPlace.size() >= threshold) patterned.push_back(e.key);
    }
    running.insert(patterned.begin(), patterned.end());
}

bool PDFLayout::setApart(const PDFPageContent& page, std::size_t index, const std::set<std::size_t>& edges) const {
    const PDFRect& frame = page.items[index].frame();
    const bool top = frame.midY() < page.size.height / 2;
    double gap = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        if (i == index || edges.contains(i) || !page.items[i].line()) continue;
        const PDFRect& other = page.items[i].frame();
        if (top && other.minY() > frame.minY()) gap = std::min(gap, other.minY() - frame.maxY());
        if (!top && other.minY() < frame.minY()) gap = std::min(gap, frame.minY() - other.maxY());
    }
    return gap > 0.8 * pitch;
}

void PDFLayout::findSkippedPages() {
    const int pageCount = int(pages.size());
    // Pages the outline says hold a contents list; only its lines are left out, as a list may
    // share its last page with the text that follows it.
    std::set<int> listed, frontMatter, sections;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const PDFOutlineEntry& entry = outline[i];
        const std::string title = loweredTitle(entry.title);
        if (contentsTitle().search(title)) {
            std::optional<int> end;
            for (std::size_t j = i + 1; j < outline.size(); ++j)
                if (outline[j].depth <= entry.depth && outline[j].page > entry.page) {
                    end = outline[j].page;
                    break;
                }
            if (title == "index") {
                // A back-of-book index runs to the next part or the document's end.
                for (int p = entry.page; p < std::max(end.value_or(pageCount), entry.page + 1); ++p) skipped.insert(p);
            } else {
                // Without a later entry nothing tells where the list ends: its own page holds it.
                for (int p = entry.page; p < std::max(end.value_or(entry.page + 1), entry.page + 1); ++p) listed.insert(p);
            }
        } else if (isFrontMatterTitle(title)) {
            frontMatter.insert(entry.page);
        } else {
            sections.insert(entry.page);
        }
    }
    // A page that a section's entry points into holds that section's text, whatever front matter
    // shares it (a title page above the opening of section 1): it is never left out whole.
    for (int page : frontMatter)
        if (!sections.contains(page)) skipped.insert(page);

    if (!outline.empty()) {
        const PDFOutlineEntry* first = &outline.front();
        for (const PDFOutlineEntry& entry : outline)
            if (entry.page < first->page) first = &entry;
        const std::string title = loweredTitle(first->title);
        if (first->page <= 6 && (isFrontMatterTitle(title) || contentsTitle().search(title)))
            for (int p = 0; p < first->page; ++p) skipped.insert(p);
    }

    // Contents and index pages by their look: dot leaders or page references at the line ends. A
    // page without a contents title must also refer to pages in ascending order (a contents page)
    // or list its entries alphabetically (an index), so price lists and data tables with leaders
    // or trailing numbers stay in the text. An index page is left out whole; of a contents page
    // only the list is, so text set on the same page stays.
    bool previousWasContents = false, previousHeldList = false;
    for (const PDFPageContent& page : pages) {
        std::vector<std::string> texts;
        for (const PDFItem& item : page.items)
            if (const PDFLine* line = item.line()) texts.push_back(line->text());
        const std::size_t m = texts.size();
        bool contents = false, index = false;
        if (m >= 6) {
            std::size_t dotted = 0, referenced = 0, commaReferenced = 0;
            std::vector<long> numbers;
            std::vector<std::string> keys;
            for (const std::string& text : texts) {
                if (hasLeaders(text)) ++dotted;
                if (auto reference = pageReference(text)) {
                    ++referenced;
                    if (reference->number >= 0) numbers.push_back(reference->number);
                    // An index entry is a short term before its references; a reference list's
                    // entries, which may end the same way, run across the line.
                    if (reference->afterComma && chars(text) <= 50) ++commaReferenced;
                    if (auto key = entryKey(text)) keys.push_back(std::move(*key));
                }
            }
            std::optional<std::string> title;
            for (std::size_t k = 0; k < std::min<std::size_t>(3, m) && !title; ++k)
                if (std::string lowered = loweredTitle(texts[k]); contentsTitle().search(lowered)) title = std::move(lowered);
            const bool halfReferenced = 2 * referenced >= m;
            // An index refers to pages of this document only; a price list's figures run higher.
            const bool withinDocument =
                std::all_of(numbers.begin(), numbers.end(), [&](long n) { return n <= long(pages.size()); });
            const bool indexLike = withinDocument && alphabetical(keys) && (dotted >= 3 || 2 * commaReferenced >= m);
            const bool listing = title ? dotted >= 3 || halfReferenced
                                       : (ascending(numbers) && (dotted >= 3 || (halfReferenced && previousWasContents))) ||
                                             indexLike;
            index = listing && (title ? *title == "index" : indexLike);
            contents = listing && !index;
        }
        if (index) skipped.insert(page.index);
        bool heldList = false;
        if (!index && (contents || listed.contains(page.index))) {
            // Inside the outline's contents section a list goes on from the page before.
            markContentsLines(page, previousHeldList || (listed.contains(page.index) && listed.contains(page.index - 1)));
            heldList = contentsLines.contains(page.index);
        }
        previousWasContents = contents || index;
        previousHeldList = heldList;
    }
}

void PDFLayout::markContentsLines(const PDFPageContent& page, bool continued) {
    // An entry is a line of a list: dot leaders, or a page reference after a title among other
    // entries, set no larger than text (a heading that ends in a number is none). A list opens
    // at its title, at a line with leaders, at three references in a row, or where the list of
    // the page before goes on; one line between entries (an entry broken over lines, a part's
    // name) belongs to it, and a heading or two lines that are no entries end it, so body text
    // below the list stays whatever its lines end with. Where the last entry had leaders, a line
    // without them is no entry: a sentence ending in a year right below a dotted list is text.
    std::vector<std::size_t> items;
    for (std::size_t i = 0; i < page.items.size(); ++i)
        if (page.items[i].line()) items.push_back(i);
    struct Look {
        bool candidate = false, leaders = false, heading = false, title = false;
    };
    std::vector<Look> looks;
    for (std::size_t item : items) {
        const PDFLine& line = *page.items[item].line();
        const std::string text = line.text();
        Look look;
        look.heading = line.size >= 1.12 * body;
        look.leaders = hasLeaders(text);
        look.candidate = !look.heading && (look.leaders || pageReference(text));
        look.title = chars(text) <= 40 && contentsTitle().search(loweredTitle(text));
        looks.push_back(look);
    }
    auto runOfThree = [&](std::size_t k) {
        return k + 2 < looks.size() && looks[k].candidate && looks[k + 1].candidate && looks[k + 2].candidate;
    };
    std::set<std::size_t> taken;
    bool open = continued, dotted = false;
    std::vector<std::size_t> pending;  // lines since the last entry (or the title), not yet taken
    std::size_t between = 0;           // of them, lines that are no title
    for (std::size_t k = 0; k < items.size(); ++k) {
        const Look& look = looks[k];
        if (look.title) {
            open = true;
            dotted = false;
            pending = {k};
            between = 0;
            continue;
        }
        if (look.candidate && (look.leaders || (open && !dotted) || runOfThree(k))) {
            for (std::size_t j : pending) taken.insert(items[j]);
            taken.insert(items[k]);
            open = true;
            dotted = look.leaders;
            pending.clear();
            between = 0;
            continue;
        }
        if (!open) continue;
        pending.push_back(k);
        if (look.heading || ++between >= 2) {
            open = false;
            pending.clear();
            between = 0;
        }
    }
    if (!taken.empty()) contentsLines[page.index] = std::move(taken);
}

void PDFLayout::learnWords(std::string_view text, std::unordered_set<std::string>& words,
                           std::unordered_set<std::string>& hyphenated) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0, at = 0;
    PDFText::eachScalar(text, [&](UChar32 c) {
        const std::size_t width = std::size_t(U8_LENGTH(c));
        if (Text::isWhiteSpace(c)) {
            if (at > start) pieces.push_back(text.substr(start, at - start));
            start = at + width;
        }
        at += width;
    });
    if (at > start) pieces.push_back(text.substr(start, at - start));
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
        const std::string lowered = Text::lowercased(pieces[k]);
        const std::string word(Text::trimmed(lowered, [](UChar32 c) { return !PDFText::isLetter(c); }));
        if (word.find('-') == std::string::npos) {
            if (chars(word) >= 2) words.insert(word);
            continue;
        }
        hyphenated.insert(word);
        std::size_t from = 0;
        while (true) {
            const std::size_t dash = word.find('-', from);
            const std::string part = word.substr(from, dash == std::string::npos ? std::string::npos : dash - from);
            if (chars(part) >= 2) words.insert(part);
            if (dash == std::string::npos) break;
            from = dash + 1;
        }
    }
}

void PDFLayout::learnHyphenation() {
    int special = 0, plain = 0;
    std::vector<std::pair<std::string, std::string>> broken;  // the halves of words broken by "-"
    const std::vector<const PDFLine*> lines = allLines();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string text = lines[k]->text();
        if (text.ends_with("\u2010") || text.ends_with("\u00AD")) {
            ++special;
        } else if (text.ends_with("-")) {
            ++plain;
            if (k + 1 < lines.size() && broken.size() < 1024) {
                std::string before = PDFText::lettersAtEnd(std::string_view(text).substr(0, text.size() - 1));
                std::string after = PDFText::lettersAtStart(PDFText::trimmed(lines[k + 1]->text()));
                if (!before.empty() && !after.empty()) broken.emplace_back(std::move(before), std::move(after));
            }
        }
        learnWords(text, words, hyphenated);
    }
    hardHyphens = special >= 10 && special >= plain;
    // Whether the document breaks words at line ends: twice at least, the halves make a word it
    // also sets inside a line.
    breaksWords = std::count_if(broken.begin(), broken.end(),
                                [&](const auto& halves) { return words.contains(halves.first + halves.second); }) >= 2;
}

void PDFLayout::rankHeadingSizes() {
    std::map<std::int64_t, int> counts;
    for (const PDFPageContent& page : pages) {
        if (skipped.contains(page.index)) continue;
        const auto listed = contentsLines.find(page.index);
        for (std::size_t i = 0; i < page.items.size(); ++i) {
            if (listed != contentsLines.end() && listed->second.contains(i)) continue;
            const PDFLine* line = page.items[i].line();
            if (!line || line->size < 1.12 * body || line->mono >= 0.5) continue;
            const std::string text = line->text();
            if (chars(text) > 160 || PDFText::letters(text) < 2 || isChapterLabel(text)) continue;
            ++counts[sizeKey(line->size)];
        }
    }
    int level = 0;
    for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
        if (pages.size() >= 20 && it->second == 1) continue;
        sizeLevels[it->first] = std::min(++level, 6);
    }
}

}  // namespace nivlet
