#include "model/MarkdownPrePass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>

#include "model/MarkdownExtras.h"
#include "model/MarkdownLineIndex.h"
#include "platform/ASCII.h"
#include "platform/ICUPattern.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

using MarkdownExtras::IndexedLine;
using MarkdownExtras::LineIndex;
using MarkdownExtras::listMarkerWidth;

// A search ICU cannot finish on outside text finds nothing: the text is then kept as it is.
bool searches(const ICUPattern& pattern, std::string_view text) {
    try {
        return pattern.search(text);
    } catch (const ICUPattern::Unfinished&) {
        return false;
    }
}

// The lines of a pass that rewrites a few of them: nothing is copied until the first change;
// from then on every line is written, joined with "\n".
class RewrittenLines {
public:
    explicit RewrittenLines(const LineIndex& lines) : lines_(lines) {}

    void keep(std::string_view line) {
        if (changed_) add(line);
        ++seen_;
    }
    void replace(std::string_view line) {
        begin();
        add(line);
        ++seen_;
    }
    // An empty line before the next one.
    void insertBlank() {
        begin();
        add({});
    }
    // The rewritten text, or nothing when no line changed.
    std::optional<std::string> result() && {
        if (!changed_) return std::nullopt;
        return std::move(out_);
    }

private:
    void begin() {
        if (changed_) return;
        changed_ = true;
        const std::size_t size = lines_.text().size();
        out_.reserve(size + size / 16 + 16);
        for (std::size_t k = 0; k < seen_; ++k) add(lines_.lines()[k].text);
    }
    void add(std::string_view line) {
        if (!first_) out_ += '\n';
        first_ = false;
        out_ += line;
    }

    const LineIndex& lines_;
    std::string out_;
    std::size_t seen_ = 0;
    bool changed_ = false;
    bool first_ = true;
};

bool isBlankByte(char c) { return c == ' ' || c == '\t'; }

// Whether a line holds nothing but spaces and tabs; most lines tell by their first byte.
bool holdsOnlyBlanks(std::string_view line) {
    if (!line.empty() && static_cast<unsigned char>(line[0]) < 0x80 && !isBlankByte(line[0])) return false;
    return MarkdownExtras::trimmedSpaces(line).empty();
}

// The length of the container marker at `at`, or 0 when none starts there.
std::size_t markerLength(std::string_view line, std::size_t at) {
    if (at >= line.size()) return 0;
    const char c = line[at];
    if (c == '>') return 1;
    if ((c == '-' || c == '+' || c == '*') && at + 1 < line.size() && isBlankByte(line[at + 1])) return 1;
    std::size_t digits = 0;
    while (at + digits < line.size() && digits < 10 && line[at + digits] >= '0' && line[at + digits] <= '9') ++digits;
    if (digits >= 1 && digits <= 9 && at + digits + 1 < line.size() &&
        (line[at + digits] == '.' || line[at + digits] == ')') && isBlankByte(line[at + digits + 1]))
        return digits + 1;
    return 0;
}

// What follows a line's quote and list markers and the blanks between them.
std::string_view afterContainerMarkers(std::string_view line) {
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && isBlankByte(line[at])) ++at;
        const std::size_t length = markerLength(line, at);
        if (length == 0) return line.substr(at);
        at += length;
    }
}

bool isEscaped(std::string_view text, std::size_t at) {
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - backslashes - 1] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

