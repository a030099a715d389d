#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "CommandWork.h"
#include "backends/ModelConnection.h"
#include "library/LibraryStore.h"

namespace nivlet::tools {

extern const char* const pageUsage;

// `page [--engine claude|codex] [--cli PATH] [--model M] [--send-secrets] PROJECT QUESTION...`:
// writes a page answering QUESTION about the project through the reader's signed-in tool.
CommandWork pageCommand(Arguments arguments);

struct PageQuestion {
    std::string project;  // a project's id or name
    std::string question;
    std::string model;
    bool confirmed = false;  // send text that looks like it holds credentials
    std::string engine = "claude";  // what a failure's hint speaks of
};

// Streams the page through `connection`, printing each step of the model's trail and each new
// block of the page to `out` as they come, then files the page in the project. Returns the
// command's exit status: 0 for a stored page, 1 otherwise (the failure printed to `err`).
int writeProjectPage(LibraryStore& store, const PageQuestion& asked, const ModelConnection& connection,
                     std::ostream& out, std::ostream& err, Date now);

}  // namespace nivlet::tools
