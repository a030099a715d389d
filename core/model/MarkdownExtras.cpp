#include "model/MarkdownExtras.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>

#include "model/MarkdownLineIndex.h"
#include "platform/ASCII.h"
#include "platform/ICUPattern.h"
#include "platform/Text.h"

namespace nivlet {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ASCII::lower(text[i]) != prefix[i]) return false;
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
        } else if (ASCII::lower(text[i]) != needle[0]) {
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
std::optional<ICUPattern::Match> boundedFirstMatch(const ICUPattern& pattern, std::string_view text) {
    try {
        return pattern.first(text);
    } catch (const ICUPattern::Unfinished&) {
        return std::nullopt;
    }
}

std::vector<ICUPattern::Match> allMatches(const ICUPattern& pattern, std::string_view text) {
    try {
        return pattern.all(text);
    } catch (const ICUPattern::Unfinished&) {
        return {};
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

std::string_view trimmedSpaces(std::string_view text) { return Text::trimmed(text, Text::isSpaceOrTab); }

// The closing tag of the literal HTML block `rest` opens, or nothing.
static std::string_view literalHTMLEnd(std::string_view rest) {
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
    // Outside a block only a line opening with a fence or a tag can start one; most lines are
    // told by their first byte.
    if (!open && (indent > 3 || rest.empty() || (rest[0] != '`' && rest[0] != '~' && rest[0] != '<'))) return false;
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
    if (withLiteralHTML && indent <= 3 && rest.starts_with('<')) {
        const std::string_view end = literalHTMLEnd(rest);
        if (end.empty()) return false;
        if (!containsIgnoringCase(rest, end)) htmlEnd = end;
        return true;
    }
    return false;
}

template <class Line>
static std::vector<bool> maskOf(const std::vector<Line>& lines, bool withLiteralHTML) {
    std::vector<bool> mask(lines.size(), false);
    FenceTracker fence{withLiteralHTML};
    for (std::size_t i = 0; i < lines.size(); ++i) mask[i] = fence.marks(lines[i]);
    return mask;
}

std::vector<bool> fenceMask(const std::vector<std::string>& lines, bool withLiteralHTML) {
    return maskOf(lines, withLiteralHTML);
}

std::vector<bool> fenceMask(const std::vector<std::string_view>& lines, bool withLiteralHTML) {
    return maskOf(lines, withLiteralHTML);
}

// A pass's output lines, made only once the pass changes something; until then its input stands.
// Input lines are taken in order: those kept go out as they are, those passed over are dropped.
class ChangedLines {
public:
    explicit ChangedLines(const std::vector<IndexedLine>& input) : input_(input) {}

    void keep(std::size_t from, std::size_t to) {
        if (changed_)
            for (std::size_t k = from; k < to; ++k) out_.push_back(input_[k].text);
        consumed_ = to;
    }
    void keep(std::size_t at) { keep(at, at + 1); }
    void passOver(std::size_t to) { consumed_ = to; }
    void add(std::string_view line) {
        if (!changed_) {
            changed_ = true;
            out_.reserve(input_.size() + 16);
            for (std::size_t k = 0; k < consumed_; ++k) out_.push_back(input_[k].text);
        }
        out_.push_back(line);
    }
    std::optional<std::vector<std::string_view>> result() && {
        if (!changed_) return std::nullopt;
        return std::move(out_);
    }

private:
    const std::vector<IndexedLine>& input_;
    std::vector<std::string_view> out_;
    std::size_t consumed_ = 0;
    bool changed_ = false;
};

std::optional<std::vector<std::string_view>> wrappingSVG(const std::vector<IndexedLine>& lines) {
    // How far below its start an SVG's closing tag is looked for.
    constexpr std::size_t window = 4000;
    const std::size_t n = lines.size();
    // From the last line up: the first line at or below each that closes an SVG, and how many
    // lines from each down to the end may not be wrapped (fenced, or holding eight tildes).
    std::vector<std::size_t> nextClose(n + 1, n);
    std::vector<std::size_t> unwrappable(n + 1, 0);
    for (std::size_t k = n; k-- > 0;) {
        const IndexedLine& line = lines[k];
        nextClose[k] = line.has(angleMark) && containsIgnoringCase(line.text, "</svg>") ? k : nextClose[k + 1];
        const bool bad = line.fenced || (line.has(tildeMark) && line.text.find("~~~~~~~~") != std::string_view::npos);
        unwrappable[k] = unwrappable[k + 1] + (bad ? 1 : 0);
    }
    ChangedLines out(lines);
    for (std::size_t i = 0; i < n; ++i) {
        const IndexedLine& line = lines[i];
        if (!line.fenced && line.has(angleMark) && startsWithIgnoringCase(trimmedSpaces(line.text), "<svg")) {
            const std::size_t end = nextClose[i];
            if (end < n && end - i < window && unwrappable[i] == unwrappable[end + 1]) {
                out.add({});
                out.add("~~~~~~~~html-figure");
                out.keep(i, end + 1);
                out.add("~~~~~~~~");
                out.add({});
                i = end;
                continue;
            }
        }
        out.keep(i);
    }
    return std::move(out).result();
}

std::optional<std::vector<std::string_view>> mathFences(const std::vector<IndexedLine>& lines) {
    // How far below "$$" its closing "$$" may stand.
    constexpr std::size_t window = 200;
    const auto isDollarsLine = [](const IndexedLine& line) {
        return !line.fenced && line.has(dollarMark) && trimmedSpaces(line.text) == "$$";
    };
    ChangedLines out(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const IndexedLine& line = lines[i];
        if (line.fenced || !line.has(dollarMark)) {
            out.keep(i);
            continue;
        }
        const std::string_view trimmed = trimmedSpaces(line.text);
        if (trimmed.size() > 4 && trimmed.starts_with("$$") && trimmed.ends_with("$$") &&
            Text::graphemeCount(trimmed) > 4) {
            out.add({});
            out.add("```math");
            out.add(trimmedSpaces(trimmed.substr(2, trimmed.size() - 4)));
            out.add("```");
            out.add({});
            out.passOver(i + 1);
            continue;
        }
        if (trimmed == "$$") {
            std::size_t close = i + 1;
            const std::size_t last = std::min(lines.size(), i + window + 1);
            while (close < last && !isDollarsLine(lines[close])) ++close;
            if (close < last) {
                out.add({});
                out.add("```math");
                out.keep(i + 1, close);
                out.add("```");
                out.add({});
                out.passOver(close + 1);
                i = close;
                continue;
            }
        }
        out.keep(i);
    }
    return std::move(out).result();
}

std::size_t listMarkerWidth(std::string_view rest) {
    std::size_t marker = 0;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+')) {
        marker = 1;
    } else {
        while (marker < rest.size() && marker < 9 && rest[marker] >= '0' && rest[marker] <= '9') ++marker;
        if (marker == 0 || marker >= rest.size() || (rest[marker] != '.' && rest[marker] != ')')) return 0;
        ++marker;
    }
    std::size_t spaces = 0;
    while (marker + spaces < rest.size() && rest[marker + spaces] == ' ' && spaces < 4) ++spaces;
    return spaces == 0 ? 0 : marker + spaces;
}

std::string superscript(std::uint64_t number) {
    static constexpr std::string_view digits[] = {"\u2070", "\u00B9", "\u00B2", "\u00B3", "\u2074",
                                                  "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    const std::string decimal = std::to_string(number);
    std::string out;
    for (const char d : decimal) out += digits[d - '0'];
    return out;
}

static bool mayHoldFootnote(const IndexedLine& line) {
    return !line.fenced && line.has(openBracketMark) && line.text.find("[^") != std::string_view::npos;
}

std::optional<std::vector<std::string_view>> footnotes(const std::vector<IndexedLine>& lines,
                                                       std::deque<std::string>& made) {
    static const ICUPattern definition(R"(^ {0,3}\[\^([^\]\s]++)\]:[ \t]*+(.*)$)");
    static const ICUPattern reference(R"(\[\^([^\]\s]++)\])");

    std::map<std::string, std::string> texts;
    std::vector<IndexedLine> kept;
    std::size_t i = 0;
    while (i < lines.size()) {
        std::optional<ICUPattern::Match> match;
        if (mayHoldFootnote(lines[i])) match = boundedFirstMatch(definition, shortenedSpaceRuns(lines[i].text));
        if (!match) {
            kept.push_back(lines[i]);
            ++i;
            continue;
        }
        std::string text = match->group(2).value_or("");
        std::size_t next = i + 1;
        while (next < lines.size() && !lines[next].fenced &&
               (lines[next].text.starts_with("    ") || lines[next].text.starts_with("\t"))) {
            text += ' ';
            text += trimmedSpaces(lines[next].text);
            ++next;
        }
        texts.emplace(*match->group(1), std::string(trimmedSpaces(text)));  // a later definition is ignored
        i = next;
    }
    if (texts.empty()) return std::nullopt;

    std::map<std::string, std::size_t> numbers;
    std::vector<std::string> order;
    std::vector<std::string_view> out;
    out.reserve(kept.size() + 16);
    for (const IndexedLine& keptLine : kept) {
        if (!mayHoldFootnote(keptLine)) {
            out.push_back(keptLine.text);
            continue;
        }
        std::string rewritten;
        std::size_t pieceStart = 0;
        bool insideCode = false;
        const std::string_view line = keptLine.text;
        while (pieceStart <= line.size()) {
            const std::size_t tick = line.find('`', pieceStart);
            const std::size_t pieceEnd = tick == std::string::npos ? line.size() : tick;
            const std::string_view piece = line.substr(pieceStart, pieceEnd - pieceStart);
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
        out.push_back(made.emplace_back(std::move(rewritten)));
    }
    if (!order.empty()) {
        out.emplace_back();
        out.emplace_back("## Notes");
        out.emplace_back();
        for (std::size_t n = 0; n < order.size(); ++n)
            out.push_back(made.emplace_back(std::to_string(n + 1) + ". " + texts[order[n]]));
    }
    return out;
}

// SVG drawings, "$$" formulas and footnotes rewritten, or nothing when the text stays as it is.
// A pass whose mark no line holds would give back its lines as they are, so it is skipped (no
// pass adds another's mark). With any mark present the lines are joined again, so every line
// break comes out as "\n".
std::optional<std::string> extrasRewritten(const LineIndex& index) {
    bool svg = false, math = false, notes = false;
    if (index.has(angleMark | dollarMark | openBracketMark)) {
        for (const IndexedLine& line : index.lines()) {
            svg = svg || (line.has(angleMark) && containsIgnoringCase(line.text, "<svg"));
            math = math || (line.has(dollarMark) && line.text.find("$$") != std::string_view::npos);
            notes = notes || (line.has(openBracketMark) && line.text.find("[^") != std::string_view::npos);
        }
    }
    if (!svg && !math && !notes) return std::nullopt;
    std::deque<std::string> made;
    std::optional<std::vector<std::string_view>> out;  // the lines after the last pass that changed any
    std::vector<IndexedLine> marked;                    // those lines marked again, for the next pass
    const std::vector<IndexedLine>* current = &index.lines();
    bool stale = false;
    const auto runPass = [&](auto&& pass) {
        if (stale) {
            marked = indexedLines(*out);
            current = &marked;
            stale = false;
        }
        if (auto changed = pass(*current)) {
            out = std::move(changed);
            stale = true;
        }
    };
    if (svg) runPass(wrappingSVG);
    if (math) runPass(mathFences);
    if (notes) runPass([&made](const std::vector<IndexedLine>& lines) { return footnotes(lines, made); });
    if (out) return joinedLines(*out);
    if (index.lineFeedsOnly()) return std::nullopt;
    std::vector<std::string_view> views;
    views.reserve(index.lines().size());
    for (const IndexedLine& line : index.lines()) views.push_back(line.text);
    return joinedLines(views);
}

std::optional<std::string> preparedChanges(std::string_view text) { return extrasRewritten(LineIndex(text)); }

std::string prepare(std::string_view text) { return preparedChanges(text).value_or(std::string(text)); }

std::size_t backtickRun(std::string_view line, std::size_t at) {
    std::size_t n = 0;
    while (at + n < line.size() && line[at + n] == '`') ++n;
    return n;
}

BacktickRuns::BacktickRuns(std::string_view line) {
    for (std::size_t i = line.find('`'); i != std::string_view::npos;) {
        const std::size_t length = backtickRun(line, i);
        startsByLength_[length].push_back(i);
        i = line.find('`', i + length);
    }
}

std::size_t BacktickRuns::spanEnd(std::size_t at, std::size_t length) const {
    const auto found = startsByLength_.find(length);
    if (found == startsByLength_.end()) return std::string_view::npos;
    const std::vector<std::size_t>& starts = found->second;
    const auto closing = std::lower_bound(starts.begin(), starts.end(), at + length);
    return closing == starts.end() ? std::string_view::npos : *closing + length;
}

std::vector<bool> indentedCode(const std::vector<std::string_view>& lines, const std::vector<bool>& fenced) {
    std::vector<bool> code(lines.size(), false);
    std::size_t content = 0;  // the column where the current list item's text starts; 0 outside lists
    bool afterBlank = true, inCode = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (fenced[i]) {
            afterBlank = inCode = false;
            continue;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            afterBlank = true;
            continue;
        }
        const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
        if (indent >= content + 4 && (afterBlank || inCode)) {
            code[i] = inCode = true;
            afterBlank = false;
            continue;
        }
        inCode = false;
        if (afterBlank && indent < content) content = 0;
        if (const std::size_t width = listMarkerWidth(line.substr(indent))) content = indent + width;
        afterBlank = false;
    }
    return code;
}

}  // namespace MarkdownExtras

}  // namespace nivlet