std::optional<std::string> frontMatterStripped(std::string_view text) {
    // Cheap refusal first: most texts do not start with a "---" line.
    if (MarkdownExtras::trimmedSpaces(text.substr(0, std::min<std::size_t>(text.size(), 64))).substr(0, 3) != "---")
        return std::nullopt;
    // Possessive white space: a line of a million spaces keeps no backtracking state.
    static const ICUPattern keyLine(R"(^[A-Za-z_][\w -]*+:(\s|$))");
    static const ICUPattern nestedLine(R"(^\s++(- |[\w-]++:))");
    static const ICUPattern anyKey(R"(^[A-Za-z_][\w -]*+:)");
    std::size_t index = 0;
    bool closed = false, keyLines = true, hasKey = false;
    std::size_t bodyStart = 0;
    MarkdownExtras::forEachLine(text, [&](std::string_view line) {
        const std::size_t i = index++;
        const std::string_view trimmed = MarkdownExtras::trimmedSpaces(line);
        if (i == 0) return trimmed == "---";
        if (trimmed == "---") {
            closed = i >= 2;
            bodyStart = static_cast<std::size_t>(line.data() + line.size() - text.data());
            return false;
        }
        if (trimmed.empty()) return true;
        const std::string bounded = shortenedSpaceRuns(line);
        keyLines = searches(keyLine, bounded) || searches(nestedLine, bounded);
        hasKey = hasKey || searches(anyKey, bounded);
        return keyLines;
    });
    if (!closed || !keyLines || !hasKey) return std::nullopt;
    std::size_t breakLength = 0;
    if (MarkdownExtras::nextLineBreak(text, bodyStart, breakLength) != bodyStart) return std::string();
    // The lines after the closing line, joined with "\n".
    std::string joined;
    MarkdownExtras::forEachLine(text.substr(bodyStart + breakLength), [&joined, first = true](std::string_view line) mutable {
        if (!first) joined += '\n';
        first = false;
        joined += line;
        return true;
    });
    return joined;
}

std::optional<std::string> nestingCapped(const LineIndex& lines) {
    RewrittenLines out(lines);
    for (const IndexedLine& entry : lines.lines()) {
        const std::string_view line = entry.text;
        // A line of fenced code is text, whatever it starts with.
        if (entry.fenced) {
            out.keep(line);
            continue;
        }
        std::size_t at = 0;
        std::size_t count = 0;
        std::size_t cutStart = 0;
        while (true) {
            while (at < line.size() && isBlankByte(line[at])) ++at;
            const std::size_t length = markerLength(line, at);
            if (length == 0) break;
            if (++count == MarkdownImporter::maxLineMarkers + 1) cutStart = at;
            at += length;
        }
        if (count > MarkdownImporter::maxLineMarkers) {
            std::string cut(line.substr(0, cutStart));
            cut += line.substr(at);
            out.replace(cut);
        } else {
            out.keep(line);
        }
    }
    return std::move(out).result();
}

// The positions of the pipes that separate cells.
std::vector<std::size_t> cellPipes(std::string_view text) {
    std::vector<std::size_t> pipes;
    for (std::size_t at = text.find('|'); at != std::string_view::npos; at = text.find('|', at + 1))
        if (!isEscaped(text, at)) pipes.push_back(at);
    return pipes;
}

// The cells of a table row: its separating pipes, less a leading and a trailing one.
std::size_t cellCount(std::string_view row) {
    row = MarkdownExtras::trimmedSpaces(row);
    const std::vector<std::size_t> pipes = cellPipes(row);
    std::size_t cells = pipes.size() + 1;
    if (!pipes.empty() && pipes.front() == 0) --cells;
    if (!pipes.empty() && pipes.back() + 1 == row.size() && row.size() > 1) --cells;
    return std::max<std::size_t>(cells, 1);
}

bool isDelimiterRow(std::string_view row) {
    return row.find('|') != std::string_view::npos && row.find('-') != std::string_view::npos &&
           row.find_first_not_of("|-: \t") == std::string_view::npos;
}

