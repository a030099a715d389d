// The recognisers that layout analysis and block building share: edge lines, page numbers,
// running heads, chapter labels, outline titles, list and footnote markers, ligatures, and the
// small run transformations of text blocks.

#include <algorithm>
#include <array>
#include <cmath>

#include <unicode/uregex.h>

#include "import/PDFLayout.h"
#include "import/PDFText.h"
#include "platform/ICUPattern.h"

namespace nivlet {

namespace {

using PDFText::chars;
using PDFText::isNumeric;

constexpr std::uint32_t caseless = UREGEX_CASE_INSENSITIVE;

// Every character a letter, a numeric character or one of the reference signs.
bool isMarkerText(std::string_view text) {
    bool ok = true;
    PDFText::eachScalar(text, [&](UChar32 c) {
        if (!PDFText::isLetter(c) && !isNumeric(c) && c != '*' && c != 0x2020 && c != 0x2021 && c != 0xA7) ok = false;
    });
    return ok;
}

bool allNumeric(std::string_view text) {
    bool ok = !text.empty();
    PDFText::eachScalar(text, [&](UChar32 c) { ok = ok && isNumeric(c); });
    return ok;
}

// A well-formed Roman numeral below 400 in one letter case. Words such as "Mix", "Civil",
// "CD" or "Lid" at a page's edge are not folios.
bool isRomanFolio(std::string_view text) {
    static const ICUPattern lower("^c{0,3}(xc|xl|l?x{0,3})(ix|iv|v?i{0,3})$");
    static const ICUPattern upper("^C{0,3}(XC|XL|L?X{0,3})(IX|IV|V?I{0,3})$");
    if (text.empty() || text.size() > 7) return false;
    return lower.search(text) || upper.search(text);
}

std::string_view leadingSpacesDropped(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string_view() : text.substr(i);
}

}  // namespace

std::set<std::size_t> PDFLayout::edgeLines(const PDFPageContent& page) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < page.items.size(); ++i)
        if (page.items[i].line()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return page.items[a].frame().minY() < page.items[b].frame().minY();
    });
    const double h = page.size.height, band = 0.125 * h;
    std::set<std::size_t> edges;
    for (std::size_t k = 0; k < std::min<std::size_t>(2, order.size()); ++k)
        if (page.items[order[k]].frame().maxY() <= band) edges.insert(order[k]);
    for (std::size_t k = order.size() > 2 ? order.size() - 2 : 0; k < order.size(); ++k)
        if (page.items[order[k]].frame().minY() >= h - band) edges.insert(order[k]);
    return edges;
}

std::vector<double> PDFLayout::textEdges(const std::vector<double>& values, bool right) {
    if (values.empty()) return {};
    std::map<long long, int> counts;
    for (double v : values)
        if (std::isfinite(v)) ++counts[std::llround(v)];
    std::vector<double> edges;
    for (const auto& [edge, count] : counts)
        if (count >= 3) edges.push_back(double(edge));
    if (edges.empty()) edges.push_back(right ? *std::max_element(values.begin(), values.end())
                                             : *std::min_element(values.begin(), values.end()));
    return edges;
}

bool PDFLayout::isPageNumber(std::string_view text) {
    static const ICUPattern number("^(page\\s*)?\\d+(\\s*(of|/)\\s*\\d+)?$", caseless);
    static const ICUPattern folio("^(\\d+|[ivxlc]+)\\s*\\|\\s*\\S|\\S\\s*\\|\\s*(\\d+|[ivxlc]+)$", caseless);
    std::string_view t = PDFText::trimmed(text);
    return number.search(t) || isRomanFolio(t) || folio.search(t);
}

std::string PDFLayout::runningKey(std::string_view text) {
    static const ICUPattern digits("\\d+");
    std::string lowered = Text::lowercased(digits.replacingAll(text, "#"));
    std::string key;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!key.empty()) key += ' ';
        key += word;
        word.clear();
    };
    std::size_t start = 0;
    PDFText::eachScalar(lowered, [&](UChar32 c) {
        std::size_t width = std::size_t(U8_LENGTH(c));
        if (Text::isWhiteSpace(c)) {
            flush();
        } else {
            word.append(lowered, start, width);
        }
        start += width;
    });
    flush();
    return key;
}

