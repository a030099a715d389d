#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/Claim.h"
#include "model/Source.h"
#include "platform/EnumCoder.h"
#include "platform/UUID.h"

namespace nivlet {

class DocumentTexts;

// Whether what a written page's claims cite is still there: per claim, one state for each of
// its sources, and notes and one summary line for the reader.
struct PageFreshness {
    struct Current : NoValues {};  // still where it was, or not a reference this check follows
    struct Changed {               // the cited lines changed: these line numbers differ
        std::vector<std::int64_t> lines;
        auto fields() const { return std::tie(lines); }
    };
    struct Moved {                 // the cited lines now begin at this line
        std::int64_t line = 0;
        auto fields() const { return std::tie(line); }
    };
    struct SourceGone : NoValues {};
    struct Unknown : NoValues {};
    struct FileChanged : NoValues {};      // a cited document's file changed and the quote left it
    struct FileGone : NoValues {};         // a cited document's file is gone
    struct DocumentRemoved : NoValues {};  // a cited document left the library
    struct LinkNotChecked : NoValues {};   // a cited document came from the web

    struct State : TaggedUnion<Current, Changed, Moved, SourceGone, Unknown, FileChanged, FileGone, DocumentRemoved,
                               LinkNotChecked> {
        using TaggedUnion::TaggedUnion;
        bool isFlag() const { return is<Changed>() || is<SourceGone>() || is<FileChanged>() || is<FileGone>(); }
        bool isGone() const { return is<SourceGone>() || is<FileGone>(); }
        bool operator==(const State& other) const { return Record::same(*this, other); }
    };

    // Gives the library's source of a document id; nothing when it has left the library.
    using SourceLookup = std::function<std::optional<Source>(const UUID&)>;

    bool hasFolder = false;                       // checked against a linked folder
    std::optional<std::string> unavailable;       // why that folder could not be checked
    std::map<std::string, std::vector<State>> states;  // by claim id, one per source in order
    std::vector<std::string> movedFiles;          // "<name> changed" notes, then "<name> gone"
    std::vector<std::string> documentNotes;       // "<name> removed" notes, then the web-page note

    PageFreshness(bool hasFolder, std::optional<std::string> unavailable,
                  std::map<std::string, std::vector<State>> states)
        : hasFolder(hasFolder), unavailable(std::move(unavailable)), states(std::move(states)) {}

    // Merges in the states of the library documents the claims' passages cite. Each document
    // is looked up and judged once; the files of changed documents are imported at most once
    // for this call (in `texts` when given, so a caller may share them across pages).
    void apply(const std::vector<Claim>& claims, const SourceLookup& source, DocumentTexts* texts = nullptr);

    std::vector<State> statesOf(const std::string& claim) const;
    bool isFlagged(const std::string& claim) const;
    // The flagged claims by claim number ("c2" before "c10"; an id without one last).
    std::vector<std::string> flagged() const;
    // How many claims have a source that moved.
    std::int64_t moved() const;
    // The reader's summary line.
    std::string line() const;
    std::string changedSince() const;

    auto fields() const { return std::tie(hasFolder, unavailable, states, movedFiles, documentNotes); }
    bool operator==(const PageFreshness& other) const { return Record::same(*this, other); }
};

}  // namespace nivlet