std::optional<std::string> tablesCapped(const LineIndex& lines) {
    if (!lines.has(MarkdownExtras::pipeMark)) return std::nullopt;
    RewrittenLines out(lines);
    std::size_t columns = 0;  // of the table being read; 0 outside tables
    std::size_t filled = 0;
    bool previousBlank = true;
    for (const IndexedLine& entry : lines.lines()) {
        const std::string_view line = entry.text;
        const bool blank = holdsOnlyBlanks(line);
        if (entry.fenced || blank) {
            columns = 0;
            previousBlank = blank;
            out.keep(line);
            continue;
        }
        // Outside a table a line without a pipe neither starts one nor needs escaping.
        if (columns == 0 && !entry.has(MarkdownExtras::pipeMark)) {
            previousBlank = false;
            out.keep(line);
            continue;
        }
        const std::size_t bodyStart = line.size() - afterContainerMarkers(line).size();
        const std::string_view body = line.substr(bodyStart);
        const std::vector<std::size_t> pipes = cellPipes(body);
        if (columns == 0) {
            if (isDelimiterRow(body) && !previousBlank) columns = cellCount(body);
        } else {
            const std::size_t cells = cellCount(body);
            const std::size_t missing = cells < columns ? columns - cells : 0;
            if (filled + missing > MarkdownImporter::maxFilledCells) {
                out.insertBlank();  // ends the table; this row and the rest read as text
                columns = 0;
            } else {
                filled += missing;
            }
        }
        previousBlank = false;
        if (pipes.size() <= MarkdownImporter::maxTableColumns) {
            out.keep(line);
            continue;
        }
        std::string escaped(line.substr(0, bodyStart));
        escaped.reserve(line.size() + pipes.size());
        std::size_t copied = 0;
        for (std::size_t p = MarkdownImporter::maxTableColumns; p < pipes.size(); ++p) {
            escaped += body.substr(copied, pipes[p] - copied);
            escaped += '\\';
            copied = pipes[p];
        }
        escaped += body.substr(copied);
        out.replace(escaped);
    }
    return std::move(out).result();
}

// The text with a backslash before each byte offset of `escapes` (ascending); nothing when there
// are none.
std::optional<std::string> withBackslashesAt(std::string_view text, const std::vector<std::size_t>& escapes) {
    if (escapes.empty()) return std::nullopt;
    std::string out;
    out.reserve(text.size() + escapes.size());
    std::size_t copied = 0;
    for (const std::size_t at : escapes) {
        out += text.substr(copied, at - copied);
        out += '\\';
        copied = at;
    }
    out += text.substr(copied);
    return out;
}

// A link label as the parser compares labels: trimmed, inner white space one space, case folded.
std::string normalizedLabel(std::string_view label) {
    std::string out;
    bool space = false;
    for (const char c : label) {
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return Text::lowercased(out);
}

// The link reference definitions of the text, by normalized label: how many bytes one use
// copies (the rest of the definition's line, and the next line, where a destination or title
// may stand). A later definition of a label is not used.
std::unordered_map<std::string, std::size_t> referenceDefinitions(const LineIndex& lines) {
    std::unordered_map<std::string, std::size_t> sizes;
    std::string pendingLabel;  // a definition whose next line is still to be counted
    for (const IndexedLine& entry : lines.lines()) {
        const std::string_view line = entry.text;
        if (!pendingLabel.empty()) {
            sizes[pendingLabel] += line.size();
            pendingLabel.clear();
        }
        // A definition opens with a bracket.
        if (entry.fenced || !entry.has(MarkdownExtras::openBracketMark)) continue;
        const std::string_view rest = afterContainerMarkers(line);
        if (!rest.starts_with('[')) continue;
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || close > 1000 || close + 1 >= rest.size() || rest[close + 1] != ':')
            continue;
        const std::string_view label = rest.substr(1, close - 1);
        if (label.find('[') != std::string_view::npos) continue;
        std::string key = normalizedLabel(label);
        if (key.empty() || sizes.contains(key)) continue;
        sizes.emplace(key, rest.size() - close);
        pendingLabel = std::move(key);
    }
    return sizes;
}

