#pragma once

#include <ostream>
#include <string>

#include "CommandWork.h"
#include "backends/ModelConnection.h"
#include "library/LibraryStore.h"

namespace nivlet::tools {

extern const char* const askUsage;

// `ask [--engine api|claude|codex] [--cli PATH] [--model M] [--api-base URL] [--margin]
// [--send-secrets] DOCUMENT QUESTION...`: answers the question from the document's passages
// through the reader's own connection.
CommandWork askCommand(Arguments arguments);

// How a question about a document is asked once the connection is chosen.
struct DocumentQuestion {
    UUID document;
    std::string question;
    std::string model;
    bool inMargin = false;
    bool confirmed = false;  // send text that looks like it holds credentials
    std::string engine = "api";  // what a failure's hint speaks of
};

// Finds the document's passages for the question, answers it through `connection` and prints
// the checked sentences with their citations to `out`, why there are none to `out` or `err`.
// Returns the command's exit status: 0 for an answer or an answer not found, 1 otherwise.
int answerQuestion(LibraryStore& store, const DocumentQuestion& asked, const ModelConnection& connection,
                   std::ostream& out, std::ostream& err, Date now);

}  // namespace nivlet::tools
