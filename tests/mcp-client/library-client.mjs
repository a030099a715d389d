// Drives nivlet-mcp with the MCP TypeScript SDK's own client through every agent tool, on a
// real library served by nivlet-app (which the bridge starts itself). Run in the agent's
// working folder, which holds page.md; prints the new page's id on its last line.
//   node library-client.mjs <path of nivlet-mcp>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import assert from "node:assert/strict";

const bridge = process.argv[2];
const transport = new StdioClientTransport({
  command: bridge, args: [], env: process.env, cwd: process.cwd(), stderr: "inherit",
});
const client = new Client({ name: "claude-code", version: "1.0.0" });
await client.connect(transport);

async function call(name, args) {
  const result = await client.callTool({ name, arguments: args });
  return { text: result.content[0].text, isError: result.isError };
}
async function answer(name, args) {
  const { text, isError } = await call(name, args);
  assert.equal(isError, false, `${name}: ${text}`);
  return text;
}
async function refusal(name, args) {
  const { text, isError } = await call(name, args);
  assert.equal(isError, true, `${name} should refuse: ${text}`);
  return text;
}

assert.equal(await answer("create_project", { name: "Storage Notes" }), "Made project Storage Notes.");
assert.equal(await answer("create_project", { name: "storage-notes" }), "Project Storage Notes is already there.");
assert.equal(await answer("create_folder", { project: "storage notes", name: "Architecture / Storage" }),
  "Folder Storage Notes / Architecture / Storage.");

const published = await answer("publish_page", {
  project: "Storage Notes", folder: "Architecture / Storage",
  markdown: "# Write-ahead log\n\nEvery change is written to the log before the pages.\n\n- Checkpoints fold the log back.",
});
assert.match(published, /^Published "Write-ahead log" in Storage Notes \/ Architecture \/ Storage\./);
const id = published.match(/Nivlet document ([0-9A-F-]{36})/)[1];

const fromFile = await answer("publish_page", { path: "page.md" });
assert.match(fromFile, /^Published "Notes from the working folder" in Agent pages \/ Untitled\./);
assert.equal(await refusal("publish_page", { path: "../outside.md" }),
  "That path is outside the working folder. Send the text as markdown instead.");
assert.equal(await refusal("publish_page", {}), "Give markdown, or path for a Markdown file in the working folder.");

const listing = JSON.parse(await answer("list_projects", {}));
const storage = listing.projects.find((p) => p.name === "Storage Notes");
assert.deepEqual(storage.folders[0].folders[0].documents, [{ id, title: "Write-ahead log", type: "page" }]);
assert.ok(listing.projects.some((p) => p.name === "Agent pages"));

assert.equal(await answer("rename_folder", { project: "Storage Notes", folder: "Architecture", name: "Design" }),
  "Folder Storage Notes / Design.");
assert.match(await answer("move_document", { document: id, project: "Storage Notes", folder: "Design" }),
  /^Moved to.Storage Notes \/ Design\.$/);

const reading = JSON.parse(await answer("get_document", { document: `Nivlet document ${id}` }));
assert.equal(reading.document.title, "Write-ahead log");
assert.equal(reading.markdown.startsWith("[b1]\n# Write-ahead log\n\n[b2]\nEvery change"), true);
assert.deepEqual(reading.blocks, { from: 0, count: 3 });
assert.deepEqual(JSON.parse(await answer("get_notes", { document: id })).notes, []);

assert.equal(await answer("edit_document", {
  document: id, note: "Say when the log is folded back",
  edits: [{ block: "b2", action: "replace", markdown: "Every change reaches the log before the pages do." },
          { block: "b9", action: "delete", markdown: "" }],
}), `Proposed 1 change beside its block in "Write-ahead log". The reader accepts or rejects each.` +
    " Left out: not a block it was given: b9.");
assert.equal(await refusal("get_document", { document: "b2" }),
  "No document with id b2. Call list_projects for the ids.");

await client.close();
console.log(id);
