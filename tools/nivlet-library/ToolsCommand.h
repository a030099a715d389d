#pragma once

#include "CommandWork.h"

namespace nivlet::tools {

inline constexpr const char* toolsUsage =
    "  tools [--document ID | --in ID...] [--folder PATH]... [--edit ID REQUEST] [--calls N]\n"
    "        [--confirmed] CONFIG\n"
    "                  serve the library's tools to a person's own MCP client until stopped\n"
    "                  (Ctrl-C): one session over the library, one document (--document) or\n"
    "                  chosen documents (--in), with linked folders; its address is written\n"
    "                  only to the new private file CONFIG, an MCP configuration for the\n"
    "                  client (claude --mcp-config CONFIG), removed on the way out. With\n"
    "                  --edit the client may propose edits of that document for REQUEST,\n"
    "                  placed as proposals when it stops. A session\n"
    "                  answers N tool calls (12 unless given); --confirmed shows text that\n"
    "                  looks like it holds a credential\n";

// `tools …`: serves one session as above, until SIGTERM (status 0) or Ctrl-C (interrupted).
CommandWork toolsCommand(Arguments arguments);

}  // namespace nivlet::tools
