// The folder tools of a session: search_files, read_file and list_files over the project's
// linked folders. Lines they show enter the ledger like library passages.

#include "toolservers/AgentText.h"
#include "platform/Characters.h"
#include "toolservers/LibraryToolArguments.h"
#include "toolservers/LibraryToolSession.h"
#include "citations/FolderShelf.h"

namespace nivlet {

namespace {

FolderShelf& shelfOf(FolderShelf* shelf) {
    if (!shelf) throw LibraryToolSession::Failure("No folder is linked to this project.");
    return *shelf;
}

}  // namespace

std::vector<LibraryToolSession::Tool> LibraryToolSession::folderTools() const {
    if (!folders_) return {};
    std::vector<std::string> names;
    for (const FolderSource& folder : folderSources_) names.push_back(AgentLibrary::shown(folder.name()));
    const std::string listed = AgentLibrary::joined(names, ", ");
    return {
        {"search_files",
         "Searches the files of the folders linked to this project (" + listed +
             "): code, notes and docs on the reader's computer. Returns lines with ids to cite. Read-only.",
         ToolArguments::schema({"query"},
                               {{"query", {{"type", "string"}, {"description", "Words or names to look for."}}}})},
        {"read_file",
         "Lines of one file in the linked folders, by the name search_files or list_files gave. At most " +
             std::to_string(FolderShelf::readLines) + " lines a call.",
         ToolArguments::schema({"path"}, {{"path", {{"type", "string"}}},
                                          {"from", {{"type", "integer"}, {"description", "First line, from 1."}}},
                                          {"to", {{"type", "integer"}}}})},
        {"list_files", "The names of the files in the linked folders.",
         ToolArguments::schema({}, {{"query", {{"type", "string"}, {"description", "Words in the name."}}}})},
    };
}

std::string LibraryToolSession::searchFiles(const json& arguments) {
    FolderShelf& shelf = shelfOf(folders_.get());
    const std::string query = trimmedText(ToolArguments::string(arguments, "query").value_or(""));
    if (query.empty()) throw Failure("Give words to search for.");
    std::vector<PassageHit> hits;
    for (const FolderShelf::Passage& passage : shelf.search(query, shownHits))
        hits.push_back(hit(passage.lines, passage.name, passage.text));
    return entries(hits, "Nothing in the linked folders for \"" + query + "\".");
}

std::string LibraryToolSession::readFile(const json& arguments) {
    FolderShelf& shelf = shelfOf(folders_.get());
    const std::string path = ToolArguments::string(arguments, "path").value_or("");
    FolderShelf::Passage passage;
    try {
        passage = shelf.read(path, ToolArguments::integer(arguments, "from"), ToolArguments::integer(arguments, "to"));
    } catch (const FolderShelf::Failure& refusal) {
        throw Failure(refusal.what());
    }
    return entries({hit(passage.lines, passage.name, passage.text)}, "");
}

std::string LibraryToolSession::listFiles(const json& arguments) {
    FolderShelf& shelf = shelfOf(folders_.get());
    const FolderShelf::Listed listed = shelf.list(ToolArguments::string(arguments, "query"), listedFiles);
    if (listed.names.empty()) return "No files.";
    std::vector<std::string> names;
    for (const std::string& name : listed.names) names.push_back(AgentLibrary::shown(name));
    std::string text = AgentLibrary::joined(names, "\n");
    if (listed.more >= 1) text += "\n" + std::to_string(listed.more) + " more: narrow with query.";
    return text;
}

PassageHit LibraryToolSession::hit(const FolderLines& lines, const std::string& name, const std::string& text) {
    PassageHit out;
    out.id = fileID(lines);
    if (const auto* document = std::get_if<Scope::Document>(&scope_.value)) out.documentID = document->id;
    out.title = name + ", lines " + std::to_string(lines.from) + " to " + std::to_string(lines.to);
    out.text = text;
    out.createdAt = now_();
    out.source = Source(Source::Kind::file);
    out.file = lines;
    return out;
}

std::int64_t LibraryToolSession::fileID(const FolderLines& lines) {
    std::lock_guard guard(lock_);
    const auto key = std::make_tuple(lines.folder, lines.path, lines.from, lines.to);
    const auto found = fileIDs_.find(key);
    if (found != fileIDs_.end()) return found->second;
    const std::int64_t id = nextFileID_--;
    fileIDs_.emplace(key, id);
    return id;
}

}  // namespace nivlet