// Keeps the parser's inline work and memory linear: the parser walks every open bracket each
// time a link closes, so a paragraph holds at most `maxOpenBrackets` of them (later ones are
// escaped, and read as text); and it copies a reference's destination and title for every use,
// so once the uses of the document's references would copy more than `maxReferenceCopies(size)`
// bytes, the later uses are escaped and read as their text. Code spans on one line and fenced
// code are left alone.
std::optional<std::string> linksCapped(const LineIndex& lines) {
    const std::string_view text = lines.text();
    if (!lines.has(MarkdownExtras::openBracketMark)) return std::nullopt;
    const auto definitions = referenceDefinitions(lines);
    const std::size_t budget = MarkdownImporter::maxReferenceCopies(text.size());
    std::vector<std::size_t> escapes;  // byte offsets of brackets to escape, ascending
    std::size_t copies = 0;
    std::size_t open = 0;               // unclosed brackets of the current paragraph
    std::size_t labelStart = std::string_view::npos;  // the innermost open bracket
    for (const IndexedLine& entry : lines.lines()) {
        const std::string_view line = entry.text;
        const std::size_t lineStart = static_cast<std::size_t>(line.data() - text.data());
        if (entry.fenced || holdsOnlyBlanks(line)) {
            open = 0;
            labelStart = std::string_view::npos;
            continue;
        }
        // Most lines hold no bracket: only code spans would matter, and they end with the line.
        if (!entry.has(MarkdownExtras::openBracketMark | MarkdownExtras::closeBracketMark)) continue;
        bool inCode = false;
        // Only brackets and backticks count; each kind is found by its own fast search, made again
        // only once passed, so a long line is not read byte by byte.
        std::size_t nextOpen = line.find('['), nextClose = line.find(']'), nextTick = line.find('`');
        while (true) {
            const std::size_t i = std::min({nextOpen, nextClose, nextTick});
            if (i == std::string_view::npos) break;
            const char c = line[i];
            if (c == '[') nextOpen = line.find('[', i + 1);
            if (c == ']') nextClose = line.find(']', i + 1);
            if (c == '`') {
                nextTick = line.find('`', i + 1);
                inCode = !inCode;
            }
            if (inCode || (c != '[' && c != ']') || isEscaped(line, i)) continue;
            const std::size_t at = lineStart + i;
            if (c == '[') {
                if (open >= MarkdownImporter::maxOpenBrackets) {
                    escapes.push_back(at);
                    continue;
                }
                ++open;
                labelStart = at;
                continue;
            }
            if (open > 0) --open;
            if (labelStart == std::string_view::npos || definitions.empty()) continue;
            const std::size_t start = labelStart;
            labelStart = std::string_view::npos;
            if (at - start > 1000 || (i + 1 < line.size() && line[i + 1] == ':')) continue;
            const auto found = definitions.find(normalizedLabel(text.substr(start + 1, at - start - 1)));
            if (found == definitions.end()) continue;
            copies += found->second;
            if (copies > budget) escapes.push_back(start);
        }
    }
    std::sort(escapes.begin(), escapes.end());
    return withBackslashesAt(text, escapes);
}

// Whether the line opens a block whose text the parser reads apart from the lines before it,
// whatever they are: a bullet item, an ordered item numbered 1, or a heading, each at most three
// spaces in from the start or from the quote marker before it. (Items numbered otherwise, and
// anything indented further, may continue a paragraph.)
bool opensOwnBlock(std::string_view line) {
    std::size_t at = 0, spaces = 0;
    while (true) {
        spaces = 0;
        while (at + spaces < line.size() && line[at + spaces] == ' ') ++spaces;
        if (spaces > 3 || at + spaces >= line.size() || line[at + spaces] != '>') break;
        at += spaces + 1;
        if (at < line.size() && line[at] == ' ') ++at;
    }
    if (spaces > 3) return false;
    const std::string_view rest = line.substr(at + spaces);
    if (const std::size_t width = listMarkerWidth(rest))
        return (rest[0] == '-' || rest[0] == '*' || rest[0] == '+' || rest.starts_with("1.") ||
                rest.starts_with("1)")) &&
               !holdsOnlyBlanks(rest.substr(width));
    std::size_t hashes = 0;
    while (hashes < rest.size() && hashes < 7 && rest[hashes] == '#') ++hashes;
    return hashes >= 1 && hashes <= 6 && (hashes == rest.size() || rest[hashes] == ' ' || rest[hashes] == '\t');
}

// The number of straight quotes in the text.
std::size_t straightQuotes(std::string_view line) {
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\'') +
                                    std::count(line.begin(), line.end(), '"'));
}

