// A minimal stdio MCP server built on the SDK: the outside anchor of the bridge benchmark.
// It answers initialize, tools/list (one tool) and tools/call the way any SDK server does.
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";

const server = new McpServer({ name: "anchor", version: "1" });
server.registerTool(
  "list_projects",
  { description: "Lists projects.", inputSchema: {} },
  async () => ({ content: [{ type: "text", text: "[]" }], isError: false }),
);
await server.connect(new StdioServerTransport());
