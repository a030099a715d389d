#include "model/FigureLibraries.h"

namespace nivlet {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsFolded(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i]) return false;
    return true;
}

bool containsFolded(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (startsFolded(text, at, word)) return true;
    return false;
}

const FigureLibraries::Library* libraryNamedIn(std::string_view tag) {
    for (const FigureLibraries::Library& library : FigureLibraries::allowed)
        for (const char quote : {'"', '\''}) {
            const std::string quoted = quote + std::string(library.url) + quote;
            if (tag.find(quoted) != std::string_view::npos) return &library;
        }
    return nullptr;
}

}  // namespace

std::string FigureLibraries::withIntegrity(std::string_view html) {
    constexpr std::string_view start = "<script";
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (!startsFolded(html, at, start) || at + start.size() >= html.size() ||
            std::string_view(" \t\n\f\r/>").find(html[at + start.size()]) == std::string_view::npos)
            continue;
        const std::size_t end = html.find('>', at);
        if (end == std::string_view::npos) break;
        const std::string_view tag = html.substr(at, end - at);
        const Library* library = libraryNamedIn(tag);
        if (!library || containsFolded(tag, "integrity")) continue;
        const std::size_t after = at + start.size();
        out.append(html.substr(copied, after - copied));
        out += " integrity=\"" + std::string(library->integrity) + "\" crossorigin=\"anonymous\"";
        copied = after;
        at = end;
    }
    out.append(html.substr(copied));
    return out;
}

}  // namespace nivlet
