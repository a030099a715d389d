#include "writers/SessionTrail.h"

#include <set>

namespace nivlet {

namespace {

template <class... Cases>
struct Visit : Cases... {
    using Cases::operator()...;
};

std::vector<std::string> splitOn(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(separator, at)) != std::string::npos; at = found + separator.size())
        parts.push_back(text.substr(at, found - at));
    parts.push_back(text.substr(at));
    return parts;
}

// The path's folder and file name when it is absolute, its last three pieces when it is not.
std::string shortened(const std::string& path) {
    std::vector<std::string> pieces;
    for (std::string& piece : splitOn(path, "/"))
        if (!piece.empty()) pieces.push_back(std::move(piece));
    const std::size_t keep = path.starts_with('/') ? 2 : 3;
    std::string out;
    for (std::size_t i = pieces.size() > keep ? pieces.size() - keep : 0; i < pieces.size(); ++i)
        out += (out.empty() ? "" : "/") + pieces[i];
    return out;
}

std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string curlyQuoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

// "Searching files" or "Searching files for “x”".
std::string labelled(const std::string& action, const std::optional<std::string>& what) {
    return what ? action + " for " + curlyQuoted(*what) : action;
}

}  // namespace

SessionTrail::Tool SessionTrail::Tool::named(const std::string& name, const std::optional<std::string>& detail) {
    const std::vector<std::string> parts = splitOn(name, "__");
    const std::string& tool = parts.back();
    const std::optional<std::string> given = detail && !detail->empty() ? detail : std::nullopt;

    if (tool == "read_file" || tool == "Read")
        return {ReadFile{given ? std::optional<std::string>(shortened(*given)) : std::nullopt}};
    if (tool == "read") return {ReadDocument{}};
    if (tool == "search_files" || tool == "Grep") return {SearchFiles{given}};
    if (tool == "search") return {SearchLibrary{given}};
    if (tool == "list_files" || tool == "Glob" || tool == "LS") return {ListFiles{}};
    if (tool == "list_documents") return {ListDocuments{}};
    if (tool == "Bash" || tool == "command") return {Command{}};
    if (tool == "WebSearch" || tool == "web_search") return {SearchWeb{given}};
    if (tool == "WebFetch") return {ReadWeb{}};
    // A namespaced tool of another server is named by its server.
    return {Other{parts.size() > 2 ? parts[1] : tool}};
}

std::string SessionTrail::Tool::live() const {
    return std::visit(
        Visit{[](const ReadFile& read) { return read.path ? "Reading " + lastPathComponent(*read.path) : "Reading a file"; },
              [](const SearchFiles& search) { return labelled("Searching files", search.pattern); },
              [](const SearchLibrary& search) { return labelled("Searching the library", search.query); },
              [](const SearchWeb& search) { return labelled("Searching the web", search.query); },
              [](const Other& other) { return "Using " + other.name; },
              [](const ReadDocument&) { return std::string("Reading a document"); },
              [](const ListFiles&) { return std::string("Looking through the folders"); },
              [](const ListDocuments&) { return std::string("Looking through the library"); },
              [](const Command&) { return std::string("Running a command"); },
              [](const ReadWeb&) { return std::string("Reading a web page"); }},
        value);
}

std::string SessionTrail::Tool::past() const {
    return std::visit(
        Visit{[](const ReadFile& read) { return read.path ? *read.path : "Read a file"; },
              [](const SearchFiles& search) { return labelled("Searched files", search.pattern); },
              [](const SearchLibrary& search) { return labelled("Searched the library", search.query); },
              [](const SearchWeb& search) { return labelled("Searched the web", search.query); },
              [](const Other& other) { return "Used " + other.name; },
              [](const ReadDocument&) { return std::string("Read a document"); },
              [](const ListFiles&) { return std::string("Looked through the folders"); },
              [](const ListDocuments&) { return std::string("Looked through the library"); },
              [](const Command&) { return std::string("Ran a command"); },
              [](const ReadWeb&) { return std::string("Read a web page"); }},
        value);
}

std::optional<double> SessionTrail::Step::duration() const {
    if (!end) return std::nullopt;
    return *end - at;
}

SessionTrail::SessionTrail(Date at) { steps.push_back({0, Kind{Kind::Starting{}}, at, std::nullopt}); }

void SessionTrail::begin(Kind::Case kind, Date at) {
    if (finished) return;
    Step& last = steps.back();
    if (!last.end) last.end = at;
    if (std::holds_alternative<Kind::Thinking>(last.kind.value) && *last.duration() < briefThought) steps.pop_back();
    steps.push_back({minted, Kind{std::move(kind)}, at, std::nullopt});
    ++minted;
}

void SessionTrail::started(std::optional<std::int64_t> servers, Date at) {
    if (steps.size() != 1 || !std::holds_alternative<Kind::Starting>(steps.front().kind.value)) return;
    steps.front().kind = Kind{Kind::Starting{servers}};
    begin(Kind::Thinking{}, at);
}

void SessionTrail::thinking(Date at) {
    if (isWriting()) return;
    const Kind::Case& last = steps.back().kind.value;
    if (std::holds_alternative<Kind::Starting>(last) || std::holds_alternative<Kind::Thinking>(last)) return;
    begin(Kind::Thinking{}, at);
}

void SessionTrail::tool(Tool tool, Date at) {
    if (isWriting()) return;
    begin(std::move(tool), at);
}

void SessionTrail::writing(Date at) {
    if (isWriting()) return;
    begin(Kind::Writing{}, at);
}

void SessionTrail::finish(Date at) {
    if (finished) return;
    if (!steps.back().end) steps.back().end = at;
    finished = at;
}

std::optional<SessionTrail::Step> SessionTrail::current() const {
    if (finished) return std::nullopt;
    return steps.back();
}

bool SessionTrail::isWriting() const {
    for (const Step& step : steps)
        if (std::holds_alternative<Kind::Writing>(step.kind.value)) return true;
    return false;
}

std::int64_t SessionTrail::tools() const {
    std::int64_t count = 0;
    for (const Step& step : steps) count += std::holds_alternative<Tool>(step.kind.value) ? 1 : 0;
    return count;
}

SessionTrail::Counts SessionTrail::counts() const {
    Counts counts;
    std::set<std::string> files;
    for (const Step& step : steps) {
        const auto* tool = std::get_if<Tool>(&step.kind.value);
        if (tool == nullptr) continue;
        if (const auto* read = std::get_if<Tool::ReadFile>(&tool->value))
            files.insert(read->path ? *read->path : std::to_string(step.id));
        else if (std::holds_alternative<Tool::ReadDocument>(tool->value))
            ++counts.documents;
        else if (std::holds_alternative<Tool::SearchFiles>(tool->value) ||
                 std::holds_alternative<Tool::SearchLibrary>(tool->value) ||
                 std::holds_alternative<Tool::SearchWeb>(tool->value))
            ++counts.searches;
    }
    counts.files = static_cast<std::int64_t>(files.size());
    return counts;
}

}  // namespace nivlet
