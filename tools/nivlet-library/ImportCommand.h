#pragma once

#include "CommandWork.h"

namespace nivlet::tools {

// `import [--no-recognize] [PATH...]`: queues the files and folders given, then imports
// everything queued, also what an earlier run left, one line per file; on a terminal, the file
// being read is shown on standard error. Ends with what this run did and what is left queued.
// Ctrl-C stops the run at once (the file it was reading stays queued) and ends it interrupted.
CommandWork importCommand(Arguments arguments);

}  // namespace nivlet::tools