// Keeps the parser's smart punctuation linear: it makes straight quotes curly by pairing them as
// it pairs emphasis, but a pair it makes stays on its list of delimiters, so each later quote of
// the paragraph walks back over every quote since the first pair: a long paragraph of apostrophes
// after one opening quote costs the square of their number. A paragraph keeps at most
// `maxQuotes` quotes the parser may pair; later ones are escaped and stay straight. Fenced and
// indented code and code spans within a line are left alone.
std::optional<std::string> quotesCapped(const LineIndex& lines) {
    // Most texts hold fewer quotes in all than one paragraph may.
    if (straightQuotes(lines.text()) <= MarkdownImporter::maxQuotes) return std::nullopt;
    const std::vector<IndexedLine>& entries = lines.lines();
    // Paragraphs are counted whole first (code included, so never fewer than the parser sees);
    // only one past the cap is read quote by quote.
    std::vector<std::pair<std::size_t, std::size_t>> crowded;  // [first, last) lines
    std::size_t first = 0, quotes = 0;
    for (std::size_t k = 0; k <= entries.size(); ++k) {
        const bool ends = k == entries.size() || entries[k].fenced || holdsOnlyBlanks(entries[k].text);
        if (!ends && !opensOwnBlock(entries[k].text)) {
            quotes += straightQuotes(entries[k].text);
            continue;
        }
        if (quotes > MarkdownImporter::maxQuotes) crowded.emplace_back(first, k);
        first = ends ? k + 1 : k;
        quotes = ends ? 0 : straightQuotes(entries[k].text);
    }
    if (crowded.empty()) return std::nullopt;

    std::vector<std::string_view> views;
    std::vector<bool> fenced;
    views.reserve(entries.size());
    fenced.reserve(entries.size());
    for (const IndexedLine& entry : entries) {
        views.push_back(entry.text);
        fenced.push_back(entry.fenced);
    }
    const std::vector<bool> code = MarkdownExtras::indentedCode(views, fenced);
    const std::string_view text = lines.text();
    std::vector<std::size_t> escapes;  // byte offsets of quotes to escape, ascending
    for (const auto& [from, to] : crowded) {
        std::size_t kept = 0;
        for (std::size_t k = from; k < to; ++k) {
            if (code[k] || opensOwnBlock(views[k])) kept = 0;
            if (code[k]) continue;
            const std::string_view line = views[k];
            const std::size_t lineStart = static_cast<std::size_t>(line.data() - text.data());
            const MarkdownExtras::BacktickRuns runs(line);
            // As the parser reads the line: a backslash takes the character after it, a run of
            // backticks opens a code span where a run of its length follows.
            for (std::size_t i = line.find_first_of("\\`'\""); i != std::string_view::npos;
                 i = line.find_first_of("\\`'\"", i)) {
                if (line[i] == '\\') {
                    i += 2;
                } else if (line[i] == '`') {
                    const std::size_t run = MarkdownExtras::backtickRun(line, i);
                    const std::size_t end = runs.spanEnd(i, run);
                    i = end == std::string_view::npos ? i + run : end;
                } else {
                    if (++kept > MarkdownImporter::maxQuotes) escapes.push_back(lineStart + i);
                    ++i;
                }
            }
        }
    }
    return withBackslashesAt(text, escapes);
}

// The end of the raw HTML block of the kinds that run across blank lines and that the line
// index does not mark (a comment, an instruction, a declaration, CDATA) the line opens, or
// nothing.
std::string_view htmlBlockEnd(std::string_view line) {
    const std::string_view rest = MarkdownExtras::trimmedSpaces(afterContainerMarkers(line));
    if (rest.starts_with("<!--")) return "-->";
    if (rest.starts_with("<?")) return "?>";
    if (rest.starts_with("<![CDATA[")) return "]]>";
    if (rest.starts_with("<!")) return ">";
    return {};
}

// Whether an `&` at `at` could begin an entity with what follows it.
bool mayOpenEntity(std::string_view line, std::size_t at) {
    if (at + 1 >= line.size()) return false;
    const char next = line[at + 1];
    return next == '#' || ASCII::isLetter(next) || ASCII::isDigit(next);
}