bool PDFLayout::isChapterLabel(std::string_view text) {
    static const ICUPattern label("^(chapter|part|appendix|book|section|lesson|unit)\\s+([\\dIVXLC]+|[A-Za-z]+)\\.?$",
                                  caseless);
    if (chars(text) > 24) return false;
    std::string_view rest = leadingSpacesDropped(text);
    if (rest.empty()) return false;
    if (std::string_view("cpabslu").find(char(std::tolower(static_cast<unsigned char>(rest.front())))) ==
        std::string_view::npos)
        return false;
    return label.search(PDFText::trimmed(text));
}

std::string PDFLayout::headingKey(std::string_view text) {
    static const ICUPattern label("^(chapter|part|appendix|section)\\s+([\\divxlc]+|[a-z])[.:]?\\s*");
    static const ICUPattern number("^[\\d.]+\\s+");
    std::string lowered = Text::lowercased(text);
    std::string_view rest = lowered;
    if (!rest.empty() && std::string_view("cpas").find(rest.front()) != std::string_view::npos) {
        if (auto match = label.first(rest)) rest.remove_prefix(match->end);
    }
    if (isNumeric(Text::firstScalar(rest))) {
        if (auto match = number.first(rest)) rest.remove_prefix(match->end);
    }
    std::string key;
    PDFText::eachScalar(rest, [&](UChar32 c) {
        if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
            char buffer[4];
            int32_t n = 0;
            U8_APPEND_UNSAFE(buffer, n, c);
            key.append(buffer, std::size_t(n));
        }
    });
    return key;
}

std::optional<PDFOutlineEntry> PDFLayout::outlineEntry(std::string_view text, const std::vector<PDFOutlineEntry>& entries) {
    if (entries.empty()) return std::nullopt;
    const std::string key = headingKey(text);
    const std::size_t keyLength = chars(key);
    if (keyLength < 2) return std::nullopt;
    for (const PDFOutlineEntry& entry : entries) {
        const std::string other = headingKey(entry.title);
        const std::size_t otherLength = chars(other);
        if (otherLength < 2) continue;
        if (other == key) return entry;
        const bool keyLonger = keyLength >= otherLength;
        const std::string& longer = keyLonger ? key : other;
        const std::string& shorter = keyLonger ? other : key;
        const std::size_t shortLength = keyLonger ? otherLength : keyLength;
        const std::size_t longLength = keyLonger ? keyLength : otherLength;
        if (std::string_view(longer).ends_with(shorter) && shortLength * 10 >= longLength * 7) return entry;
    }
    return std::nullopt;
}

std::pair<double, double> PDFLayout::columnEdges(const PDFLine& line, const std::vector<double>& lefts,
                                                 const std::vector<double>& rights) {
    const double minX = line.frame.minX(), maxX = line.frame.maxX();
    double left = minX;
    bool foundLeft = false;
    for (double l : lefts)
        if (l <= minX + 1.5 && (!foundLeft || l > left)) {
            left = l;
            foundLeft = true;
        }
    double right = 0;
    bool foundRight = false;
    for (double r : rights)
        if (r >= maxX - 1.5 && (!foundRight || r < right)) {
            right = r;
            foundRight = true;
        }
    if (!foundRight) right = rights.empty() ? maxX : std::max(maxX, *std::max_element(rights.begin(), rights.end()));
    return {left, right};
}

