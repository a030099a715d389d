#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "library/Project.h"
#include "model/Document.h"
#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Record.h"
#include "platform/UUID.h"

// A Markdown page an agent publishes into the library: its text (sent inline, or read from a
// file in the agent's working folder), the page document made of it, and where it goes. The
// app makes the project and folders and saves the page.
namespace nivlet::PublishedPage {

// The folder a page goes into when the agent names neither a project nor a folder.
inline constexpr std::string_view unplaced = "Untitled";

// The largest file read from the working folder (2 MiB).
inline constexpr std::uint64_t maxFileBytes = 2'097'152;

struct Request {
    std::optional<std::string> title;
    std::optional<std::string> markdown;  // as sent: only blank text counts as absent
    std::optional<std::string> path;
    std::optional<std::string> project;
    std::vector<std::string> folder;  // a folder path, outermost first

    // From the tool's arguments object: "title", "path" and "project" trimmed (absent when not
    // a string or blank), "markdown" kept as sent unless blank, "folder" as a folder path.
    static Request fromArguments(const json& arguments);

    auto fields() const { return std::tie(title, markdown, path, project, folder); }
    bool operator==(const Request& other) const { return Record::same(*this, other); }
};

// Why a page was not published; `what()` is the sentence the agent reads.
class Refusal : public Error {
public:
    enum class Case { nothing, outsideFolder, notFound, tooLarge, notText, empty };

    explicit Refusal(Case errorCase);
    static std::string_view message(Case errorCase);

    Case errorCase() const noexcept { return case_; }
    bool operator==(const Refusal& other) const { return case_ == other.case_; }

private:
    Case case_;
};

// Where a page goes: an existing project, a project to make, or the app's landing place.
struct Target {
    struct Project {
        UUID id;
        auto fields() const { return std::tie(id); }
    };
    struct New {
        std::string name;
        auto fields() const { return std::tie(name); }
    };
    struct Landing {
        auto fields() const { return std::tuple<>(); }
    };
    using Value = std::variant<Project, New, Landing>;
    Value value;

    static Target project(UUID id) { return {Project{id}}; }
    static Target newProject(std::string name) { return {New{std::move(name)}}; }
    static Target landing() { return {Landing{}}; }

    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }

    auto fields() const { return std::tie(value); }
    bool operator==(const Target& other) const { return Record::same(*this, other); }
};

struct Place {
    Target target;
    std::vector<std::string> folders;  // the folder path inside the target; empty for its top

    auto fields() const { return std::tie(target, folders); }
    bool operator==(const Place& other) const { return Record::same(*this, other); }
};

// The page's Markdown: the request's own text, else the file at its path, which must lie
// inside the working folder (never "/" or the home folder itself), be a regular file of at
// most `maxFileBytes` bytes and hold UTF-8 text. Throws a Refusal.
std::string markdown(const Request& request, const std::optional<std::string>& cwd);

// A new page document of the Markdown, its source a research page by the agent the client
// name names. Refusal::Case::empty when the Markdown has no heading, list item, paragraph
// or quote.
Document document(const std::optional<std::string>& title, std::string_view markdown,
                  const std::optional<std::string>& client, Date at);

// The project the agent named (found by match key, or to be made), else the project of the
// working folder, else the landing place; the folders are the request's, or `unplaced`
// when it names neither project nor folder.
Place place(const Request& request, const std::optional<std::string>& cwd, const std::vector<nivlet::Project>& projects,
            const std::string& home);

// The project a working folder belongs to: the one whose linked folder holds it (the
// innermost), else the one its repository names, found by the repository's folder among the
// linked folders, then by its name among the project names and the linked folders' names.
// Nothing for "/", the home folder or no folder. Points into `projects`.
const nivlet::Project* inferredProject(const std::optional<std::string>& cwd,
                                       const std::vector<nivlet::Project>& projects, const std::string& home);

// The first project whose name has the same match key as `name`; nothing for a name
// without letters or digits.
const nivlet::Project* projectNamed(std::string_view name, const std::vector<nivlet::Project>& projects);

// A project and the canonical path of one of its linked folders.
struct LinkedFolder {
    const nivlet::Project* project;
    std::string folder;
};
// Project by project, in the order of each project's linked folders.
std::vector<LinkedFolder> linkedFolders(const std::vector<nivlet::Project>& projects);

// The project of the innermost linked folder that is the path or holds it; the first of
// equally long ones. Nothing when none holds it.
const nivlet::Project* linkedProject(const std::string& path, const std::vector<LinkedFolder>& pairs);

// A repository a working folder belongs to: its name, and its folder when that is known.
struct Repository {
    std::string name;
    std::optional<std::string> folder;

    auto fields() const { return std::tie(name, folder); }
    bool operator==(const Repository& other) const { return Record::same(*this, other); }
};

// The repository of a canonical path, told from its components: a worktree kept in a dot
// folder of a repository ("repo/.tool/worktrees/<generated>") belongs to that repository;
// otherwise the innermost component that is not a generated name is the repository.
std::optional<Repository> repository(const std::string& path, const std::string& home);

// A repository of that name and folder, unless the name is empty or hidden, or the folder
// is the home folder or "/".
std::optional<Repository> named(const std::string& name, const std::optional<std::string>& path,
                                const std::string& home);

// Whether a folder name looks generated by a tool (a hash, a "t3-" worktree, a dated name)
// rather than chosen by a person.
bool isMachineMade(std::string_view name);

// Hexadecimal digits only, with at least one digit and at least one letter.
bool looksLikeHash(std::string_view text);

}  // namespace nivlet::PublishedPage
