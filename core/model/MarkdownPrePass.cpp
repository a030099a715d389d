#include "model/MarkdownPrePass.h"

#include <algorithm>
#include <map>

#include "platform/IcuPattern.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

bool isSpaceOrTab(UChar32 c) { return c == '\t' || (c < 0x80 ? c == ' ' : u_charType(c) == U_SPACE_SEPARATOR); }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[i]) != prefix[i]) return false;
    return true;
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (asciiLower(text[i]) != needle[0]) continue;
        if (startsWithIgnoringCase(text.substr(i), needle)) return true;
    }
    return false;
}

bool isAllWhite(std::string_view text) {
    return Text::trimmed(text, Text::isWhitespaceOrNewline).empty();
}

}  // namespace

namespace MarkdownExtras {

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        if (c >= 0x0A && c <= 0x0D) {
            breakLength = (c == 0x0D && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            breakLength = 2;  // U+0085
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            breakLength = 3;  // U+2028, U+2029
        }
        if (breakLength == 0) {
            ++i;
            continue;
        }
        out.emplace_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    out.emplace_back(text.substr(start));
    return out;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    std::size_t size = lines.size();
    for (const auto& line : lines) size += line.size();
    out.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

std::string_view trimmedSpaces(std::string_view text) { return Text::trimmed(text, isSpaceOrTab); }

std::vector<bool> fenceMask(const std::vector<std::string>& lines) {
    std::vector<bool> mask(lines.size(), false);
    bool open = false;
    char fenceChar = 0;
    std::size_t fenceLength = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        std::size_t indent = 0;
        while (indent < line.size() && line[indent] == ' ') ++indent;
        const std::string_view rest = line.substr(indent);
        std::size_t run = 0;
        while (run < rest.size() && rest[run] == rest[0]) ++run;
        if (open) {
            mask[i] = true;
            if (!rest.empty() && rest[0] == fenceChar && run >= fenceLength && isAllWhite(rest.substr(run)))
                open = false;
        } else if (indent <= 3 && !rest.empty() && (rest[0] == '`' || rest[0] == '~') && run >= 3) {
            open = true;
            fenceChar = rest[0];
            fenceLength = run;
            mask[i] = true;
        }
    }
    return mask;
}

std::vector<std::string> wrappingSVG(const std::vector<std::string>& lines, const std::vector<bool>& mask) {
    // How far below its start an SVG's closing tag is looked for.
    constexpr std::size_t window = 4000;
    std::vector<std::string> out;
    out.reserve(lines.size());
    std::size_t i = 0;
    while (i < lines.size()) {
        if (!mask[i] && startsWithIgnoringCase(trimmedSpaces(lines[i]), "<svg")) {
            std::size_t end = i;
            const std::size_t last = std::min(lines.size(), i + window);
            while (end < last && !containsIgnoringCase(lines[end], "</svg>")) ++end;
            if (end < last) {
                bool clean = true;
                for (std::size_t k = i; k <= end && clean; ++k)
                    clean = !mask[k] && lines[k].find("~~~~~~~~") == std::string::npos;
                if (clean) {
                    out.emplace_back();
                    out.emplace_back("~~~~~~~~html-figure");
                    for (std::size_t k = i; k <= end; ++k) out.push_back(lines[k]);
                    out.emplace_back("~~~~~~~~");
                    out.emplace_back();
                    i = end + 1;
                    continue;
                }
            }
        }
        out.push_back(lines[i]);
        ++i;
    }
    return out;
}

std::vector<std::string> mathFences(const std::vector<std::string>& lines, const std::vector<bool>& mask) {
    // How far below "$$" its closing "$$" may stand.
    constexpr std::size_t window = 200;
    std::vector<std::string> out;
    out.reserve(lines.size());
    std::size_t i = 0;
    while (i < lines.size()) {
        if (!mask[i]) {
            const std::string_view trimmed = trimmedSpaces(lines[i]);
            if (trimmed.size() > 4 && trimmed.starts_with("$$") && trimmed.ends_with("$$") &&
                Text::graphemeCount(trimmed) > 4) {
                out.emplace_back();
                out.emplace_back("```math");
                out.emplace_back(trimmedSpaces(trimmed.substr(2, trimmed.size() - 4)));
                out.emplace_back("```");
                out.emplace_back();
                ++i;
                continue;
            }
            if (trimmed == "$$") {
                std::size_t close = i + 1;
                while (close < lines.size() && (mask[close] || trimmedSpaces(lines[close]) != "$$")) ++close;
                if (close < lines.size() && close - i <= window) {
                    out.emplace_back();
                    out.emplace_back("```math");
                    for (std::size_t k = i + 1; k < close; ++k) out.push_back(lines[k]);
                    out.emplace_back("```");
                    out.emplace_back();
                    i = close + 1;
                    continue;
                }
            }
        }
        out.push_back(lines[i]);
        ++i;
    }
    return out;
}

std::string superscript(std::uint64_t number) {
    static constexpr std::string_view digits[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                                  "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    const std::string decimal = std::to_string(number);
    std::string out;
    for (const char d : decimal) out += digits[d - '0'];
    return out;
}

std::vector<std::string> footnotes(const std::vector<std::string>& lines, const std::vector<bool>& mask) {
    static const IcuPattern definition(R"(^ {0,3}\[\^([^\]\s]+)\]:[ \t]*(.*)$)");
    static const IcuPattern reference(R"(\[\^([^\]\s]+)\])");

    std::map<std::string, std::string> texts;
    std::vector<std::string> kept;
    std::vector<bool> keptMask;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::optional<IcuPattern::Match> match;
        if (!mask[i] && lines[i].find("[^") != std::string::npos) match = definition.first(lines[i]);
        if (!match) {
            kept.push_back(lines[i]);
            keptMask.push_back(mask[i]);
            ++i;
            continue;
        }
        std::string text = match->group(2).value_or("");
        std::size_t next = i + 1;
        while (next < lines.size() && !mask[next] && (lines[next].starts_with("    ") || lines[next].starts_with("\t"))) {
            text += ' ';
            text += trimmedSpaces(lines[next]);
            ++next;
        }
        texts.emplace(*match->group(1), std::string(trimmedSpaces(text)));  // a later definition is ignored
        i = next;
    }
    if (texts.empty()) return lines;

    std::map<std::string, std::size_t> numbers;
    std::vector<std::string> order;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (keptMask[k] || kept[k].find("[^") == std::string::npos) continue;
        std::string rewritten;
        std::size_t pieceStart = 0;
        bool insideCode = false;
        const std::string& line = kept[k];
        while (pieceStart <= line.size()) {
            const std::size_t tick = line.find('`', pieceStart);
            const std::size_t pieceEnd = tick == std::string::npos ? line.size() : tick;
            const std::string_view piece = std::string_view(line).substr(pieceStart, pieceEnd - pieceStart);
            if (insideCode || piece.find("[^") == std::string_view::npos) {
                rewritten += piece;
            } else {
                std::size_t copied = 0;
                for (const auto& ref : reference.all(piece)) {
                    const std::string label = *ref.group(1);
                    if (!texts.contains(label)) continue;
                    auto [place, added] = numbers.emplace(label, numbers.size() + 1);
                    if (added) order.push_back(label);
                    rewritten += piece.substr(copied, ref.start - copied);
                    rewritten += superscript(place->second);
                    copied = ref.end;
                }
                rewritten += piece.substr(copied);
            }
            if (tick == std::string::npos) break;
            rewritten += '`';
            insideCode = !insideCode;
            pieceStart = tick + 1;
        }
        kept[k] = std::move(rewritten);
    }
    if (!order.empty()) {
        kept.emplace_back();
        kept.emplace_back("## Notes");
        kept.emplace_back();
        for (std::size_t n = 0; n < order.size(); ++n) kept.push_back(std::to_string(n + 1) + ". " + texts[order[n]]);
    }
    return kept;
}