std::string PDFLayout::repairLigatures(std::string_view text) {
    // U+FB00…U+FB06 are encoded as EF AC 80 … EF AC 86.
    if (text.find("\xEF\xAC") == std::string_view::npos) return std::string(text);
    static constexpr std::array<std::string_view, 7> spelled{"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t start = 0;
    PDFText::eachScalar(text, [&](UChar32 c) {
        std::size_t width = std::size_t(U8_LENGTH(c));
        if (c >= 0xFB00 && c <= 0xFB06)
            out += spelled[std::size_t(c - 0xFB00)];
        else
            out.append(text, start, width);
        start += width;
    });
    return out;
}

std::vector<Run> PDFLayout::runs(const PDFLine& line, const std::unordered_set<std::string>& markers, bool& found) {
    static const ICUPattern signs("^([ivxlc]+|\\*+|[\u2020\u2021\u00A7]+)$");
    std::vector<Run> out;
    std::string emitted;
    for (std::size_t r = 0; r < line.runs.size(); ++r) {
        const PDFRun& run = line.runs[r];
        const std::string_view trimmedText = PDFText::trimmed(run.text);
        const std::size_t length = chars(trimmedText);
        // A small letter with letters against it on both sides is part of its word (the raised A
        // of the LaTeX logo), never a note's marker.
        const bool withinWord = trimmedText.size() == run.text.size() && !emitted.empty() &&
                                PDFText::isLetter(PDFText::lastScalar(emitted)) && r + 1 < line.runs.size() &&
                                PDFText::isLetter(Text::firstScalar(line.runs[r + 1].text));
        const bool small = run.size > 0 && run.size < 0.8 * line.size && length >= 1 && length <= 4 &&
                           !withinWord && isMarkerText(trimmedText);
        std::string text;
        if (!small) {
            text = repairLigatures(run.text);
        } else if (!emitted.empty() && isNumeric(PDFText::lastScalar(emitted)) && allNumeric(trimmedText)) {
            // The caret goes before the digits; white space on either side stays.
            const std::size_t at = std::size_t(trimmedText.data() - run.text.data());
            text = run.text.substr(0, at) + "^" + run.text.substr(at);
        } else {
            // Small letters against the letter before them are a sub- or superscript of the text
            // ("d" and "i" of d-sub-i), whatever numeral they spell; a note's marker is a number or
            // a sign, or stands where the text has a mark of its own.
            const bool attached = !emitted.empty() && PDFText::isLetter(PDFText::lastScalar(emitted)) &&
                                  PDFText::isLetter(Text::firstScalar(run.text));
            bool marker = markers.contains(Text::lowercased(trimmedText)) || (!attached && signs.search(trimmedText));
            if (!marker && !emitted.empty()) {
                UChar32 last = PDFText::lastScalar(emitted);
                marker = (U_GET_GC_MASK(last) & U_GC_P_MASK) != 0 || last == 0x201D || last == 0x2019;
            }
            if (marker) {
                found = true;
                // The text layer gives the space after a word to the word's run, so the space after
                // a marker is in the marker's run: it stays, or the words on both sides run together.
                const bool spaced = trimmedText.size() < run.text.size();
                if (!spaced || emitted.empty() || PDFText::isHorizontalSpace(PDFText::lastScalar(emitted))) continue;
                text = " ";
            } else {
                text = repairLigatures(run.text);
            }
        }
        emitted += text;
        out.emplace_back(std::move(text), run.marks);
    }
    return out;
}

std::optional<PDFLayout::ListMarker> PDFLayout::listMarker(std::string_view text) {
    static const ICUPattern numbered("^(\\d{1,2})[.)]\\s+(?=\\S)");
    std::string_view rest = leadingSpacesDropped(text);
    if (rest.empty()) return std::nullopt;
    const std::string_view c = PDFText::firstChar(rest);
    if (PDFText::isBullet(c)) {
        const std::string_view after = rest.substr(c.size());
        bool letter = false;
        PDFText::eachScalar(after, [&](UChar32 s) { letter = letter || PDFText::isLetter(s); });
        if (!letter) return std::nullopt;
        const bool spaced = after.starts_with(" ") || after.starts_with("\u00A0");
        const bool dashOrStar = c == "-" || c == "\u2013" || c == "\u2014" || c == "*";
        if (!spaced && dashOrStar) return std::nullopt;
        return ListMarker{std::string(c), std::nullopt};
    }
    if (!isNumeric(Text::firstScalar(rest))) return std::nullopt;
    auto match = numbered.first(rest);
    if (!match) return std::nullopt;
    ListMarker marker{match->text(), std::nullopt};
    const std::string digits = match->group(1).value_or("");
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; }))
        marker.ordinal = std::stoll(digits);
    return marker;
}

