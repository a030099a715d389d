#include "model/FigureCheck.h"

#include <algorithm>
#include <vector>

#include "model/FigurePage.h"
#include "platform/ICUPattern.h"
#include "platform/Text.h"

namespace nivlet::FigureCheck {

namespace {

// Bound on each pattern search (matcher steps, roughly milliseconds). The patterns are linear
// (white space is matched possessively, so a long run of it keeps no backtracking state), so only
// a fault could reach it; an unfinished search, for any reason, counts as a hit and refuses the
// figure.
constexpr std::int32_t searchLimit = 5000;

// The host of the XML namespace URIs that SVG markup declares; naming it loads nothing.
constexpr std::string_view namespaceHost = "www.w3.org";

bool found(const ICUPattern& pattern, std::string_view text) {
    try {
        return pattern.search(text, searchLimit);
    } catch (const ICUPattern::Unfinished&) {
        return true;
    }
}

bool oneLine(std::string_view text, std::size_t limit) {
    if (text.empty() || text.find('\n') != std::string_view::npos) return false;
    return text.size() <= limit || Text::graphemeCount(text) <= limit;
}

std::size_t codePoints(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool tooLong(std::string_view source) {
    if (source.size() <= maxSource || codePoints(source) <= maxSource) return false;
    return Text::graphemeCount(source) > maxSource;
}

// Hosts named by the source that a figure page may not load from, each once, in order.
std::vector<std::string> loadedHosts(std::string_view source) {
    static const ICUPattern reference(R"((?i)(https?:)//([a-z0-9.\-]++)|["'(]\s*+//([a-z0-9.\-]++))");
    std::vector<ICUPattern::Match> matches;
    try {
        matches = reference.all(source, searchLimit);
    } catch (const ICUPattern::Unfinished&) {
        return {"(unfinished search)"};
    }
    std::vector<std::string> hosts;
    for (const auto& match : matches) {
        std::string scheme = "https:";
        std::string host;
        if (match.group(1)) {
            scheme = Text::lowercased(*match.group(1));
            host = Text::lowercased(*match.group(2));
            if (host == namespaceHost) continue;
        } else {
            host = Text::lowercased(*match.group(3));
        }
        const bool allowed = scheme == "https:" &&
                             std::find(FigurePage::hosts.begin(), FigurePage::hosts.end(), host) != FigurePage::hosts.end();
        if (!allowed && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
    return hosts;
}

bool isASCIIWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (static_cast<unsigned char>(c) & 0x80);
}

bool matchesAt(std::string_view text, std::size_t at, std::string_view lowerWord) {
    if (at + lowerWord.size() > text.size()) return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// Where "</name" followed by optional white space and ">" next starts at or after `from`;
// npos when nowhere.
std::size_t closingTag(std::string_view text, std::size_t from, std::string_view name, std::size_t* end) {
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 1)) {
        if (!matchesAt(text, at + 2, name)) continue;
        std::size_t k = at + 2 + name.size();
        while (k < text.size() && (text[k] == ' ' || (text[k] >= '\t' && text[k] <= '\r'))) ++k;
        if (k < text.size() && text[k] == '>') {
            *end = k + 1;
            return at;
        }
    }
    return std::string_view::npos;
}

// Replaces script and style elements with their content, and comments, by one space each: what
// "(?is)<(script|style)\b.*?</\1\s*>|<!--.*?-->" does, in one pass. A search for an end that
// failed once fails for every later start too, so it is remembered and the scan stays linear.
std::string withoutScriptsAndComments(std::string_view html) {
    std::string out;
    out.reserve(html.size());
    bool noScriptEnd = false, noStyleEnd = false, noCommentEnd = false;
    std::size_t at = 0;
    while (at < html.size()) {
        const std::size_t open = html.find('<', at);
        if (open == std::string_view::npos) break;
        out.append(html.substr(at, open - at));
        std::size_t end = std::string_view::npos;
        for (const std::string_view name : {std::string_view("script"), std::string_view("style")}) {
            bool& none = name == "script" ? noScriptEnd : noStyleEnd;
            const std::size_t after = open + 1 + name.size();
            if (none || !matchesAt(html, open + 1, name) || (after < html.size() && isASCIIWordChar(html[after])))
                continue;
            std::size_t closeEnd = 0;
            if (closingTag(html, after, name, &closeEnd) == std::string_view::npos) {
                none = true;
            } else {
                end = closeEnd;
            }
            break;
        }
        if (end == std::string_view::npos && !noCommentEnd && html.substr(open, 4) == "<!--") {
            const std::size_t close = html.find("-->", open + 4);
            if (close == std::string_view::npos) {
                noCommentEnd = true;
            } else {
                end = close + 3;
            }
        }
        if (end == std::string_view::npos) {
            out += '<';
            at = open + 1;
        } else {
            out += ' ';
            at = end;
        }
    }
    if (at < html.size()) out.append(html.substr(at));
    return out;
}

bool drawsIn(std::string_view bounded) {
    static const ICUPattern drawing(R"((?i)<\s*+(svg|canvas|script)[\s>])");
    return found(drawing, bounded);
}

}  // namespace

bool draws(std::string_view source) { return drawsIn(shortenedSpaceRuns(source)); }

std::string visibleText(std::string_view html) {
    const std::string cleaned = withoutScriptsAndComments(html);
    const std::string_view text = cleaned;
    // Every ">" followed by one or more characters other than "<" and then a "<".
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t close = text.find('>', at);
        if (close == std::string_view::npos || close + 1 >= text.size()) break;
        if (text[close + 1] == '<') {
            at = close + 1;
            continue;
        }
        const std::size_t next = text.find('<', close + 1);
        if (next == std::string_view::npos) break;
        const std::string_view piece = Text::trimmed(text.substr(close + 1, next - close - 1), Text::isWhitespaceOrNewline);
        if (!piece.empty()) {
            if (!out.empty()) out += ' ';
            out += piece;
        }
        at = next + 1;
    }
    return out;
}

std::optional<std::string> problem(std::string_view source) {
    static const ICUPattern wholePage(R"((?i)<\s*+(!doctype|html|head|body)[\s>])");
    static const ICUPattern outside(
        R"((?i)<\s*+(iframe|frame|object|embed|meta|base|form|portal|a)[\s>/]|\b(?:wss?|ftp|file)://|javascript:|)"
        R"(\b(fetch|XMLHttpRequest|WebSocket|EventSource|sendBeacon|(?:webkit)?RTCPeerConnection)\s*+\(|)"
        R"(\bwindow\.open\s*+\(|)"
        R"(\blocation\s*+(?:=|\.\s*+(?:href|assign|replace|reload))|\bdocument\.(?:domain|cookie)|)"
        R"(\b(?:localStorage|sessionStorage|indexedDB)\b)");
    if (tooLong(source)) return "too long";
    // The patterns see long runs of white space shortened: they find the same things.
    const std::string bounded = shortenedSpaceRuns(source);
    if (found(wholePage, bounded)) return "a whole page";
    if (found(outside, bounded)) return "reaches outside the figure";
    if (const auto hosts = loadedHosts(bounded); !hosts.empty()) return "loads from " + hosts.front();
    if (!drawsIn(bounded) && Text::trimmed(visibleText(source), Text::isWhitespaceOrNewline).empty()) return "shows nothing";
    return std::nullopt;
}

std::optional<std::string> problem(const DrawnFigure& figure) {
    if (figure.sentences.empty()) return "draws no sentence it was given";
    if (!oneLine(figure.title, maxTitle)) return "title not one line";
    if (!figure.note.empty() && !oneLine(figure.note, maxNote)) return "note not one line";
    if (!oneLine(figure.caption, maxCaption)) return "caption not one line";
    return problem(std::string_view(figure.source));
}

}  // namespace nivlet::FigureCheck
