#include "model/PlainTextImporter.h"

#include <algorithm>

#include "model/MarkdownImporter.h"
#include "platform/IcuPattern.h"
#include "platform/Text.h"

namespace nivlet::PlainTextImporter {

namespace {

bool isBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool isLetterBeforeHyphen(std::string_view line) {
    if (line.size() < 2 || line.back() != '-') return false;
    const icu::UnicodeString units = Text::toUtf16(line.substr(0, line.size() - 1));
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

// The length of the run of backticks starting at `at`.
std::size_t backtickRun(std::string_view line, std::size_t at) {
    std::size_t n = 0;
    while (at + n < line.size() && line[at + n] == '`') ++n;
    return n;
}

// Where a code span opened by `length` backticks at `at` closes (the index after its closing
// run), or npos.
std::size_t codeSpanEnd(std::string_view line, std::size_t at, std::size_t length) {
    for (std::size_t i = at + length; i < line.size();) {
        if (line[i] != '`') {
            ++i;
            continue;
        }
        const std::size_t run = backtickRun(line, i);
        if (run == length) return i + run;
        i += run;
    }
    return std::string_view::npos;
}

}  // namespace

bool looksLikeMarkdown(std::string_view text) {
    static const IcuPattern sniff(R"((?m)^(#{1,6} |[-*+] |\d+\. |```|> )|\*\*[^*]+\*\*|`[^`]+`)");
    return sniff.search(text);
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

std::string withLiteralTags(std::string_view line) {
    if (line.find('<') == std::string_view::npos) return std::string(line);
    std::string out;
    out.reserve(line.size() + 8);
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == '`') {
            const std::size_t run = backtickRun(line, i);
            const std::size_t end = codeSpanEnd(line, i, run);
            const std::size_t stop = end == std::string_view::npos ? i + run : end;
            out.append(line.substr(i, stop - i));
            i = stop;
            continue;
        }
        if (line[i] == '\\' && i + 1 < line.size()) {
            out.append(line.substr(i, 2));
            i += 2;
            continue;
        }
        if (line[i] == '<') out += '\\';
        out += line[i];
        ++i;
    }
    return out;
}

std::string cleanedLine(std::string_view line) {
    std::string out(line);
    for (const std::string_view marker : {"\u23FA ", "\u25CF ", "\u23BF "}) {
        if (MarkdownExtras::trimmedSpaces(out).starts_with(marker)) out.erase(out.find(marker), marker.size());
    }
    static const IcuPattern trailing(R"(\s+$)");
    if (!out.empty()) {
        const unsigned char last = static_cast<unsigned char>(out.back());
        if (last == ' ' || (last >= '\t' && last <= '\r') || last >= 0x80) out = trailing.replacingAll(out, "");
    }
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
        if (isBlankLine(line)) continue;
        common = std::min(common, std::min(line.find_first_not_of(' '), line.size()));
    }
    if (common == std::string::npos || common == 0) return lines;
    for (std::string& line : lines)
        if (line.size() >= common) line.erase(0, common);
    return lines;
}

std::string markdown(std::string_view text) {
    if (!Text::isValidUtf8(text)) return markdown(Text::validUtf8(text));
    const std::string unified = replacingAll(replacingAll(std::string(text), "\r\n", "\n"), "\r", "\n");
    const std::string body = MarkdownImporter::strippingFrontMatter(unified);

    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= body.size();) {
        std::size_t end = body.find('\n', start);
        if (end == std::string::npos) end = body.size();
        lines.push_back(expandingTabs(cleanedLine(std::string_view(body).substr(start, end - start))));
        start = end + 1;
    }
    lines = dedented(std::move(lines));

    // Text that does not read as Markdown keeps every character as written: its indentation is
    // dropped (indented prose is not code) and inline markup characters are escaped. Text that
    // does read as Markdown keeps its indentation (nested lists stay nested), but tag-like text
    // outside code is still text.
    const bool isMarkdown = looksLikeMarkdown(text);
    const std::vector<bool> fenced = MarkdownExtras::fenceMask(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isMarkdown) {
            lines[i].erase(0, std::min(lines[i].find_first_not_of(' '), lines[i].size()));
            lines[i] = literalLine(lines[i]);
        } else if (!fenced[i]) {
            lines[i] = withLiteralTags(lines[i]);
        }
    }
    lines = joiningHyphenated(lines);

    const bool anyBlank = std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return isBlankLine(l); });
    if (lines.size() < 2 || anyBlank) return MarkdownExtras::joinedLines(lines);

    std::vector<std::string> spaced;
    spaced.reserve(lines.size() * 2);
    bool inFence = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view trimmed = MarkdownExtras::trimmedSpaces(lines[i]);
        spaced.push_back(lines[i]);
        const bool fenceLine = trimmed.starts_with("```");
        if (fenceLine) inFence = !inFence;
        const bool tableContinues = trimmed.starts_with("|") && i + 1 < lines.size() &&
                                    MarkdownExtras::trimmedSpaces(lines[i + 1]).starts_with("|");
        if (!inFence && !fenceLine && !tableContinues) spaced.emplace_back();
    }
    return MarkdownExtras::joinedLines(spaced);
}

std::vector<Block> blocks(std::string_view text) { return MarkdownImporter::blocks(markdown(text)); }

}  // namespace nivlet::PlainTextImporter