std::vector<Run> PDFLayout::stripListMarker(std::vector<Run> runs) {
    std::string joined;
    for (const Run& run : runs) joined += run.text;
    auto marker = listMarker(joined);
    if (!marker) return runs;
    const std::size_t spaces = joined.find_first_not_of(' ');
    std::size_t drop = spaces + chars(marker->text);
    std::vector<Run> out;
    for (Run& run : runs) {
        if (drop > 0) {
            const std::size_t length = chars(run.text);
            if (drop >= length) {
                drop -= length;
                continue;
            }
            run.text = std::string(PDFText::dropChars(run.text, drop));
            drop = 0;
        }
        out.push_back(std::move(run));
    }
    if (!out.empty()) {
        std::string& first = out.front().text;
        std::size_t i = 0;
        while (i < first.size()) {
            if (first[i] == ' ') {
                ++i;
            } else if (first.compare(i, 2, "\u00A0") == 0) {
                i += 2;
            } else {
                break;
            }
        }
        first.erase(0, i);
    }
    return out;
}

std::vector<Run> PDFLayout::trimRuns(std::vector<Run> runs) {
    auto isSpace = [](UChar32 c) { return Text::isWhiteSpace(c); };
    while (!runs.empty() && !runs.front().text.empty() && isSpace(Text::firstScalar(runs.front().text))) {
        std::string_view t = runs.front().text;
        std::size_t i = 0;
        while (i < t.size()) {
            UChar32 c = Text::firstScalar(t.substr(i));
            if (!isSpace(c)) break;
            i += std::size_t(U8_LENGTH(c));
        }
        runs.front().text.erase(0, i);
        if (!runs.front().text.empty()) break;
        runs.erase(runs.begin());
    }
    while (!runs.empty() && !runs.back().text.empty() && isSpace(PDFText::lastScalar(runs.back().text))) {
        std::string& t = runs.back().text;
        while (!t.empty()) {
            UChar32 c = PDFText::lastScalar(t);
            if (!isSpace(c)) break;
            t.erase(t.size() - std::size_t(U8_LENGTH(c)));
        }
        if (!t.empty()) break;
        runs.pop_back();
    }
    return runs;
}

std::vector<Run> PDFLayout::dropCommonMarks(std::vector<Run> runs) {
    int total = 0;
    for (const Run& run : runs) total += PDFText::letters(run.text);
    if (total == 0) return runs;
    for (Marks mark : {Marks::emphasis, Marks::strong, Marks::code}) {
        int marked = 0;
        for (const Run& run : runs)
            if (run.marks.contains(mark)) marked += PDFText::letters(run.text);
        if (marked * 10 >= total * 9)
            for (Run& run : runs) run.marks.remove(mark);
    }
    return runs;
}

std::optional<std::pair<std::string, int>> PDFLayout::mostFrequent(const std::unordered_map<std::string, int>& tally) {
    std::optional<std::pair<std::string, int>> best;
    for (const auto& [key, count] : tally)
        if (!best || count > best->second) best = {key, count};
    return best;
}

std::optional<std::string> PDFLayout::footnoteMarker(const PDFLine& line) {
    static const ICUPattern marker(
        "^(\\d{1,3}[.)]?|([ivxlc]{1,6}|[a-z])[.)]|\\*{1,3}|[\u2020\u2021\u00A7\u00B6]{1,2})\\s+");
    if (!line.runs.empty() && line.runs.front().size < 0.85 * line.size) {
        std::string_view first = PDFText::trimmed(line.runs.front().text);
        if (!first.empty() && chars(first) <= 4) return std::string(first);
    }
    const std::string text = line.text();
    auto match = marker.first(PDFText::trimmed(text));
    if (!match) return std::nullopt;
    std::string_view m = match->text();
    while (!m.empty() && (m.front() == ' ' || m.front() == '.' || m.front() == ')')) m.remove_prefix(1);
    while (!m.empty() && (m.back() == ' ' || m.back() == '.' || m.back() == ')')) m.remove_suffix(1);
    return std::string(m);
}

}  // namespace nivlet
