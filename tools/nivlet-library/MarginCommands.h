#pragma once

#include <string>

#include "library/LibraryStore.h"

namespace nivlet::tools {

// The lines of the usage text for the margin commands.
extern const char* const marginUsage;

// `notes DOCUMENT`: the document's margin notes, oldest first, each with the words it stands
// beside, the reader's words and the model's short reply.
int showMarginNotes(LibraryStore& store, const LibrarySummary& document);
// `proposals DOCUMENT`: the edits waiting for the reader, with their reasons and new Markdown.
int showProposals(LibraryStore& store, const LibrarySummary& document);
// `accept PROPOSAL` and `reject PROPOSAL`.
int decideProposal(LibraryStore& store, bool accept, const std::string& proposal);

}  // namespace nivlet::tools