std::string prepare(std::string_view text) {
    if (text.find("$$") == std::string_view::npos && text.find("[^") == std::string_view::npos &&
        !containsIgnoringCase(text, "<svg"))
        return std::string(text);
    std::vector<std::string> current = lines(text);
    current = wrappingSVG(current, fenceMask(current));
    current = mathFences(current, fenceMask(current));
    current = footnotes(current, fenceMask(current));
    return joinedLines(current);
}

}  // namespace MarkdownExtras

namespace MarkdownImporter {

std::string strippingFrontMatter(std::string_view text) {
    // Cheap refusal first: most texts do not start with a "---" line.
    if (MarkdownExtras::trimmedSpaces(text.substr(0, std::min<std::size_t>(text.size(), 64))).substr(0, 3) != "---")
        return std::string(text);
    const std::vector<std::string> all = MarkdownExtras::lines(text);
    if (MarkdownExtras::trimmedSpaces(all[0]) != "---") return std::string(text);
    std::size_t close = 1;
    while (close < all.size() && MarkdownExtras::trimmedSpaces(all[close]) != "---") ++close;
    if (close >= all.size() || close < 2) return std::string(text);

    static const IcuPattern keyLine(R"(^[A-Za-z_][\w -]*:(\s|$))");
    static const IcuPattern nestedLine(R"(^\s+(- |[\w-]+:))");
    static const IcuPattern anyKey(R"(^[A-Za-z_][\w -]*:)");
    bool hasKey = false;
    for (std::size_t i = 1; i < close; ++i) {
        if (MarkdownExtras::trimmedSpaces(all[i]).empty()) continue;
        if (!keyLine.search(all[i]) && !nestedLine.search(all[i])) return std::string(text);
        hasKey = hasKey || anyKey.search(all[i]);
    }
    if (!hasKey) return std::string(text);
    return MarkdownExtras::joinedLines(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(close) + 1, all.end()));
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The length of the container marker at `at`, or 0 when none starts there.
std::size_t markerLength(std::string_view line, std::size_t at) {
    if (at >= line.size()) return 0;
    const char c = line[at];
    if (c == '>') return 1;
    if ((c == '-' || c == '+' || c == '*') && at + 1 < line.size() && isBlank(line[at + 1])) return 1;
    std::size_t digits = 0;
    while (at + digits < line.size() && digits < 10 && line[at + digits] >= '0' && line[at + digits] <= '9') ++digits;
    if (digits >= 1 && digits <= 9 && at + digits + 1 < line.size() &&
        (line[at + digits] == '.' || line[at + digits] == ')') && isBlank(line[at + digits + 1]))
        return digits + 1;
    return 0;
}

}  // namespace