// The parser makes a node of its own, with a buffer of its own, of every entity reference: a
// text made of `&amp;` held five times the memory of as much prose in the parser's tree alone.
// Where the parser reads `&amp;` and `&` as the same character, the pass writes `&`, which joins
// the text around it: in a paragraph of lines that begin with neither a blank nor a container
// marker, outside fenced code and raw HTML, holding no backtick, angle bracket, square bracket
// or backslash (no code span, raw HTML, autolink, link label or escape can be at stake), when
// what follows does not make `&` open another entity. The characters around are punctuation
// either way, so emphasis and quotes pair as before. Texts with fewer than `maxEntities`
// `&amp;` are left alone.
std::optional<std::string> ampersandsWritten(const LineIndex& lines) {
    static constexpr std::string_view entity = "&amp;";
    const std::string_view text = lines.text();
    std::size_t count = 0;
    for (std::size_t at = text.find(entity); at != std::string_view::npos && count < MarkdownImporter::maxEntities;
         at = text.find(entity, at + entity.size()))
        ++count;
    if (count < MarkdownImporter::maxEntities) return std::nullopt;

    const std::vector<IndexedLine>& entries = lines.lines();
    std::vector<bool> plain(entries.size(), false);
    std::string_view htmlEnd;
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t last = first;
        bool stretchPlain = true;
        for (; last < entries.size() && !holdsOnlyBlanks(entries[last].text); ++last) {
            const std::string_view line = entries[last].text;
            const bool inHTML = !htmlEnd.empty();
            if (inHTML && line.find(htmlEnd) != std::string_view::npos) htmlEnd = {};
            if (!inHTML) {
                const std::string_view end = htmlBlockEnd(line);
                if (!end.empty() && line.find(end, line.find('<') + 2) == std::string_view::npos) htmlEnd = end;
            }
            stretchPlain = stretchPlain && !inHTML && !entries[last].fenced && !isBlankByte(line[0]) &&
                           markerLength(line, 0) == 0 && line.find_first_of("`<[]\\") == std::string_view::npos;
        }
        if (stretchPlain)
            for (std::size_t k = first; k < last; ++k) plain[k] = true;
        first = last + 1;
    }

    RewrittenLines out(lines);
    std::string line;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string_view original = entries[k].text;
        if (!plain[k] || original.find(entity) == std::string_view::npos) {
            out.keep(original);
            continue;
        }
        line.clear();
        for (std::size_t at = 0; at < original.size();) {
            if (original.compare(at, entity.size(), entity) == 0 && !mayOpenEntity(original, at + entity.size() - 1)) {
                line += '&';
                at += entity.size();
            } else {
                line += original[at++];
            }
        }
        if (line.size() == original.size()) out.keep(original);
        else out.replace(line);
    }
    return std::move(out).result();
}

}  // namespace

namespace MarkdownImporter {

std::string strippingFrontMatter(std::string_view text) {
    return frontMatterStripped(text).value_or(std::string(text));
}

std::string cappingNesting(std::string_view text) {
    return nestingCapped(LineIndex(text)).value_or(std::string(text));
}

std::string cappingTables(std::string_view text) { return tablesCapped(LineIndex(text)).value_or(std::string(text)); }

std::string cappingLinks(std::string_view text) { return linksCapped(LineIndex(text)).value_or(std::string(text)); }

std::string cappingQuotes(std::string_view text) { return quotesCapped(LineIndex(text)).value_or(std::string(text)); }

std::string writingAmpersands(std::string_view text) {
    return ampersandsWritten(LineIndex(text)).value_or(std::string(text));
}

std::string_view prepared(std::string_view text, std::string& holder) {
    // One line index serves every step; it is made again only after a step changes the text.
    std::string_view current = text;
    LineIndex lines(current);
    const auto changeTo = [&](std::string changed) {
        holder = std::move(changed);
        current = holder;
        lines = LineIndex(current);
    };
    // Files and pages may hold bytes that are not UTF-8; every step after this relies on it.
    if (!lines.isValidUTF8()) changeTo(Text::validUTF8(text));
    if (auto stripped = frontMatterStripped(current)) changeTo(std::move(*stripped));
    if (auto rewritten = MarkdownExtras::extrasRewritten(lines)) changeTo(std::move(*rewritten));
    for (const auto pass : {ampersandsWritten, nestingCapped, tablesCapped, linksCapped, quotesCapped})
        if (auto changed = pass(lines)) changeTo(std::move(*changed));
    return current;
}

std::string prepared(std::string_view text) {
    std::string holder;
    const std::string_view current = prepared(text, holder);
    return current.data() == holder.data() ? std::move(holder) : std::string(current);
}

}  // namespace MarkdownImporter

}  // namespace nivlet
