// Finished groups of PDF lines become document blocks: text joined across line breaks with the
// document's hyphenation evidence, headings with their levels, code laid out in columns, figure
// captions, and footnotes as "Note: " quotes.

#include <algorithm>
#include <cmath>

#include <unicode/uchar.h>

#include "import/PDFLayoutBuilder.h"
#include "import/PDFText.h"
#include "platform/StringCopyWarnings.h"

namespace nivlet {

namespace {

using PDFText::chars;
using LayoutCase = PDFLayout::Kind::Case;

// U+2010 HYPHEN and U+2011 NON-BREAKING HYPHEN read as "-".
std::string plainHyphens(std::string text) {
    for (std::string_view hyphen : {"\u2010", "\u2011"}) {
        for (std::size_t at = text.find(hyphen); at != std::string::npos; at = text.find(hyphen, at + 1)) {
            NIVLET_IGNORE_STRING_COPY_WARNINGS
            text.replace(at, hyphen.size(), "-");
            NIVLET_RESTORE_WARNINGS
        }
    }
    return text;
}

// How a piece joins the text before it: the first `keep` bytes of that text, then `between`.
struct Joint {
    std::size_t keep = 0;
    std::string_view between;
};

// The chapter label as a heading prefix: "CHAPTER IV" gives "Chapter IV", "part two" gives
// "Part Two"; a Roman numeral or a single letter stays in capitals.
std::string labelPrefix(std::string_view label) {
    std::string out;
    bool firstWord = true;
    std::size_t i = 0;
    while (i < label.size()) {
        std::size_t end = i;
        while (end < label.size() && !Text::isWhiteSpace(static_cast<unsigned char>(label[end]))) ++end;
        std::string word(label.substr(i, end - i));
        const bool roman = !firstWord && word.find_first_not_of("ivxlcIVXLC") == std::string::npos;
        for (std::size_t k = 0; k < word.size(); ++k) {
            const char c = word[k];
            const bool upper = roman || k == 0;
            word[k] = char(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        }
        out += word;
        i = end;
        while (i < label.size() && Text::isWhiteSpace(static_cast<unsigned char>(label[i]))) out += label[i++];
        firstWord = false;
    }
    return out;
}

// The capital letters that run up to the end of `text`, or that open it: how many, and whether
// the word holds nothing else (no lower-case letter beside them).
std::size_t capitalsAtEnd(std::string_view text) {
    std::size_t n = 0;
    std::int32_t i = std::int32_t(text.size());
    while (i > 0) {
        UChar32 c;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, i, c);
        if (c < 0 || !PDFText::isLetter(c)) break;
        if (!u_isupper(c)) return 0;
        ++n;
    }
    return n;
}

std::size_t capitalsAtStart(std::string_view text) {
    std::size_t n = 0, at = 0;
    while (at < text.size()) {
        const UChar32 c = Text::firstScalar(text.substr(at));
        if (!PDFText::isLetter(c)) break;
        if (!u_isupper(c)) return 0;
        ++n;
        at += std::size_t(U8_LENGTH(c));
    }
    return n;
}

// A word in capitals broken at the line end by a hyphen: two capitals or more before the hyphen
// and two or more opening the next line.
bool brokenCapitals(std::string_view a, std::string_view b) {
    if (!(a.ends_with("-") || a.ends_with("\u2010"))) return false;
    const std::string_view before = a.substr(0, a.size() - (a.ends_with("-") ? 1 : 3));
    return capitalsAtEnd(before) >= 2 && capitalsAtStart(b) >= 2;
}

}  // namespace

bool PDFLayout::isRealHyphen(std::string_view a, std::string_view b, const std::unordered_set<std::string>& words,
                             const std::unordered_set<std::string>& hyphenated) {
    if (!a.ends_with("-")) return false;
    const std::string p = PDFText::lettersAtEnd(a.substr(0, a.size() - 1));
    const std::string s = PDFText::lettersAtStart(b);
    return hyphenated.contains(p + "-" + s) && !words.contains(p + s);
}

void PDFLayout::appendJoined(std::string& text, std::string_view b) const {
    if (text.empty()) {
        text.assign(b);
        return;
    }
    if (b.empty()) return;
    while (!b.empty() && b.front() == ' ') b.remove_prefix(1);
    const std::size_t kept = text.find_last_not_of(' ');
    if (kept == std::string::npos) {
        text.assign(b);
        return;
    }
    // Only the end of the text so far is looked at and changed, so a paragraph of many lines is
    // joined in time linear in its length.
    const std::string_view a(text.data(), kept + 1);
    // A word broken at the line end goes on in the case it began in: in lower case, or in
    // capitals where a capitalised word ("EX-" "PRESS") was broken, in a document that breaks
    // words at line ends at all (elsewhere "'ETS-" "TRANSFER'" is a name with its hyphen);
    // "self-" "Evident" is no broken word.
    const bool lower = !b.empty() && (u_islower(Text::firstScalar(b)) || (breaksWords && brokenCapitals(a, b)));
    Joint joint{a.size(), " "};
    if (a.ends_with("\u00AD")) {
        joint = {a.size() - 2, ""};
    } else if (a.ends_with("\u2010")) {
        if (hardHyphens || lower) joint = {a.size() - 3, ""};
    } else if (a.ends_with("-") && a.size() >= 2 && lower &&
               PDFText::isLetter(PDFText::lastScalar(a.substr(0, a.size() - 1)))) {
        if (hardHyphens) {
            joint = {a.size(), ""};
        } else {
            joint = {isRealHyphen(a, b, words, hyphenated) ? a.size() : a.size() - 1, ""};
        }
    }
    text.resize(joint.keep);
    text += joint.between;
    text += b;
}

std::string PDFLayout::codeText(const std::vector<PDFLine>& lines) const {
    double margin = 0;
    if (!lines.empty()) {
        margin = lines.front().frame.minX();
        for (const PDFLine& line : lines) margin = std::min(margin, line.frame.minX());
    }
    std::vector<double> widths;
    for (const PDFLine& line : lines) {
        const std::string text = line.text();
        const std::size_t n = chars(PDFText::trimmed(text));
        if (n > 3) widths.push_back(line.frame.width / double(chars(text)));
    }
    double width = 0.6 * (lines.empty() ? body : lines.front().size);
    if (!widths.empty()) {
        std::sort(widths.begin(), widths.end());
        width = widths[widths.size() / 2];
    }
    const double unit = std::max(1.0, width);
    auto spaces = [&](double distance, long least) {
        const long n = std::lround(distance / unit);
        return std::string(std::size_t(std::max(least, n)), ' ');
    };
    std::vector<std::string> rows;
    PDFRect current;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const PDFLine& line = lines[k];
        const std::string text(PDFText::trimmed(line.text()));
        const PDFRect& frame = line.frame;
        if (k > 0) {
            const double overlap = (std::min(current.maxY(), frame.maxY()) - std::max(current.minY(), frame.minY())) /
                                   std::max(0.1, std::min(current.height, frame.height));
            if (overlap >= 0.5 && current.maxX() < frame.minX()) {
                rows.back() += spaces(frame.minX() - current.maxX(), 1) + text;
                current = current.unionWith(frame);
                continue;
            }
            if (frame.minY() - current.maxY() > 0.9 * line.size && current.minY() < frame.minY()) rows.emplace_back();
        }
        rows.push_back(spaces(frame.minX() - margin, 0) + text);
        current = frame;
    }
    std::string out;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k > 0) out += '\n';
        out += rows[k];
    }
    return out;
}

