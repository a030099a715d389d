// nivlet-mcp: the MCP server a coding agent starts. Takes no arguments; talks
// newline-delimited JSON-RPC on stdin and stdout and ends with status 0 at end of input.
#include <csignal>
#include <unistd.h>

#include "agent/Bridge.h"

int main() {
    std::signal(SIGPIPE, SIG_IGN);  // a vanished agent or app shows as a failed write
    nivlet::Bridge bridge(nivlet::Bridge::processSettings());
    return bridge.run(STDIN_FILENO, STDOUT_FILENO);
}
