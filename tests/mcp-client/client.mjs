// Drives nivlet-mcp with the MCP TypeScript SDK's own client: connect (initialize and the
// initialized notification), list the tools, ping, call a tool. Prints what it checked;
// exits non-zero on the first difference.
//   node client.mjs <path of nivlet-mcp>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";

const bridge = process.argv[2];
const transport = new StdioClientTransport({ command: bridge, args: [], env: process.env, stderr: "inherit" });
const client = new Client({ name: "sdk-check", version: "1.0.0" });
await client.connect(transport);

assert.equal(client.getServerVersion().name.startsWith("nivlet"), true);
assert.equal(client.getInstructions().length > 0, true);

const { tools } = await client.listTools();
assert.deepEqual(tools.map((t) => t.name), [
  "publish_page", "list_projects", "create_folder", "create_project", "move_document",
  "rename_folder", "get_notes", "get_document", "edit_document",
]);
for (const tool of tools) {
  assert.equal(tool.inputSchema.type, "object");
  assert.equal(tool.inputSchema.additionalProperties, false);
  assert.ok(Array.isArray(tool.inputSchema.required));
}
assert.deepEqual(tools[0]._meta, { "anthropic/alwaysLoad": true });
assert.equal(tools[2]._meta, undefined);
assert.equal(tools[8].inputSchema.properties.edits.maxItems, 40);

assert.deepEqual(await client.ping(), {});

const result = await client.callTool({ name: "list_projects", arguments: { project: "Storage" } });
const seen = JSON.parse(result.content[0].text);
assert.equal(result.isError, false);
assert.equal(seen.tool, "list_projects");
assert.deepEqual(seen.arguments, { project: "Storage" });
assert.equal(seen.client, "sdk-check");

await client.close();
console.log(`sdk client: ${tools.length} tools, ping, tools/call answered by the app`);