void PDFLayout::Builder::close() {
    if (!open) return;
    Open block = std::move(*open);
    open.reset();
    if (block.kind.value == LayoutCase::code) {
        builder.add(Block::Kind::code(), {Run(layout.codeText(block.lines))});
    } else if (block.kind.value == LayoutCase::figure) {
        std::string text;
        for (const PDFLine& line : block.lines) layout.appendJoined(text, line.text());
        builder.add(Block::Kind::image(plainHyphens(repairLigatures(text))), {});
    } else {
        closeText(block);
    }
    emitNotes();
}

void PDFLayout::Builder::closeText(Open& block) {
    bool found = false;
    std::vector<Run> gathered;
    std::string text;
    std::size_t termLength = 0;
    for (std::size_t k = 0; k < block.lines.size(); ++k) {
        std::vector<Run> runs = PDFLayout::runs(block.lines[k], markers, found);
        if (k == 0 && block.definition) {
            std::string joined;
            for (const Run& run : runs) joined += run.text;
            termLength = chars(PDFText::trimmed(joined));
        }
        if (block.kind.value == LayoutCase::item && gathered.empty()) runs = stripListMarker(std::move(runs));
        runs = trimRuns(std::move(runs));
        std::string t;
        for (const Run& run : runs) t += run.text;
        if (t.empty()) continue;
        if (text.empty()) {
            gathered = std::move(runs);
            text = std::move(t);
            continue;
        }
        if (block.definition && chars(text) == termLength) {
            for (Run& run : gathered) run.marks = Marks();
            gathered.emplace_back(": ");
            text += ": " + t;
        } else {
            const std::size_t unjoined = text.size() + t.size();
            layout.appendJoined(text, t);
            if (text.size() > unjoined) {
                gathered.emplace_back(" ");
            } else if (text.size() < unjoined) {
                // The join took the hyphen (or soft hyphen) off the end of the text so far.
                const std::size_t removed = unjoined - text.size();
                std::string& last = gathered.back().text;
                last.erase(last.size() - std::min(removed, last.size()));
                if (last.empty()) gathered.pop_back();
            }
        }
        for (Run& run : runs) gathered.push_back(std::move(run));
    }
    gathered = dropCommonMarks(std::move(gathered));
    for (Run& run : gathered) run.text = plainHyphens(std::move(run.text));

    Block::Kind kind = Block::Kind::paragraph();
    if (block.definition) {
        kind = Block::Kind::listItem(0);
    } else if (block.kind.value == LayoutCase::quote) {
        kind = Block::Kind::quote();
    } else if (block.kind.value == LayoutCase::item) {
        const auto marker = listMarker(block.lines.front().text());
        kind = Block::Kind::listItem(block.kind.depth, marker ? marker->ordinal : std::nullopt);
    }
    builder.add(kind, gathered);
    if (found) {
        notes.insert(notes.end(), pageNotes.begin(), pageNotes.end());
        pageNotes.clear();
    }
}

