// A minimal stdio MCP server built on the SDK: the outside anchor of the bridge benchmarks.
// It answers initialize, tools/list (one tool) and tools/call the way any SDK server does.
// Given a tool name and a file, that tool answers with the file's text, read once at start.
//   node server.mjs [TOOL FILE]
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { readFileSync } from "node:fs";

const [tool = "list_projects", file] = process.argv.slice(2);
const text = file ? readFileSync(file, "utf8") : "[]";
const server = new McpServer({ name: "anchor", version: "1" });
server.registerTool(
  tool,
  { description: "Answers from memory.", inputSchema: {} },
  async () => ({ content: [{ type: "text", text }], isError: false }),
);
await server.connect(new StdioServerTransport());
