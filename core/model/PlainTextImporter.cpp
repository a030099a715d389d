#include "model/PlainTextImporter.h"

#include <algorithm>

#include "model/MarkdownImporter.h"
#include "model/MarkdownPrePass.h"
#include "platform/ICUPattern.h"
#include "platform/Text.h"

namespace nivlet::PlainTextImporter {

namespace {

bool isBlankTextLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// "\r\n" and then every remaining "\r" made "\n", in one pass.
std::string unifiedLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
        } else {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

// The length of `line` without its trailing white space ("\s+$"), found from the end, so a long
// run of white space inside the line costs nothing.
std::size_t lengthWithoutTrailingSpace(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0) {
        const unsigned char last = static_cast<unsigned char>(line[end - 1]);
        if (last < 0x80) {
            if (!isPatternSpace(last)) break;
            --end;
            continue;
        }
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
        if (!isPatternSpace(static_cast<std::uint32_t>(Text::firstScalar(line.substr(start, end - start))))) break;
        end = start;
    }
    return end;
}

bool isLetterBeforeHyphen(std::string_view line) {
    if (line.size() < 2 || line.back() != '-') return false;
    const icu::UnicodeString units = Text::toUTF16(line.substr(0, line.size() - 1));
    return !units.isEmpty() && (U_GET_GC_MASK(units.char32At(units.length() - 1)) & U_GC_L_MASK) != 0;
}

bool startsWithLowercase(std::string_view line) {
    if (line.empty()) return false;
    return u_charType(Text::firstScalar(line)) == U_LOWERCASE_LETTER;
}

bool isTableLine(std::string_view line) { return MarkdownExtras::trimmedSpaces(line).starts_with("|"); }

// Joins a word hyphenated across a line break ("hyp-" then "henation"), outside fenced code and
// tables, where a hyphen at the end of a line is content.
std::vector<std::string> joiningHyphenated(const std::vector<std::string>& lines) {
    const std::vector<bool> fenced = MarkdownExtras::fenceMask(lines);
    std::vector<std::string> out;
    out.reserve(lines.size());
    bool lastJoinable = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool joinable = !fenced[i] && !isTableLine(lines[i]);
        if (!out.empty() && lastJoinable && joinable && isLetterBeforeHyphen(out.back()) && startsWithLowercase(lines[i])) {
            out.back().pop_back();
            out.back() += lines[i];
            continue;
        }
        out.push_back(lines[i]);
        lastJoinable = joinable;
    }
    return out;
}

}  // namespace

namespace {

// A line that begins as a Markdown block: a heading marker of one to six "#" and a space, a
// bullet and a space, a number, a dot and a space, a code fence, or a quote marker and a space.
bool startsAsMarkdownBlock(std::string_view line) {
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') return true;
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+' || line[0] == '>') && line[1] == ' ')
        return true;
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits > 0 && line.substr(digits).starts_with(". ")) return true;
    return line.starts_with("```");
}

// Strong text between double asterisks, or a code span, within the line.
bool holdsInlineMarkdown(std::string_view line) {
    for (std::size_t at = line.find("**"); at != std::string_view::npos;) {
        const std::size_t close = line.find('*', at + 2);
        if (close == std::string_view::npos) break;
        if (close > at + 2 && line.substr(close, 2) == "**") return true;
        at = line.find("**", close);
    }
    for (std::size_t at = line.find('`'); at != std::string_view::npos;) {
        const std::size_t close = line.find('`', at + 1);
        if (close == std::string_view::npos) break;
        if (close > at + 1) return true;
        at = close;
    }
    return false;
}

}  // namespace

bool looksLikeMarkdown(std::string_view text) {
    // Every sign lies within one line: two backticks on different lines are no code span.
    bool found = false;
    MarkdownExtras::forEachLine(text, [&found](std::string_view line) {
        found = found || startsAsMarkdownBlock(line) || holdsInlineMarkdown(line);
        return !found;
    });
    return found;
}