std::string cappingNesting(std::string_view text) {
    std::vector<std::string> all = MarkdownExtras::lines(text);
    bool cut = false;
    for (std::string& line : all) {
        std::size_t at = 0;
        std::size_t count = 0;
        std::size_t cutStart = 0;
        while (true) {
            while (at < line.size() && isBlank(line[at])) ++at;
            const std::size_t length = markerLength(line, at);
            if (length == 0) break;
            if (++count == maxLineMarkers + 1) cutStart = at;
            at += length;
        }
        if (count > maxLineMarkers) {
            line.erase(cutStart, at - cutStart);
            cut = true;
        }
    }
    if (!cut) return std::string(text);
    return MarkdownExtras::joinedLines(all);
}

namespace {

// What follows a line's quote and list markers and the blanks between them.
std::string_view afterContainerMarkers(std::string_view line) {
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && isBlank(line[at])) ++at;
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

}  // namespace

std::string cappingTables(std::string_view text) {
    std::vector<std::string> all = MarkdownExtras::lines(text);
    const std::vector<bool> inFence = MarkdownExtras::fenceMask(all);
    std::vector<std::string> out;
    out.reserve(all.size());
    bool changed = false;
    std::size_t columns = 0;  // of the table being read; 0 outside tables
    std::size_t filled = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::string& line = all[i];
        if (inFence[i] || MarkdownExtras::trimmedSpaces(line).empty()) {
            columns = 0;
            out.push_back(std::move(line));
            continue;
        }
        const std::size_t bodyStart = line.size() - afterContainerMarkers(line).size();
        const std::vector<std::size_t> pipes = cellPipes(std::string_view(line).substr(bodyStart));
        if (pipes.size() > maxTableColumns) {
            for (auto at = pipes.rbegin(); at != pipes.rend() - maxTableColumns; ++at) line.insert(bodyStart + *at, 1, '\\');
            changed = true;
        }
        const std::string_view body = std::string_view(line).substr(bodyStart);
        if (columns == 0) {
            if (isDelimiterRow(body) && !out.empty() && !MarkdownExtras::trimmedSpaces(out.back()).empty())
                columns = cellCount(body);
        } else {
            const std::size_t cells = cellCount(body);
            const std::size_t missing = cells < columns ? columns - cells : 0;
            if (filled + missing > maxFilledCells) {
                out.emplace_back();  // ends the table; this row and the rest read as text
                columns = 0;
                changed = true;
            } else {
                filled += missing;
            }
        }
        out.push_back(std::move(line));
    }
    if (!changed) return std::string(text);
    return MarkdownExtras::joinedLines(out);
}

}  // namespace MarkdownImporter

}  // namespace nivlet
