#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/MarginThread.h"
#include "library/Highlight.h"
#include "library/LibrarySummary.h"
#include "model/Block.h"
#include "toolservers/AgentFit.h"
#include "model/Document.h"
#include "platform/Json.h"

// get_document and get_notes: a document's text as Markdown, a page at a time, with the
// reader's highlights and notes on it.
namespace nivlet::AgentLibrary {

// "[b7]\n" and the block's Markdown: an image held inline as a data URL shows only its alt
// text, and text that looks like it holds a credential is withheld (the id line stays, so
// edits can still be proposed around it).
std::string blockEntry(const Block& block);

// The get_document reply from block `from` on (clamped to the document), at most
// `readingLimit` characters of entries (the first entry always whole, unless it alone does
// not fit `replyRoom`: then it is cut to fit and says so), with "next_from" when the page was
// cut short. Highlights oldest first; notes under "notes". The whole reply fits `replyRoom`:
// the blocks have at least half of it, and the texts beside them (title, highlighted words,
// notes) are cut to fit what the page leaves, each saying so; when even that is not enough, the
// last highlights and notes are left out and "left_out" counts them.
std::string reading(const Document& document, const std::vector<Highlight>& highlights,
                    const std::vector<MarginThread>& threads, std::int64_t from);

// The get_notes reply: {"document": {"id", "title"}, "notes": [...]}, its texts cut to fit
// `replyRoom` as get_document's are.
std::string notes(const std::vector<MarginThread>& threads, const LibrarySummary& summary);

// {"words", "note", "written"} for each reader note with the reader's text, in order.
json noteEntries(const std::vector<MarginThread>& threads);

// The block to start at: a JSON number with an integer value, or a string holding a decimal
// integer (sign and digits, white space around); 0 for anything else or a value too large.
std::int64_t startBlock(const json* from);

}  // namespace nivlet::AgentLibrary
