// nivlet-mcp: the MCP server a coding agent starts. Talks newline-delimited JSON-RPC on stdin
// and stdout and ends with status 0 at end of input. Its one option, --help (or -h), prints
// the usage instead; any other argument is left alone.
#include <csignal>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include "agent/Bridge.h"

namespace {

constexpr const char* usage =
    "usage: nivlet-mcp\n"
    "\n"
    "The MCP server a coding agent starts: JSON-RPC on standard input and output, one message a line.\n"
    "It answers the handshake and the tool list itself and hands each tool call to nivlet-app (started\n"
    "from this program's folder when none serves), which answers it from the library in the support\n"
    "folder. Register it with an agent by its absolute path, for example:\n"
    "  claude mcp add --scope user nivlet -- /absolute/path/to/nivlet-mcp\n"
    "  codex mcp add nivlet -- /absolute/path/to/nivlet-mcp\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << usage;
            return 0;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);  // a vanished agent or app shows as a failed write
    nivlet::Bridge bridge(nivlet::Bridge::processSettings());
    return bridge.run(STDIN_FILENO, STDOUT_FILENO);
}
