#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "CommandWork.h"
#include "backends/ModelConnection.h"
#include "library/LibraryStore.h"

namespace nivlet::tools {

extern const char* const planUsage;

// Whether `command` is one of the commands below.
bool isPlanCommand(const std::string& command);

// `plan-prompt DOCUMENT` and `summary-prompt DOCUMENT` print what the section planner and the
// summary writer would send; `plan` and `summarize` (with the connection options of `ask`) send
// it through the reader's own connection and store the section plan or the gist and takeaways
// in the document.
CommandWork planCommand(const std::string& command, Arguments arguments);

// What the commands do once the document and the connection are known.
enum class PlanWork { planPrompt, summaryPrompt, plan, summarize };
struct PlanJob {
    PlanWork work = PlanWork::planPrompt;
    UUID document;
    std::string model;
    bool confirmed = false;  // send text that looks like it holds credentials
    std::string engine = "api";  // what a failure's hint speaks of
};

// Prints the prompt, or the stored result, to `out` and failures to `err`; returns the exit
// status (0 done, 1 failed). The connection is used only to plan or summarise.
int runPlanJob(LibraryStore& store, const PlanJob& job, const ModelConnection& connection, std::ostream& out,
               std::ostream& err);

}  // namespace nivlet::tools
