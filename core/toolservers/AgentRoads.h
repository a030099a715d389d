#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/MarginThread.h"
#include "library/Highlight.h"
#include "library/LibrarySummary.h"
#include "library/Project.h"
#include "model/BlockProposal.h"
#include "model/Document.h"
#include "platform/UUID.h"

namespace nivlet {

// The library as the agent tools reach it: ten operations the app implements on its store,
// and an eleventh that reading may take from a cache.
// The tools never touch the store themselves, so everything an agent can read or change is
// listed here. A document is named by its summary as `documents()` gives it. Operations may
// throw; the tools pass such errors on unchanged. Whatever operations 3 to 6 make or change
// shows in the next `projects()`.
class AgentRoads {
public:
    virtual ~AgentRoads() = default;

    // Every project, in the app's order.
    virtual std::vector<Project> projects() = 0;
    // One summary per document of the library (its id, title and source are read). Never throws.
    virtual std::vector<LibrarySummary> documents() = 0;
    virtual Project makeProject(const std::string& name) = 0;
    // A folder in `project`, under `parent` (absent: at the project's top).
    virtual ProjectFolder makeFolder(const std::string& name, const UUID& project,
                                     const std::optional<UUID>& parent) = 0;
    virtual void renameFolder(const UUID& folder, const std::string& name) = 0;
    // Files the document in `project`, in `folder` (absent: at the project's top).
    virtual void moveDocument(const UUID& document, const UUID& project, const std::optional<UUID>& folder) = 0;
    // Every margin thread of the document, of any kind.
    virtual std::vector<MarginThread> threads(const LibrarySummary& document) = 0;
    // The whole document; nothing when it cannot be had.
    virtual std::optional<Document> document(const LibrarySummary& document) = 0;
    // The document as get_document reads it, which uses only its id, title, source and blocks;
    // null when it cannot be had. An agent reads a long document a page at a time, so this may
    // be kept from an earlier call while those four still match `summary`: then a page costs
    // only its own blocks. By default, `document` each time.
    virtual std::shared_ptr<const Document> readable(const LibrarySummary& summary) {
        std::optional<Document> whole = document(summary);
        return whole ? std::make_shared<const Document>(std::move(*whole)) : nullptr;
    }
    // Every highlight of the document, in any order.
    virtual std::vector<Highlight> highlights(const LibrarySummary& document) = 0;
    // Places pending proposals beside the document's words; the number placed (0 or less:
    // none could be).
    virtual std::int64_t propose(const std::vector<BlockProposal>& proposals, const std::string& asked,
                                 const Document& document) = 0;
};

}  // namespace nivlet
