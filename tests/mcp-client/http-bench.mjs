// The HTTP side of the tool server benchmark, spoken to one line at a time on stdin.
//   node http-bench.mjs server TEXTFILE
//     the anchor: the SDK's own Streamable HTTP server in stateless mode (a fresh server and
//     transport per request, JSON replies) on 127.0.0.1, with tools search and list_documents
//     that answer the file's text from memory; prints its URL, serves until stdin closes.
//   node http-bench.mjs client
//     reads lines "URL list|search COUNT", makes COUNT tools/list or search calls through the
//     SDK's client over HTTP (one connected client per URL) and prints the microseconds they took.
import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { z } from "zod";

const [mode, file] = process.argv.slice(2);
const lines = createInterface({ input: process.stdin });

if (mode === "server") {
  const text = readFileSync(file, "utf8");
  const http = createServer(async (request, response) => {
    const server = new McpServer({ name: "anchor", version: "1" });
    const answer = async () => ({ content: [{ type: "text", text }], isError: false });
    server.registerTool("search", { description: "Answers from memory.", inputSchema: { query: z.string() } }, answer);
    server.registerTool("list_documents", { description: "Answers from memory.", inputSchema: {} }, answer);
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
    response.on("close", () => { transport.close(); server.close(); });
    await server.connect(transport);
    await transport.handleRequest(request, response);
  });
  http.listen(0, "127.0.0.1", () => console.log(`http://127.0.0.1:${http.address().port}/mcp`));
  lines.on("close", () => http.close(() => process.exit(0)));
} else {
  const clients = new Map();
  for await (const line of lines) {
    const [url, kind, count] = line.split(" ");
    if (!clients.has(url)) {
      const client = new Client({ name: "bench", version: "1" });
      await client.connect(new StreamableHTTPClientTransport(new URL(url)));
      clients.set(url, client);
    }
    const client = clients.get(url);
    const start = process.hrtime.bigint();
    for (let i = 0; i < Number(count); i++) {
      if (kind === "list") await client.listTools();
      else await client.callTool({ name: "search", arguments: { query: "tide gauge harbour" } });
    }
    console.log(String((process.hrtime.bigint() - start) / 1000n));
  }
  for (const client of clients.values()) await client.close();
}
