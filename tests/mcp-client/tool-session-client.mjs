// Drives one session of the library's local tool server with the MCP TypeScript SDK's own
// client over HTTP: connect (initialize and the initialized notification), list the tools,
// ping, call search. The session's URL is read from the private MCP configuration file the
// server's command wrote; it is never printed.
//   node tool-session-client.mjs CONFIG TOOL,TOOL,… QUERY EXPECTED
// EXPECTED is a piece of text search must show. Exits non-zero on the first difference.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { readFileSync } from "node:fs";
import assert from "node:assert/strict";

const [config, toolList, query, expected] = process.argv.slice(2);
const url = new URL(JSON.parse(readFileSync(config, "utf8")).mcpServers.library.url);
const client = new Client({ name: "sdk-check", version: "1.0.0" });
await client.connect(new StreamableHTTPClientTransport(url));

assert.deepEqual(client.getServerVersion(), { name: "library", version: "1" });
const { tools } = await client.listTools();
assert.deepEqual(tools.map((t) => t.name), toolList.split(","));
for (const tool of tools) assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
assert.deepEqual(await client.ping(), {});

const found = await client.callTool({ name: "search", arguments: { query } });
assert.equal(found.isError, false, found.content[0].text);
assert.ok(found.content[0].text.includes(expected), found.content[0].text);
const refused = await client.callTool({ name: "read", arguments: { passage: "p999" } });
assert.deepEqual(refused, { content: [{ type: "text", text: "No passage p999 has been shown." }], isError: true });

if (tools.some((t) => t.name === "propose_edit")) {
  const blocks = await client.callTool({ name: "read_blocks", arguments: { count: 1 } });
  const block = blocks.content[0].text.match(/^\[(b\d+)\]/)[1];
  const proposed = await client.callTool({
    name: "propose_edit", arguments: { block, action: "insert_after", markdown: "Checked against the gauge." },
  });
  assert.equal(proposed.content[0].text, `Proposed: insert_after ${block}.`);
}
await client.close();
console.log(`sdk client over http: ${tools.length} tools, search found ${JSON.stringify(expected)}`);
