#include "model/MarkdownPrePass.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include <unicode/utf8.h>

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

// `needle` is lower case. When it opens with a byte that has no case (the tags here open with
// '<'), candidates are found with a plain search, far faster over a whole text than comparing
// byte by byte.
bool containsIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    const bool caseless = !(needle[0] >= 'a' && needle[0] <= 'z');
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        if (caseless) {
            i = text.find(needle[0], i);
            if (i == std::string_view::npos || i + needle.size() > text.size()) return false;
        } else if (asciiLower(text[i]) != needle[0]) {
            continue;
        }
        if (startsWithIgnoringCase(text.substr(i), needle)) return true;
    }
    return false;
}

bool isAllWhite(std::string_view text) {
    return Text::trimmed(text, Text::isWhitespaceOrNewline).empty();
}

// Searches on outside text that ICU cannot finish count as finding nothing: the line is then
// kept as it is.
std::optional<IcuPattern::Match> firstMatch(const IcuPattern& pattern, std::string_view text) {
    try {
        return pattern.first(text);
    } catch (const IcuPattern::Unfinished&) {
        return std::nullopt;
    }
}

std::vector<IcuPattern::Match> allMatches(const IcuPattern& pattern, std::string_view text) {
    try {
        return pattern.all(text);
    } catch (const IcuPattern::Unfinished&) {
        return {};
    }
}

bool searches(const IcuPattern& pattern, std::string_view text) {
    try {
        return pattern.search(text);
    } catch (const IcuPattern::Unfinished&) {
        return false;
    }
}

}  // namespace

namespace MarkdownExtras {

// The bytes a line break can start with: the ASCII breaks, and the lead bytes of U+0085 (C2)
// and of U+2028 and U+2029 (E2). Most bytes are none of these, so one table look-up per byte
// skips them; the few candidates are then checked in full.
static constexpr std::array<bool, 256> mayStartLineBreak = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2}) table[c] = true;
    return table;
}();

// The first position at or after `at` of an eight-byte word that may hold a line break's first
// byte: words of ASCII above U+000D, most of a text, are skipped whole.
static std::size_t pastPlainWords(std::string_view text, std::size_t at) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        // A byte below 0x0E (the ASCII breaks), or one with its high bit set (0xC2, 0xE2).
        if (((word - ones * 0x0E) & ~word & highs) != 0 || (word & highs) != 0) return at;
    }
    return at;
}

std::size_t nextLineBreak(std::string_view text, std::size_t from, std::size_t& length, LineBreaks breaks) {
    if (breaks == LineBreaks::lineFeed) {
        length = 1;
        return text.find('\n', from);
    }
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = from; i < text.size(); ++i) {
        i = pastPlainWords(text, i);
        if (i == text.size()) break;
        const unsigned char c = byte(i);
        if (!mayStartLineBreak[c]) continue;
        if (c <= 0x0D) {
            length = (c == 0x0D && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            return i;
        }
        if (c == 0xC2 && i + 1 < text.size() && byte(i + 1) == 0x85) {
            length = 2;  // U+0085
            return i;
        }
        if (c == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
            length = 3;  // U+2028, U+2029
            return i;
        }
    }
    return std::string_view::npos;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    forEachLine(text, [&out](std::string_view line) {
        out.emplace_back(line);
        return true;
    });
    return out;
}

template <class Line>
static std::string joined(const std::vector<Line>& lines) {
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

std::string joinedLines(const std::vector<std::string>& lines) { return joined(lines); }

std::string joinedLines(const std::vector<std::string_view>& lines) { return joined(lines); }

std::string_view trimmedSpaces(std::string_view text) { return Text::trimmed(text, isSpaceOrTab); }

// The closing tag of the literal HTML block `rest` opens, or nothing.
static std::string_view literalHtmlEnd(std::string_view rest) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> blocks = {{
        {"<pre", "</pre>"}, {"<script", "</script>"}, {"<style", "</style>"}, {"<textarea", "</textarea>"}}};
    for (const auto& [open, close] : blocks) {
        if (!startsWithIgnoringCase(rest, open)) continue;
        const char next = rest.size() > open.size() ? rest[open.size()] : ' ';
        if (next == ' ' || next == '\t' || next == '>') return close;
    }
    return {};
}

