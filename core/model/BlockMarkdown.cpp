#include "model/BlockMarkdown.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "model/DocumentBuilder.h"
#include "model/MarkdownImporter.h"
#include "platform/Text.h"

namespace nivlet::BlockMarkdown {

namespace {

std::string concatenated(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (const auto part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (const auto part : parts) out += part;
    return out;
}

bool isASCIIAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether `c` followed by `next` would be read as more than the two characters: "<" before
// anything but a space as a tag or an autolink (an e-mail autolink may start with most
// punctuation), "&" before an entity as markup, two hyphens and two of the three dots of an
// ellipsis as a dash and an ellipsis. `next` is 0 at the end of a piece: what follows is checked
// when the next piece is appended.
bool startsMarkup(char c, char next) {
    return (c == '<' && next != '\0' && next != ' ' && next != '\t' && next != '\n') ||
           (c == '&' && (isASCIIAlnum(next) || next == '#')) || (c == '-' && next == '-') || (c == '.' && next == '.');
}

std::string escaped(std::string_view text) {
    static constexpr std::string_view special = "\\*_`[]~";
    std::string out;
    out.reserve(text.size() + 4);
    // The characters are ASCII, so a byte test sees whole characters: no byte of a multi-byte
    // character is ASCII.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Straight quotes would come back as typographic ones.
        if (startsMarkup(c, next) || c == '"' || c == '\'' || special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::size_t longestRun(std::string_view text, char c) {
    std::size_t longest = 0, current = 0;
    for (const char x : text) {
        current = x == c ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    return longest;
}

// A code span that reads back as exactly `text`: longer backtick runs than any inside, and a
// space of padding where the text would otherwise touch the delimiters or lose its own spaces.
std::string codeSpan(std::string_view text) {
    // Markdown readers take no backtick string longer than this as a code span's delimiter; past
    // it the span is written as HTML, its text escaped.
    constexpr std::size_t longestDelimiter = 80;
    const std::size_t inside = longestRun(text, '`');
    if (inside + 1 > longestDelimiter) return concatenated({"<code>", escaped(text), "</code>"});
    if (inside == 0 && !(text.size() >= 2 && text.front() == ' ' && text.back() == ' ' &&
                         text.find_first_not_of(' ') != std::string_view::npos))
        return concatenated({"`", text, "`"});
    const std::string fence(inside + 1, '`');
    const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`' || text.front() == ' ' || text.back() == ' ');
    const std::string_view padding = pad ? " " : "";
    return concatenated({fence, padding, text, padding, fence});
}

// A link or image target; the bracketed form where a bare one would end early or break. An "&"
// that could start an entity is escaped: the entity would be decoded.
std::string linkDestination(std::string_view url) {
    const bool awkward = url.empty() || std::any_of(url.begin(), url.end(), [](char c) {
        return c == ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == '\\' || (c >= 0 && c < 0x20);
    });
    std::string out = awkward ? "<" : "";
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        const char next = i + 1 < url.size() ? url[i + 1] : '\0';
        if ((awkward && (c == '<' || c == '>' || c == '\\')) || (c == '&' && (isASCIIAlnum(next) || next == '#')))
            out += '\\';
        out += c;
    }
    if (awkward) out += '>';
    return out;
}

// How marks are written: as delimiters ("*", "**", "~~"), or, where a delimiter would not be
// read as one (bold ending in punctuation right before a letter, as in "**Note:**word"), as the
// inline tags the importer reads as the same marks.
enum class MarkForm { delimiters, tags };

struct SpanMark {
    Marks mark;
    std::string_view open[2];   // by MarkForm
    std::string_view close[2];
};

// From the outside in: strike, strong, emphasis (a link wraps them all).
constexpr SpanMark spanMarks[] = {
    {Marks::strike, {"~~", "<s>"}, {"~~", "</s>"}},
    {Marks::strong, {"**", "<b>"}, {"**", "</b>"}},
    {Marks::emphasis, {"*", "<i>"}, {"*", "</i>"}},
};

bool endsWithUnescaped(const std::string& text, char c) {
    if (text.empty() || text.back() != c) return false;
    std::size_t backslashes = 0;
    while (backslashes + 1 < text.size() && text[text.size() - 2 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 == 0;
}

// Appends a piece of inline Markdown; the last character before it is escaped when the two
// would be read together as markup: a "!" that would turn a following link into an image, a "<"
// that would open a tag, and the like.
void appendPiece(std::string& out, const std::string& piece) {
    if (!piece.empty() && !out.empty() && endsWithUnescaped(out, out.back()) &&
        ((piece.front() == '[' && out.back() == '!') || startsMarkup(out.back(), piece.front())))
        out.insert(out.size() - 1, "\\");
    out += piece;
}

// `inner` wrapped in `open` and `close`, its leading and trailing spaces kept outside; when it
// is nothing but spaces it is written alone.
std::string wrapped(const std::string& inner, std::string_view open, std::string_view close) {
    std::size_t lead = 0;
    while (lead < inner.size() && inner[lead] == ' ') ++lead;
    if (lead == inner.size()) return inner;
    std::size_t trail = 0;
    while (trail < inner.size() - lead && inner[inner.size() - 1 - trail] == ' ') ++trail;
    return concatenated({std::string_view(inner).substr(0, lead), open,
                   std::string_view(inner).substr(lead, inner.size() - lead - trail), close,
                   std::string_view(inner).substr(inner.size() - trail)});
}

bool isLinked(const Run& run) { return run.marks.contains(Marks::link) && run.url.has_value(); }

// Runs [first, last) written with the marks from `spanMarks[level]` inward: neighbouring runs
// that share a mark share one pair of markers, so two bold runs are one bold span.
std::string spans(const std::vector<Run>& runs, std::size_t first, std::size_t last, std::size_t level, MarkForm form) {
    std::string out;
    if (level == std::size(spanMarks)) {
        // Neighbouring code runs are one code span: two spans side by side would read back as one
        // holding the backticks between them.
        for (std::size_t i = first; i < last;) {
            if (!runs[i].marks.contains(Marks::code)) {
                appendPiece(out, escaped(runs[i++].text));
                continue;
            }
            std::string code;
            for (; i < last && runs[i].marks.contains(Marks::code); ++i) code += runs[i].text;
            appendPiece(out, codeSpan(code));
        }
        return out;
    }
    const Marks mark = spanMarks[level].mark;
    for (std::size_t start = first; start < last;) {
        const bool marked = runs[start].marks.contains(mark);
        std::size_t end = start + 1;
        while (end < last && runs[end].marks.contains(mark) == marked) ++end;
        const std::string inner = spans(runs, start, end, level + 1, form);
        const auto f = static_cast<std::size_t>(form);
        appendPiece(out, marked ? wrapped(inner, spanMarks[level].open[f], spanMarks[level].close[f]) : inner);
        start = end;
    }
    return out;
}

// All runs: links outermost, one link per stretch of runs with the same target.
std::string inlineText(const std::vector<Run>& runs, MarkForm form) {
    std::string out;
    for (std::size_t start = 0; start < runs.size();) {
        const bool linked = isLinked(runs[start]);
        std::size_t end = start + 1;
        while (end < runs.size() && isLinked(runs[end]) == linked && (!linked || *runs[end].url == *runs[start].url))
            ++end;
        const std::string inner = spans(runs, start, end, 0, form);
        if (!linked) {
            appendPiece(out, inner);
        } else {
            appendPiece(out, wrapped(inner, "[", concatenated({"](", linkDestination(*runs[start].url), ")"})));
        }
        start = end;
    }
    return out;
}

// Inline text that reads back as the same kind of block: a leading marker that would start a
// heading, list, quote, table, fence, thematic break, HTML block or math block ("$$") is escaped.
std::string guardedStart(std::string text) {
    if (text.empty()) return text;
    if (text.starts_with("$$")) return concatenated({"\\", text});
    static constexpr std::string_view starters = "#>-+|<=";
    // Escaped text never holds "<" before a letter, so one there is a mark's tag.
    const bool tag = text[0] == '<' && text.size() > 1 && std::isalpha(static_cast<unsigned char>(text[1]));
    if (!tag && starters.find(text[0]) != std::string_view::npos) return concatenated({"\\", text});
    std::size_t digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')'))
        text.insert(text.begin() + static_cast<std::ptrdiff_t>(digits), '\\');
    return text;
}

std::string fenced(std::string_view info, std::string_view code) {
    // Backticks unless the info string holds one (not allowed there); either way longer than
    // any run of the fence character inside.
    const char c = info.find('`') == std::string_view::npos ? '`' : '~';
    const std::string fence(std::max<std::size_t>(3, longestRun(code, c) + 1), c);
    return concatenated({fence, info, "\n", code, "\n", fence});
}

bool isEscapedControl(char c) { return (c >= 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }

std::string htmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        // An HTML reader turns a raw control character into a replacement character; a
        // reference to it gives the character back.
        else if (isEscapedControl(c)) out += concatenated({"&#", std::to_string(static_cast<int>(c)), ";"});
        else out += c;
    }
    return out;
}

// A code block whose language a fence would not give back as it is: one that names an embed
// or an HTML figure, an empty one, or one with white space; such blocks are written as HTML's
// preformatted code. Every other block takes a fence, which keeps any code as it is, where an
// HTML reader replaces the control characters that no reference gives back (C1 controls).
bool fenceChangesLanguage(const std::optional<std::string>& language) {
    return language && (language->empty() || *language == "html-figure" || MarkdownExtras::embed(language) ||
                        language->find_first_of(" \t\n\r") != std::string::npos);
}

// A language as a fence's info string: the reader takes backslash escapes and entity
// references out of it, so backslashes are doubled and ampersands written as references. A
// leading tilde is escaped too: after a fence of tildes it would lengthen the fence itself.
std::string fenceInfo(std::string_view language) {
    std::string out;
    if (language.starts_with('~')) out += '\\';
    for (const char c : language) {
        if (c == '\\') out += "\\\\";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

std::string preformatted(std::string_view language, std::string_view code) {
    return concatenated({"<pre><code class=\"language-", htmlEscaped(language), "\">", htmlEscaped(code), "</code></pre>"});
}

// Whether two lists of runs spell the same text with the same marks and link targets on every
// character other than a space (spaces at a run's edge are written outside its markers, so they
// may come back in the neighbouring run).
bool sameStyledText(const std::vector<Run>& a, const std::vector<Run>& b) {
    std::size_t ra = 0, rb = 0, ia = 0, ib = 0;
    while (true) {
        while (ra < a.size() && ia == a[ra].text.size()) ++ra, ia = 0;
        while (rb < b.size() && ib == b[rb].text.size()) ++rb, ib = 0;
        if (ra == a.size() || rb == b.size()) return ra == a.size() && rb == b.size();
        const char c = a[ra].text[ia];
        if (c != b[rb].text[ib]) return false;
        if (c != ' ' && (a[ra].marks != b[rb].marks || !Record::same(a[ra].url, b[rb].url))) return false;
        ++ia;
        ++ib;
    }
}

}  // namespace

std::string inlineText(const std::vector<Run>& runs) {
    std::string delimited = inlineText(runs, MarkForm::delimiters);
    const bool delimiters = std::any_of(runs.begin(), runs.end(), [](const Run& run) {
        return run.marks.contains(Marks::emphasis) || run.marks.contains(Marks::strong) || run.marks.contains(Marks::strike);
    });
    if (!delimiters) return delimited;
    // Whether a delimiter opens or closes depends on the characters around it; read the text
    // back and use tags where the delimiters would not give the same runs.
    const std::vector<Block> back = MarkdownImporter::blocks(guardedStart(delimited));
    if (back.size() == 1 && sameStyledText(back[0].runs, DocumentBuilder::cleaned(runs))) return delimited;
    return inlineText(runs, MarkForm::tags);
}

std::string text(const Block& block) {
    const auto& kind = block.kind;
    if (const auto* heading = kind.as<Block::Kind::Heading>()) {
        const auto level = std::clamp<std::int64_t>(heading->level, 1, 6);
        std::string inner = guardedStart(inlineText(block.runs));
        // A closing run of "#" after a space would be read as the heading's optional end; a '#'
        // after an odd run of backslashes is escaped already (a heading that is only "#").
        if (!inner.empty() && inner.back() == '#') {
            const std::size_t hash = inner.size() - 1;
            std::size_t backslashes = 0;
            while (backslashes < hash && inner[hash - 1 - backslashes] == '\\') ++backslashes;
            if (backslashes % 2 == 0) inner.insert(inner.end() - 1, '\\');
        }
        return concatenated({std::string(static_cast<std::size_t>(level), '#'), " ", inner});
    }
    if (const auto* item = kind.as<Block::Kind::ListItem>()) {
        std::string out = item->ordinal ? concatenated({std::to_string(*item->ordinal), ". "}) : std::string("- ");
        if (block.checked) out += *block.checked ? "[x] " : "[ ] ";
        return out + guardedStart(inlineText(block.runs));
    }
    if (kind.is<Block::Kind::Paragraph>()) return guardedStart(inlineText(block.runs));
    if (kind.is<Block::Kind::Quote>()) return concatenated({"> ", guardedStart(inlineText(block.runs))});
    if (const auto* code = kind.as<Block::Kind::Code>()) {
        if (fenceChangesLanguage(code->language)) return preformatted(*code->language, block.text());
        return fenced(fenceInfo(code->language.value_or("")), block.text());
    }
    if (const auto* embed = kind.as<Block::Kind::EmbedSource>()) {
        switch (embed->embed) {
            case Block::Embed::mermaid: return fenced("mermaid", block.text());
            case Block::Embed::math: return fenced("math", block.text());
            case Block::Embed::html: {
                // Raw HTML reads back as the figure when it stands as an HTML block; otherwise
                // (a drawing that does not open the text, say) it goes in the fence the
                // importer reads as a figure.
                std::string html = block.text();
                const std::vector<Block> back = MarkdownImporter::blocks(html);
                if (back.size() == 1 && back[0].kind == block.kind && back[0].runs == block.runs) return html;
                return fenced("html-figure", html);
            }
        }
    }
    if (kind.is<Block::Kind::Separator>()) return "---";
    if (const auto* image = kind.as<Block::Kind::Image>()) {
        const std::string source = block.asset ? block.asset->source : std::string();
        return concatenated({"![", escaped(image->alt), "](", source.empty() ? std::string() : linkDestination(source), ")"});
    }
    const auto* table = kind.as<Block::Kind::Table>();
    if (!table || table->rows.empty()) return {};
    auto cellText = [&](std::size_t row, std::size_t column) {
        const std::string& plain = table->rows[row][column];
        std::string cell;
        if (block.table) {
            if (const auto styled = block.table->runs(static_cast<std::int64_t>(row), static_cast<std::int64_t>(column), plain))
                cell = inlineText(*styled);
            else
                cell = escaped(plain);
        } else {
            cell = escaped(plain);
        }
        std::string out;
        for (const char c : cell) {
            if (c == '|') out += '\\';
            out += c;
        }
        return out;
    };
    // The header is as wide as the widest row: the parser drops the cells of a row past the
    // header's.
    std::size_t columns = 0;
    for (const auto& row : table->rows) columns = std::max(columns, row.size());
    auto rowLine = [&](std::size_t row) {
        const std::size_t cells = row == 0 ? columns : table->rows[row].size();
        std::string line = "| ";
        for (std::size_t c = 0; c < cells; ++c) {
            if (c > 0) line += " | ";
            if (c < table->rows[row].size()) line += cellText(row, c);
        }
        line += " |";
        return line;
    };
    std::string alignment = "| ";
    for (std::size_t c = 0; c < columns; ++c) {
        if (c > 0) alignment += " | ";
        std::optional<TableDetail::Alignment> aligned;
        if (block.table && c < block.table->alignments.size()) aligned = block.table->alignments[c];
        if (!aligned) alignment += "---";
        else if (*aligned == TableDetail::Alignment::leading) alignment += ":---";
        else if (*aligned == TableDetail::Alignment::center) alignment += ":---:";
        else alignment += "---:";
    }
    alignment += " |";
    std::string out = concatenated({rowLine(0), "\n", alignment});
    for (std::size_t r = 1; r < table->rows.size(); ++r) {
        out += '\n';
        out += rowLine(r);
    }
    return out;
}

std::vector<Run> runs(std::string_view markdown) {
    std::vector<Run> out;
    for (const Block& block : MarkdownImporter::blocks(markdown)) {
        if (block.runs.empty()) continue;
        if (!out.empty()) out.emplace_back(" ");
        out.insert(out.end(), block.runs.begin(), block.runs.end());
    }
    if (out.empty()) out.emplace_back(std::string(markdown));
    return out;
}

}  // namespace nivlet::BlockMarkdown
