/*
 * Turns the body of a Word document into a flat, ordered list of block items. walk hands each
 * paragraph and table it finds to its own function, and both append to the officeBlocks of the
 * shared Walk. Code paragraphs are held back in codeLines until something else comes, so flushCode
 * has to be called once more after the last walk, or code at the end of the body stays behind. The
 * style, numbering and note tables in the Walk are only read here and have to be filled first.
 */
#include "import/DOCXBody.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "import/DOCXInline.h"
#include "model/DocumentBuilder.h"
#include "platform/Text.h"

namespace nivlet::DOCXImporter {

namespace {

std::string textOfRuns(const std::vector<Run>& runs) {
    std::string out;
    for (const Run& run : runs) out += run.text;
    return out;
}

std::string cleanedRunText(const std::string& text) { return textOfRuns(DocumentBuilder::cleaned({Run(text)})); }

// The stored text pieces (`w:t`) beneath an element, exactly as stored, without the text the
// author deleted or moved away with tracking on; a paragraph nested in a paragraph (never
// written by Word) counts once.
std::string storedText(Element element) {
    std::string out;
    forEachElement(element, [&](Element e) {
        if (named(e, "del") || named(e, "moveFrom")) return false;
        if (named(e, "t")) out += ownText(e);
        return true;
    });
    return out;
}

bool isPlainStyle(const std::optional<std::string>& style, const StyleTable& table) {
    const std::vector<const Style*> chain = styleChain(style, table);
    // An empty chain counts as plain, because all_of is true when there is nothing to test.
    return std::all_of(chain.begin(), chain.end(), [](const Style* s) {
        return s->name == "normal" || s->name == "body text" || s->name.starts_with("default");
    });
}

std::optional<double> dominantSize(const Inline& content, const std::optional<std::string>& style,
                                   const StyleTable& table) {
    std::optional<double> best;
    std::size_t most = 0;
    for (const auto& [size, count] : content.sizeTally) {
        // The strict comparison keeps the earlier size on a tie. The inherited size is used only
        // when nothing was tallied.
        if (!best || count > most) {
            best = size;
            most = count;
        }
    }
    return best ? best : inheritedSize(style, table);
}

void appendBlock(Walk& state, Block::Kind kind, std::vector<Run> runs, std::optional<double> size = std::nullopt,
            bool plain = false) {
    state.officeBlocks.items.push_back(OfficeBlocks::Item{std::move(kind), std::move(runs), size, plain});
}

// The pictures and notes of a paragraph, after its own item.
void appendPicturesAndNotes(const Inline& content, Walk& state) {
    for (const std::string& alt : content.imageTexts) appendBlock(state, Block::Kind::image(alt), {});
    for (const std::string& key : content.noteKeys) {
        const auto note = state.noteTexts.find(key);
        // A reference to an unknown or empty note is dropped, so no item saying only "Note: "
        // appears.
        if (note == state.noteTexts.end() || note->second.empty()) continue;
        appendBlock(state, Block::Kind::quote(), {Run("Note: ", Marks::strong), Run(note->second)});
    }
}

// Calls `visit` for each element child of `parent`, in order, going into the wrappers Word
// puts around body content instead of visiting them: content controls (through their
// content), custom XML, smart tags, and tracked insertions and moves (what the document now
// says). They wrap a table's rows and a row's cells as they wrap paragraphs, and nest to any
// depth in a hostile file, so the walk keeps its own stack of where to go on in each.
template <class Visit>
void forEachUnwrapped(Element parent, Visit visit) {
    // Each entry is the next sibling to look at in one open wrapper; a null entry means that
    // wrapper is used up and the walk goes on in the one around it.
    std::vector<Element> open{parent.first_child()};
    while (!open.empty()) {
        const Element c = open.back();
        if (!c) {
            open.pop_back();
            continue;
        }
        // The place to go on is stored before anything is pushed, so the walk resumes behind the
        // wrapper once its children are done.
        open.back() = c.next_sibling();
        if (c.type() != pugi::node_element) continue;
        if (named(c, "sdt")) {
            if (const Element content = child(c, "sdtContent")) open.push_back(content.first_child());
        } else if (named(c, "customXml") || named(c, "smartTag") || named(c, "ins") || named(c, "moveTo")) {
            open.push_back(c.first_child());
        } else {
            // Deleted and moved-away wrappers (del, moveFrom) arrive here unopened, and the
            // visitors in use ignore names they don't look for, so their content is left out.
            visit(c);
        }
    }
}

void appendListItem(const std::string& list, std::int64_t level, std::vector<Run> runs, Walk& state) {
    // Only the depth shown is limited to 0 to 8; numbering below goes by the level as given.
    const std::int64_t depth = std::clamp<std::int64_t>(level, 0, 8);
    // A bullet item returns before the counters are touched, so it neither uses up a number nor
    // restarts deeper levels.
    if (!isOrdered(list, level, state.numberingTable)) {
        appendBlock(state, Block::Kind::listItem(depth), std::move(runs));
        return;
    }
    auto& counters = state.listCounters[list];
    const auto counter = counters.find(level);
    const std::int64_t ordinal =
        counter == counters.end() ? startNumber(list, level, state.numberingTable) : counter->second;
    counters[level] = ordinal + 1;
    // A deeper list starts again after an item above it.
    counters.erase(counters.upper_bound(level), counters.end());
    appendBlock(state, Block::Kind::listItem(depth, ordinal), std::move(runs));
}

}  // namespace

void flushCode(Walk& state) {
    if (state.codeLines.empty()) return;
    std::string code;
    for (std::size_t i = 0; i < state.codeLines.size(); ++i) {
        // The break goes between lines only, so an empty code paragraph survives as an empty line:
        // "a", "", "b" gives "a\n\nb".
        if (i) code += '\n';
        code += state.codeLines[i];
    }
    state.codeLines.clear();
    appendBlock(state, Block::Kind::code(), {Run(std::move(code))});
}

void walk(Element element, Walk& state) {
    forEachUnwrapped(element, [&](Element c) {
        if (named(c, "p")) {
            paragraph(c, state);
        } else if (named(c, "tbl")) {
            // Code waiting from before the table has to be appended first to keep the document's
            // order; paragraph does this for itself.
            flushCode(state);
            table(c, state);
        }
    });
}

void paragraph(Element element, Walk& state) {
    const Element properties = child(element, "pPr");
    std::optional<std::string> style;
    if (const Element styleElement = child(properties, "pStyle")) style = attribute(styleElement, "val");

    Inline content;
    inlineContent(element, content, style, std::nullopt, state);
    const std::string text = textOfRuns(content.runs);

    bool codeByRuns = false;
    // Without this test a blank paragraph would count as code, since each of its runs, if it has
    // any, is blank and passes.
    if (!Text::trimmed(text, isSpaceNotBreak).empty()) {
        codeByRuns = std::all_of(content.runs.begin(), content.runs.end(), [](const Run& run) {
            // Blank runs are let through, so an unmarked space between two code runs does not stop
            // the paragraph from being code.
            return Text::trimmed(run.text, isSpaceNotBreak).empty() || run.marks.contains(Marks::code);
        });
    }
    if (codeByRuns || isCode(style, state.styleTable)) {
        state.codeLines.push_back(text);
        // Pictures and notes must follow the code they belong to, so the block is closed here, and
        // a code paragraph after this one starts a new block.
        if (!content.imageTexts.empty() || !content.noteKeys.empty()) {
            flushCode(state);
            appendPicturesAndNotes(content, state);
        }
        return;
    }
    flushCode(state);

    std::optional<std::int64_t> outline;
    if (const Element level = child(properties, "outlineLvl")) outline = integer(attribute(level, "val"));
    auto list = numberingReference(child(properties, "numPr"));

    std::vector<Run> runs = content.runs;
    // Line breaks are kept in code, which has returned by now; in other blocks they become spaces.
    // The text taken above still has them.
    for (Run& run : runs) std::replace(run.text.begin(), run.text.end(), '\n', ' ');

    std::optional<std::int64_t> heading = headingLevel(style, state.styleTable);
    // The outline level counts only when the style gives no heading level. A heading is never
    // treated as a list item, so a numbered heading does not advance the list counters.
    if (!heading && outline) heading = outlineHeading(*outline);
    if (heading) {
        const std::vector<const Style*> chain = styleChain(style, state.styleTable);
        // The title is looked for only among headings, and the first one found stays. Only the
        // first style of the chain is compared, so a style further along named "title" does not
        // count.
        if (!state.bodyTitle && !chain.empty() && chain.front()->name == "title") state.bodyTitle = cleanedRunText(text);
        for (Run& run : runs) run.marks = Marks();
        appendBlock(state, Block::Kind::heading(*heading), std::move(runs));
    } else {
        if (!list) {
            if (auto numbering = styleNumbering(style, state.styleTable)) list.emplace(numbering->id, numbering->level);
        }
        if (list) {
            appendListItem(list->first, list->second, std::move(runs), state);
        } else if (isQuote(style, state.styleTable)) {
            appendBlock(state, Block::Kind::quote(), std::move(runs));
        } else if (auto typed = OfficeBlocks::listMarker(runs)) {
            appendBlock(state, std::move(typed->first), std::move(typed->second));
        } else {
            // Only ordinary paragraphs carry a font size and the plain-style flag; the other kinds
            // keep the defaults.
            appendBlock(state, Block::Kind::paragraph(), std::move(runs), dominantSize(content, style, state.styleTable),
                   isPlainStyle(style, state.styleTable));
        }
    }
    appendPicturesAndNotes(content, state);
}

void table(Element element, Walk& state) {
    std::vector<std::vector<std::string>> rows;
    forEachUnwrapped(element, [&](Element row) {
        if (!named(row, "tr")) return;
        std::vector<std::string> cells;
        forEachUnwrapped(row, [&](Element cell) {
            if (!named(cell, "tc")) return;
            std::string text;
            forEachElement(cell, [&](Element e) {
                if (!named(e, "p")) return true;
                const std::string piece = storedText(e);
                if (!piece.empty()) text += (text.empty() ? "" : " ") + piece;
                // Returning false keeps the walk out of this paragraph, whose nested text
                // storedText has already gathered. Paragraphs of a table inside the cell are
                // reached too, and their text joins the cell's.
                return false;
            });
            // An empty cell is kept as an empty string, so the cells after it stay in their
            // columns.
            cells.push_back(std::move(text));
        });
        if (!cells.empty()) rows.push_back(std::move(cells));
    });
    // A table of one cell, often just a frame around text, becomes a paragraph.
    if (rows.size() == 1 && rows.front().size() == 1) {
        appendBlock(state, Block::Kind::paragraph(), {Run(std::move(rows.front().front()))});
    } else {
        appendBlock(state, Block::Kind::table(std::move(rows)), {});
    }
}

std::optional<std::pair<std::string, std::int64_t>> numberingReference(Element numberingProperties) {
    const Element id = child(numberingProperties, "numId");
    auto value = id ? attribute(id, "val") : std::nullopt;
    if (!value || *value == "0") return std::nullopt;
    std::int64_t level = 0;
    // A missing or unreadable level counts as 0, the outermost.
    if (const Element ilvl = child(numberingProperties, "ilvl")) level = integer(attribute(ilvl, "val")).value_or(0);
    return std::make_pair(std::move(*value), level);
}

// The keys are the bare ids. Walk::noteTexts holds endnotes under "e" plus the id, so that prefix
// has to be added when the two kinds are merged, or a footnote and an endnote with the same id
// would collide.
std::unordered_map<std::string, std::string> notes(const std::optional<XML::Tree>& part, std::string_view kind) {
    std::unordered_map<std::string, std::string> map;
    if (!part) return map;
    const Element root = (*part)->document_element();
    for (Element note = root.first_child(); note; note = note.next_sibling()) {
        if (note.type() != pugi::node_element || !named(note, kind)) continue;
        const auto id = attribute(note, "id");
        if (!id) continue;
        const auto type = attribute(note, "type");
        // A note without a type is an ordinary one; separators carry a type of their own.
        if (type && *type != "normal") continue;
        std::string text = cleanedRunText(storedText(note));
        // Notes with no text left get no entry, and of two notes with the same id the later one
        // wins.
        if (!text.empty()) map.insert_or_assign(*id, std::move(text));
    }
    return map;
}

std::optional<std::string> coreTitle(const std::optional<XML::Tree>& part) {
    if (!part) return std::nullopt;
    const Element title = child((*part)->document_element(), "title");
    if (!title) return std::nullopt;
    return text(title);
}

}  // namespace nivlet::DOCXImporter