bool FenceTracker::marks(std::string_view line) {
    if (!htmlEnd.empty()) {
        if (containsIgnoringCase(line, htmlEnd)) htmlEnd = {};
        return true;
    }
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    const std::string_view rest = line.substr(indent);
    std::size_t run = 0;
    while (run < rest.size() && rest[run] == rest[0]) ++run;
    if (open) {
        if (!rest.empty() && rest[0] == fenceChar && run >= fenceLength && isAllWhite(rest.substr(run))) open = false;
        return true;
    }
    if (indent <= 3 && !rest.empty() && (rest[0] == '`' || rest[0] == '~') && run >= 3) {
        open = true;
        fenceChar = rest[0];
        fenceLength = run;
        return true;
    }
    if (withLiteralHtml && indent <= 3 && rest.starts_with('<')) {
        const std::string_view end = literalHtmlEnd(rest);
        if (end.empty()) return false;
        if (!containsIgnoringCase(rest, end)) htmlEnd = end;
        return true;
    }
    return false;
}

template <class Line>
static std::vector<bool> maskOf(const std::vector<Line>& lines, bool withLiteralHtml) {
    std::vector<bool> mask(lines.size(), false);
    FenceTracker fence{withLiteralHtml};
    for (std::size_t i = 0; i < lines.size(); ++i) mask[i] = fence.marks(lines[i]);
    return mask;
}

std::vector<bool> fenceMask(const std::vector<std::string>& lines, bool withLiteralHtml) {
    return maskOf(lines, withLiteralHtml);
}

std::vector<bool> fenceMask(const std::vector<std::string_view>& lines, bool withLiteralHtml) {
    return maskOf(lines, withLiteralHtml);
}

std::vector<std::string_view> wrappingSVG(const std::vector<std::string_view>& lines, const std::vector<bool>& mask) {
    // How far below its start an SVG's closing tag is looked for.
    constexpr std::size_t window = 4000;
    const std::size_t n = lines.size();
    // From the last line up: the first line at or below each that closes an SVG, and how many
    // lines from each down to the end may not be wrapped (fenced, or holding eight tildes).
    std::vector<std::size_t> nextClose(n + 1, n);
    std::vector<std::size_t> unwrappable(n + 1, 0);
    for (std::size_t k = n; k-- > 0;) {
        nextClose[k] = containsIgnoringCase(lines[k], "</svg>") ? k : nextClose[k + 1];
        const bool bad = mask[k] || lines[k].find("~~~~~~~~") != std::string::npos;
        unwrappable[k] = unwrappable[k + 1] + (bad ? 1 : 0);
    }
    std::vector<std::string_view> out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        if (!mask[i] && startsWithIgnoringCase(trimmedSpaces(lines[i]), "<svg")) {
            const std::size_t end = nextClose[i];
            if (end < n && end - i < window && unwrappable[i] == unwrappable[end + 1]) {
                out.emplace_back();
                out.emplace_back("~~~~~~~~html-figure");
                for (std::size_t k = i; k <= end; ++k) out.push_back(lines[k]);
                out.emplace_back("~~~~~~~~");
                out.emplace_back();
                i = end + 1;
                continue;
            }
        }
        out.push_back(lines[i]);
        ++i;
    }
    return out;
}

