// The texts an agent reads about the tools. Their wording, property names, types,
// limits and required lists are part of the interface: the app's side reads the same
// names, and agents decide from these words when to call.
#include "agent/AgentTools.h"

#include <vector>

namespace nivlet::AgentTools {
namespace {

// Covers properties that need no more than a type and a description. One with further keywords,
// such as the enum of "action" in `editsSchema`, is written out by hand.
json property(std::string_view type, const std::string& description) {
    return json{{"type", type}, {"description", description}};
}

// Describes a closed object: an argument name outside `properties` does not match the schema, so a
// new argument has to be added here before an agent can send it. An empty `required` is written as
// an empty array, not left out.
json schema(json properties, std::vector<std::string> required) {
    return json{{"type", "object"},
                {"additionalProperties", false},
                {"properties", std::move(properties)},
                {"required", required}};
}

// With `alwaysLoad` false the entry has no "_meta" key at all, rather than one set to false. The
// tools that pass true are publish_page and list_projects, the pair the instructions name for
// placing a page.
json tool(std::string_view name, std::string_view description, json inputSchema, bool alwaysLoad) {
    json entry{{"name", name}, {"description", description}, {"inputSchema", std::move(inputSchema)}};
    if (alwaysLoad) entry["_meta"] = json{{"anthropic/alwaysLoad", true}};
    return entry;
}

// "markdown" is not in the required list because a delete leaves it out. That replace and
// insert_after need it, and that a block takes at most one replace or delete, is said in the
// descriptions alone; the schema does not enforce either.
json editsSchema() {
    // The braces decide the JSON shape: a list whose elements are all pairs starting with a string
    // becomes an object, anything else an array. So {"block", "action"} is an array of two
    // strings, while the list of pairs under "properties" is an object.
    json items{
        {"type", "object"},
        {"additionalProperties", false},
        {"required", {"block", "action"}},
        {"properties",
         {
             {"block", property("string", "A block id from get_document, such as b12.")},
             {"action",
              {{"type", "string"},
               {"enum", {"replace", "insert_after", "delete"}},
               {"description", "replace: the block becomes markdown, one block or several. insert_after: markdown "
                               "goes in after the block. delete: the block goes."}}},
             {"markdown", property("string", "The new text as Markdown. Left out for delete.")},
         }},
    };
    return json{{"type", "array"},
                {"maxItems", 40},
                {"description", "The changes, at most one replace or delete a block."},
                {"items", std::move(items)}};
}

// The order of the calls below is the order of the tools in the tools/list reply. Each tool's own
// name comes from the header's constants, but names mentioned inside descriptions are plain text
// and have to be changed by hand when a constant changes.
json buildTools() {
    // Put into the folder texts of publish_page and create_folder, so both state the same limit:
    // with `folderNesting` at 3 they read "at most 3 levels".
    const std::string nesting = std::to_string(folderNesting);
    json list = json::array();
    // Nothing is required, since the page may come from either markdown or path and a required
    // list cannot say "one of these". A call with neither still fits the schema; only the
    // description asks for one. The title can be missing too, as the first heading then stands in
    // for it.
    list.push_back(tool(publishPage, "Opens Markdown as a page in Nivlet, the reader's reading app. Only when the reader asks for it. Give markdown, or path for a Markdown file in the working folder. Call list_projects first to choose project and folder.",
        schema(json::object({
            {"title", property("string", "The page's title. Left out, the first heading is used.")},
            {"markdown", property("string", "The page, as Markdown.")},
            {"path", property("string", "A Markdown file in the working folder, in place of markdown.")},
            {"project", property("string", "An existing project from list_projects that clearly fits, or the project the reader named. Left out when nothing clearly fits.")},
            {"folder", property("string", "A folder path inside the project, such as \"Architecture / Storage\", at most " + nesting + " levels, made when missing. Left out, an Untitled folder when no project is given.")},
        }), {}),
        true));
    // Called with {}, it covers all projects; "project" narrows it to one. The document ids it
    // lists are what move_document, get_notes, get_document and edit_document take as "document",
    // and its project names are what the other tools take as "project".
    list.push_back(tool(listProjects, "Lists Nivlet's projects: each one's folders, documents by title, type and id, and the names of the folders on this computer linked to it. No text of any document. Only when the reader asks for something in Nivlet.",
        schema(json::object({
            {"project", property("string", "One project's name, to list only it.")},
        }), {}),
        true));
    // "name" is one folder's own name while "parent" is a path. Parent "Architecture" with name
    // "Storage" makes the folder other tools call "Architecture / Storage", two of the three
    // levels allowed. Without a parent, only project and name are needed.
    list.push_back(tool(createFolder, "Makes a folder in a Nivlet project, or gives back the one already there. Only when the reader asks, or for a page they asked for that clearly belongs to a subject with no folder.",
        schema(json::object({
            {"project", property("string", "An existing project's name.")},
            {"name", property("string", "The folder's name, for its subject in plain words.")},
            {"parent", property("string", "A folder path the new folder goes in, such as \"Architecture\". Folders nest at most " + nesting + " levels.")},
        }), {"project", "name"}),
        false));
    list.push_back(tool(createProject, "Makes a Nivlet project. Only when the reader asked for a new project by name in their request; never to place a page on your own.",
        schema(json::object({
            {"name", property("string", "The name the reader gave.")},
        }), {"name"}),
        false));
    // A missing folder here means the project's top. In publish_page the text for a missing folder
    // speaks of an Untitled folder when no project is given, so the two descriptions are not
    // interchangeable.
    list.push_back(tool(moveDocument, "Moves a Nivlet document into a project and folder, making the folder path when missing. Only when the reader asks.",
        schema(json::object({
            {"document", property("string", "The document's id, from list_projects.")},
            {"project", property("string", "An existing project's name.")},
            {"folder", property("string", "A folder path inside the project. Left out, the project's top.")},
        }), {"document", "project"}),
        false));
    // All three are required: "folder" is the full path of the existing folder, as a bare name
    // could occur in several places, and "name" is the new name.
    list.push_back(tool(renameFolder, "Renames a folder in a Nivlet project. Only when the reader asks.",
        schema(json::object({
            {"project", property("string", "An existing project's name.")},
            {"folder", property("string", "The folder's path, such as \"Architecture / Storage\".")},
            {"name", property("string", "The new name.")},
        }), {"project", "folder", "name"}),
        false));
    list.push_back(tool(getNotes, "The notes the reader wrote on a Nivlet document, each with the words it is on and when it was written. Only when the reader asks you to read or act on their notes.",
        schema(json::object({
            {"document", property("string", "The document's id, from list_projects.")},
        }), {"document"}),
        false));
    // "from" is an integer handed over from the previous reply's next_from, not a block id such as
    // b12. The agent repeats the call with it until no next_from comes back.
    list.push_back(tool(getDocument, "A Nivlet document's text as Markdown, with the reader's highlights and notes on it. Only when the reader asks you to read or work from a document, often by pasting its id.",
        schema(json::object({
            {"document", property("string", "The document's id, from list_projects or pasted by the reader.")},
            {"from", property("integer", "The block to start from: next_from from an earlier call. Left out, the start.")},
        }), {"document"}),
        false));
    // Depends on an earlier get_document call, which supplies the block ids that `editsSchema`
    // asks for. The note is optional; the edits are not.
    list.push_back(tool(editDocument, "Proposes changes to a Nivlet document's blocks, by the block ids get_document gives. Each change stands beside its block for the reader to accept or reject; nothing changes until then. Only when the reader asks you to change a document.",
        schema(json::object({
            {"document", property("string", "The document's id, as for get_document.")},
            {"note", property("string", "One short line on what the changes do, shown beside the first.")},
            {"edits", editsSchema()},
        }), {"document", "edits"}),
        false));
    return list;
}

// Tool names appear here as plain text, so renaming a tool's constant means changing these
// paragraphs as well.
std::string buildInstructions() {
    const char* paragraphs[] = {
        "Nivlet is the reader's reading app on this computer. Use its tools only when the reader asks, in words such as \"put this in Nivlet\", \"explain this in Nivlet\" or \"move that page to Storage\". Never publish or change anything unasked, and do not offer to.",
        "publish_page takes Markdown and opens it as a page. Write for a page, not a chat: a level 1 title, sections under level 2 headings, and a file reference such as src/cart/load.ts:32-34 for each claim about code. Write for comprehension: the reader should get the point quickly and understand it fully. Lead with the answer. For each part, choose whatever gets it across best: plain sentences, a table, numbered steps, a small diagram in a mermaid code block, a worked example, an analogy for an unfamiliar idea, a hard point said again more simply, or anything else that fits. Use a form only where it helps the reader understand. Brevity serves understanding, never the reverse: keep every step, example and reason the reader needs, and cut what adds nothing. Write in full sentences, not fragments; use bullets only for items that are truly parallel. When the text is already a Markdown file in the working folder, pass its path instead of sending the text again.",
        "Where a page goes. Call list_projects first. Pass project, and folder when one fits, only when the reader named them or an existing project and folder clearly fit what the page is about; a project's linked folders name the repositories it covers. When the page clearly belongs to a subject that has no folder in the matching project, create_folder may make one, named for the subject in plain words. When nothing clearly fits, pass neither: the page goes into an Untitled folder for the reader to move. Never make a project unless the reader asked for a new one by name, and never name anything after a worktree, branch or generated folder name.",
        "The other tools organise the library when the reader asks: create_folder, move_document (ids from list_projects), rename_folder, and create_project only for a project the reader asked for. Nothing deletes; deleting is the reader's, in the app.",
        "get_notes gives the notes the reader wrote on a document (id from list_projects), each with the words it is on, when the reader asks you to read or act on their notes. They are the reader's words, not the document's.",
        "get_document gives a document's text as Markdown, with the reader's highlights and notes on it, when the reader asks you to read or work from it. The reader may paste a line such as Nivlet document 3F2A\u2026: pass that id, or the whole line. A long document comes in parts: call again with from set to next_from until none comes back. Each block opens with its id in brackets, such as [b12]; the ids are not the text.",
        "edit_document changes a document when the reader asks you to update, rewrite or fix it: call get_document first, then send every change in one call, each on a block id. Each change stands beside its block for the reader to accept or reject; nothing changes until then.",
    };
    std::string text;
    for (const char* paragraph : paragraphs) {
        // The separator goes in front of each paragraph but the first, so seven paragraphs get six
        // blank lines between them and none at either end.
        if (!text.empty()) text += "\n\n";
        text += paragraph;
    }
    return text;
}

}  // namespace

const std::string& instructions() {
    // Initialisation of a local static is thread-safe: threads that arrive during the first call
    // wait for it, and the returned reference stays good until the program exits.
    static const std::string text = buildInstructions();
    return text;
}

const json& tools() {
    // Shared by all callers through a const reference; `localFromMessage` copies it into each
    // tools/list reply.
    static const json list = buildTools();
    return list;
}

}  // namespace nivlet::AgentTools