std::string literalLine(std::string_view line) {
    static constexpr std::string_view markup = "\\*_`[]~<>&";
    // Characters that begin a block only at the start of a line: a heading, a thematic break or
    // setext underline, a "+" item.
    static constexpr std::string_view leading = "#-+=";
    std::string out;
    out.reserve(line.size() + 8);
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool blockStart = (i == 0 && leading.find(c) != std::string_view::npos) ||
                                (i == digits && digits > 0 && (c == ')' || c == '.'));
        if (blockStart || markup.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

std::string cleanedLine(std::string_view line) {
    std::string out(line);
    for (const std::string_view marker : {"\u23FA ", "\u25CF ", "\u23BF "}) {
        if (MarkdownExtras::trimmedSpaces(out).starts_with(marker)) out.erase(out.find(marker), marker.size());
    }
    out.resize(lengthWithoutTrailingSpace(out));
    return out;
}

std::string expandingTabs(std::string_view line) {
    const std::size_t lead = std::min(line.find_first_not_of(" \t"), line.size());
    const std::string_view leading = line.substr(0, lead);
    if (leading.find('\t') == std::string_view::npos) return std::string(line);
    std::size_t width = 0;
    for (const char c : leading) width = c == ' ' ? width + 1 : width / 4 * 4 + 4;
    return std::string(width, ' ') + std::string(line.substr(lead));
}

std::vector<std::string> dedented(std::vector<std::string> lines) {
    std::size_t common = std::string::npos;
    for (const std::string& line : lines) {
        if (isBlankTextLine(line)) continue;
        common = std::min(common, std::min(line.find_first_not_of(' '), line.size()));
    }
    if (common == std::string::npos || common == 0) return lines;
    for (std::string& line : lines)
        if (line.size() >= common) line.erase(0, common);
    return lines;
}

namespace {

// The Markdown the text says, and whether it was made literal (the text did not read as
// Markdown, so every line is a paragraph's line with its markup characters escaped).
struct Reshaped {
    std::string markdown;
    bool literal = false;
};

Reshaped reshaped(std::string_view text) {
    if (!Text::isValidUTF8(text)) return reshaped(Text::validUTF8(text));
    const std::string body = MarkdownImporter::strippingFrontMatter(unifiedLineEnds(text));

    std::vector<std::string> lines;
    MarkdownExtras::forEachLine(body, [&lines](std::string_view line) {
        lines.push_back(expandingTabs(cleanedLine(line)));
        return true;
    }, MarkdownExtras::LineBreaks::lineFeed);
    lines = dedented(std::move(lines));
    // The line feed that ends the last line (and blank lines after it) ends the text; it does
    // not make the text one with blank lines.
    while (!lines.empty() && isBlankTextLine(lines.back())) lines.pop_back();

    // Text that does not read as Markdown keeps every character as written: its indentation is
    // dropped (indented prose is not code) and inline markup characters are escaped. Text that
    // does read as Markdown is read as Markdown, raw HTML and autolinks included, with its
    // indentation kept (nested lists stay nested).
    const bool isMarkdown = looksLikeMarkdown(text);
    if (!isMarkdown) {
        for (std::string& line : lines) {
            line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
            line = literalLine(line);
        }
    }
    lines = joiningHyphenated(lines);

    const bool anyBlank = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return isBlankTextLine(l); });
    if (lines.size() < 2 || anyBlank) return {MarkdownExtras::joinedLines(lines), !isMarkdown};

    std::string out;
    out.reserve(lines.size() * 2 + body.size());
    bool inFence = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view trimmed = MarkdownExtras::trimmedSpaces(lines[i]);
        if (i > 0) out += '\n';
        out += lines[i];
        const bool fenceLine = trimmed.starts_with("```");
        if (fenceLine) inFence = !inFence;
        const bool tableContinues = trimmed.starts_with("|") && i + 1 < lines.size() &&
                                    MarkdownExtras::trimmedSpaces(lines[i + 1]).starts_with("|");
        if (!inFence && !fenceLine && !tableContinues) out += '\n';
    }
    return {std::move(out), !isMarkdown};
}

}  // namespace

std::string markdown(std::string_view text) { return reshaped(text).markdown; }

std::vector<Block> blocks(std::string_view text) {
    // Literal text has no block that runs across a blank line, so it is parsed a stretch at a
    // time and never holds the syntax tree of the whole text.
    const Reshaped shaped = reshaped(text);
    return shaped.literal ? MarkdownImporter::flatBlocks(shaped.markdown) : MarkdownImporter::blocks(shaped.markdown);
}

}  // namespace nivlet::PlainTextImporter