std::vector<std::string_view> mathFences(const std::vector<std::string_view>& lines, const std::vector<bool>& mask) {
    // How far below "$$" its closing "$$" may stand.
    constexpr std::size_t window = 200;
    std::vector<std::string_view> out;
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
                const std::size_t last = std::min(lines.size(), i + window + 1);
                while (close < last && (mask[close] || trimmedSpaces(lines[close]) != "$$")) ++close;
                if (close < last) {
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

std::vector<std::string_view> footnotes(const std::vector<std::string_view>& lines, const std::vector<bool>& mask,
                                        std::deque<std::string>& made) {
    static const IcuPattern definition(R"(^ {0,3}\[\^([^\]\s]++)\]:[ \t]*+(.*)$)");
    static const IcuPattern reference(R"(\[\^([^\]\s]++)\])");

    std::map<std::string, std::string> texts;
    std::vector<std::string_view> kept;
    std::vector<bool> keptMask;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::optional<IcuPattern::Match> match;
        if (!mask[i] && lines[i].find("[^") != std::string::npos) match = firstMatch(definition, shortenedSpaceRuns(lines[i]));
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
        const std::string_view line = kept[k];
        while (pieceStart <= line.size()) {
            const std::size_t tick = line.find('`', pieceStart);
            const std::size_t pieceEnd = tick == std::string::npos ? line.size() : tick;
            const std::string_view piece = std::string_view(line).substr(pieceStart, pieceEnd - pieceStart);
            if (insideCode || piece.find("[^") == std::string_view::npos) {
                rewritten += piece;
            } else {
                std::size_t copied = 0;
                for (const auto& ref : allMatches(reference, piece)) {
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
        kept[k] = made.emplace_back(std::move(rewritten));
    }
    if (!order.empty()) {
        kept.emplace_back();
        kept.emplace_back("## Notes");
        kept.emplace_back();
        for (std::size_t n = 0; n < order.size(); ++n)
            kept.push_back(made.emplace_back(std::to_string(n + 1) + ". " + texts[order[n]]));
    }
    return kept;
}

std::optional<std::string> preparedChanges(std::string_view text) {
    // A pass whose mark is not in the text gives back its lines as they are, so it is skipped
    // (no pass adds another's mark). With any mark present the lines are joined again, so every
    // line break comes out as "\n".
    const bool svg = containsIgnoringCase(text, "<svg");
    const bool math = text.find("$$") != std::string_view::npos;
    const bool notes = text.find("[^") != std::string_view::npos;
    if (!svg && !math && !notes) return std::nullopt;
    std::deque<std::string> made;
    std::vector<std::string_view> current = lines(text);
    if (svg) current = wrappingSVG(current, fenceMask(current, true));
    if (math) current = mathFences(current, fenceMask(current, true));
    if (notes) current = footnotes(current, fenceMask(current, true), made);
    return joinedLines(current);
}

std::string prepare(std::string_view text) { return preparedChanges(text).value_or(std::string(text)); }

}  // namespace MarkdownExtras

namespace {

// The lines of a pass that rewrites a few of them: nothing is copied until the first change;
// from then on every line is written, joined with "\n".
class RewrittenLines {
public:
    explicit RewrittenLines(std::string_view text) : text_(text) {}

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
        out_.reserve(text_.size() + text_.size() / 16 + 16);
        std::size_t written = 0;
        MarkdownExtras::forEachLine(text_, [&](std::string_view line) {
            if (written == seen_) return false;
            add(line);
            ++written;
            return true;
        });
    }
    void add(std::string_view line) {
        if (!first_) out_ += '\n';
        first_ = false;
        out_ += line;
    }

    std::string_view text_;
    std::string out_;
    std::size_t seen_ = 0;
    bool changed_ = false;
    bool first_ = true;
};

// The lines of a text as views, each with whether it stands in fenced code or a literal HTML
// block. The capping passes below all walk the same lines with the same tracker, so they share
// one index: the text is split and tracked once, and again only after a pass changes it.
class LineIndex {
public:
    explicit LineIndex(std::string_view text) : text_(text) {
        const auto lineFeeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        lines_.reserve(lineFeeds + 1);
        fenced_.reserve(lineFeeds + 1);
        MarkdownExtras::FenceTracker fence{true};
        MarkdownExtras::forEachLine(text, [this, &fence](std::string_view line) {
            lines_.push_back(line);
            fenced_.push_back(fence.marks(line));
            return true;
        });
    }

    std::string_view text() const { return text_; }

    // Calls `visit(line, fenced)` for each line while it returns true.
    template <class Visit>
    void forEach(Visit&& visit) const {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (!visit(lines_[i], static_cast<bool>(fenced_[i]))) return;
    }

private:
    std::string_view text_;
    std::vector<std::string_view> lines_;
    std::vector<bool> fenced_;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether a line holds nothing but spaces and tabs; most lines tell by their first byte.
bool isBlankLine(std::string_view line) {
    if (!line.empty() && static_cast<unsigned char>(line[0]) < 0x80 && !isBlank(line[0])) return false;
    return MarkdownExtras::trimmedSpaces(line).empty();
}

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

// UTF-8 validity as `Text::isValidUtf8` has it, ASCII skipped eight bytes at a time.
bool isValidUtf8(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        if (at + 8 <= length) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + at, 8);
            if ((word & 0x8080808080808080) == 0) {
                at += 8;
                continue;
            }
        }
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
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
    static const IcuPattern keyLine(R"(^[A-Za-z_][\w -]*+:(\s|$))");
    static const IcuPattern nestedLine(R"(^\s++(- |[\w-]++:))");
    static const IcuPattern anyKey(R"(^[A-Za-z_][\w -]*+:)");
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
    RewrittenLines out(lines.text());
    lines.forEach([&out](std::string_view line, bool fenced) {
        // A line of fenced code is text, whatever it starts with.
        if (fenced) {
            out.keep(line);
            return true;
        }
        std::size_t at = 0;
        std::size_t count = 0;
        std::size_t cutStart = 0;
        while (true) {
            while (at < line.size() && isBlank(line[at])) ++at;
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
        return true;
    });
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
    if (lines.text().find('|') == std::string_view::npos) return std::nullopt;
    RewrittenLines out(lines.text());
    std::size_t columns = 0;  // of the table being read; 0 outside tables
    std::size_t filled = 0;
    bool previousBlank = true;
    lines.forEach([&](std::string_view line, bool fenced) {
        const bool blank = isBlankLine(line);
        if (fenced || blank) {
            columns = 0;
            previousBlank = blank;
            out.keep(line);
            return true;
        }
        // Outside a table a line without a pipe neither starts one nor needs escaping.
        if (columns == 0 && line.find('|') == std::string_view::npos) {
            previousBlank = false;
            out.keep(line);
            return true;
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
            return true;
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
        return true;
    });
    return std::move(out).result();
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
    lines.forEach([&](std::string_view line, bool fenced) {
        if (!pendingLabel.empty()) {
            sizes[pendingLabel] += line.size();
            pendingLabel.clear();
        }
        if (fenced) return true;
        const std::string_view rest = afterContainerMarkers(line);
        if (!rest.starts_with('[')) return true;
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || close > 1000 || close + 1 >= rest.size() || rest[close + 1] != ':')
            return true;
        const std::string_view label = rest.substr(1, close - 1);
        if (label.find('[') != std::string_view::npos) return true;
        std::string key = normalizedLabel(label);
        if (key.empty() || sizes.contains(key)) return true;
        sizes.emplace(key, rest.size() - close);
        pendingLabel = std::move(key);
        return true;
    });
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
    if (text.find('[') == std::string_view::npos) return std::nullopt;
    const auto definitions = referenceDefinitions(lines);
    const std::size_t budget = MarkdownImporter::maxReferenceCopies(text.size());
    std::vector<std::size_t> escapes;  // byte offsets of brackets to escape, ascending
    std::size_t copies = 0;
    std::size_t open = 0;               // unclosed brackets of the current paragraph
    std::size_t labelStart = std::string_view::npos;  // the innermost open bracket
    lines.forEach([&](std::string_view line, bool fenced) {
        const std::size_t lineStart = static_cast<std::size_t>(line.data() - text.data());
        if (fenced || isBlankLine(line)) {
            open = 0;
            labelStart = std::string_view::npos;
            return true;
        }
        // Most lines hold no bracket: only code spans would matter, and they end with the line.
        if (line.find('[') == std::string_view::npos && line.find(']') == std::string_view::npos) return true;
        bool inCode = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '`') inCode = !inCode;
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
        return true;
    });
    if (escapes.empty()) return std::nullopt;
    std::sort(escapes.begin(), escapes.end());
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

// Applies a pass that gives nothing when it changes nothing.
void apply(std::optional<std::string> (*pass)(std::string_view), std::string_view& current, std::string& holder) {
    if (auto changed = pass(current)) {
        holder = std::move(*changed);
        current = holder;
    }
}

// Applies the capping passes in order over one line index, made again only after a change.
void applyCapping(std::string_view& current, std::string& holder) {
    LineIndex lines(current);
    for (const auto pass : {nestingCapped, tablesCapped, linksCapped}) {
        if (auto changed = pass(lines)) {
            holder = std::move(*changed);
            current = holder;
            lines = LineIndex(current);
        }
    }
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

std::string_view prepared(std::string_view text, std::string& holder) {
    std::string_view current = text;
    // Files and pages may hold bytes that are not UTF-8; every step after this relies on it.
    if (!isValidUtf8(text)) {
        holder = Text::validUtf8(text);
        current = holder;
    }
    apply(frontMatterStripped, current, holder);
    apply(MarkdownExtras::preparedChanges, current, holder);
    applyCapping(current, holder);
    return current;
}

std::string prepared(std::string_view text) {
    std::string holder;
    const std::string_view current = prepared(text, holder);
    return current.data() == holder.data() ? std::move(holder) : std::string(current);
}

}  // namespace MarkdownImporter

}  // namespace nivlet