void PDFLayout::Builder::flushHeading() {
    if (headingLines.empty() || !headingPage) {
        headingLines.clear();
        return;
    }
    std::vector<PDFLine> group = std::move(headingLines);
    headingLines.clear();
    std::size_t total = 0;
    for (const PDFLine& line : group) total += chars(line.text());
    if (group.size() >= 4 || total >= 161) {
        close();
        open = Open{{LayoutCase::paragraph}, std::move(group), headingPage->index(), 0, false};
        return;
    }

    std::vector<std::string> texts;
    for (const PDFLine& line : group) texts.emplace_back(PDFText::trimmed(line.text()));
    std::optional<std::string> prefix;
    std::size_t first = 0;
    if (!texts.empty() && isChapterLabel(texts.front())) {
        prefix = labelPrefix(texts.front());
        first = 1;
    }
    std::string heading;
    for (std::size_t k = first; k < texts.size(); ++k) layout.appendJoined(heading, texts[k]);

    double size = 0;
    bool anySize = false;
    for (std::size_t k = first; k < group.size(); ++k) {
        size = anySize ? std::max(size, group[k].size) : group[k].size;
        anySize = true;
    }
    if (!anySize) size = layout.body;

    auto entry = outlineEntry(heading, headingPage->entries);
    if (!entry && prefix) entry = outlineEntry(*prefix + " " + heading, headingPage->entries);

    int level = 0;
    std::string text = heading;
    if (entry) {
        level = std::min(entry->depth + 1, 6);
        outlineLevel = level;
        outlineSize = size;
        if (chars(headingKey(entry->title)) >= chars(headingKey(heading)) &&
            chars(heading) + 24 >= chars(entry->title))
            text = entry->title;
    } else if (prefix) {
        text = *prefix + ". " + heading;
        level = layout.level(size);
    } else if (outlineLevel && size < outlineSize - 0.3) {
        level = std::min(*outlineLevel + 1, 6);
    } else {
        level = layout.level(size);
    }
    if (group.size() == 1 && !prefix && isChapterLabel(text)) level = layout.level(size);

    close();
    builder.add(Block::Kind::heading(level), {Run(plainHyphens(repairLigatures(text)))});
}

void PDFLayout::Builder::emitNotes() {
    for (const std::string& note : notes)
        builder.add(Block::Kind::quote(), {Run("Note: ", Marks::strong), Run(plainHyphens(repairLigatures(note)))});
    notes.clear();
}

}  // namespace nivlet
