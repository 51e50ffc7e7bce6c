// Drives `vorna-quelm mcp` with the official MCP TypeScript SDK client:
// connect over stdio, list the tools, call each one (the SDK checks every
// structuredContent against the tool's outputSchema), read a resource and
// provoke the errors; over stdio, subscribe to a note and hear of changes
// made through a tool and by another program. Exits non-zero on the first
// failure.
//
// usage: node client.mjs <vorna-quelm binary> <vault dir> <index file> [http]
// With `http` the server is started with `mcp --http 127.0.0.1:0` and
// reached over Streamable HTTP with the token it prints.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import {
  EmptyResultSchema,
  ResourceListChangedNotificationSchema,
  ResourceUpdatedNotificationSchema,
} from "@modelcontextprotocol/sdk/types.js";
import { spawn } from "node:child_process";
import { appendFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [binary, vault, index, mode] = process.argv.slice(2);
if (!binary || !vault || !index) {
  console.error("usage: node client.mjs <binary> <vault> <index>");
  process.exit(2);
}
const secret = "sk-ant-api03-" + "A".repeat(40) + "9z";

function check(cond, what) {
  if (!cond) throw new Error("check failed: " + what);
}

const env = { ...process.env, VORNA_VAULT: vault, VORNA_VAULT_INDEX: index };
delete env.VORNA_QUELM_MCP_TOKEN;
let httpServer = null;

// Starts the HTTP server and reads its address and token from stderr.
function startHttp() {
  return new Promise((resolve, reject) => {
    httpServer = spawn(binary, ["mcp", "--http", "127.0.0.1:0"], { env, stdio: ["ignore", "ignore", "pipe"] });
    let err = "";
    const timer = setTimeout(() => reject(new Error("no address from the server: " + err)), 30000);
    httpServer.stderr.on("data", (chunk) => {
      err += chunk;
      const at = err.match(/(http:\/\/127\.0\.0\.1:\d+\/mcp)/);
      const token = err.match(/\): ([0-9a-f]{64})\n/);
      if (at && token) {
        clearTimeout(timer);
        resolve({ url: new URL(at[1]), token: token[1] });
      }
    });
    httpServer.on("error", reject);
  });
}

let transport;
if (mode === "http") {
  const { url, token } = await startHttp();
  transport = new StreamableHTTPClientTransport(url, {
    requestInit: { headers: { Authorization: "Bearer " + token } },
  });
} else {
  transport = new StdioClientTransport({ command: binary, args: ["mcp"], env, stderr: "pipe" });
}
const client = new Client({ name: "quelm-sdk-test", version: "1.0.0" });

// The resource notifications heard, and a wait for one that matches.
const heard = [];
let onHeard = () => {};
for (const schema of [ResourceUpdatedNotificationSchema, ResourceListChangedNotificationSchema]) {
  client.setNotificationHandler(schema, (n) => {
    heard.push(n);
    onHeard();
  });
}
function hear(what, match) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("check failed: no " + what + " within 15 s")), 15000);
    const look = () => {
      if (heard.some(match)) {
        clearTimeout(timer);
        resolve();
      }
    };
    onHeard = look;
    look();
  });
}
const updated = (uri) => (n) => n.method === "notifications/resources/updated" && n.params.uri === uri;
const listChanged = (n) => n.method === "notifications/resources/list_changed";

// Subscribed to a note: an edit through the tool, then one by another
// program, are each heard; so is a note another program adds.
async function checkSubscriptions() {
  const caps = client.getServerCapabilities().resources;
  if (mode === "http") {
    check(!caps.subscribe && !caps.listChanged, "HTTP declares no subscriptions");
    return;
  }
  check(caps.subscribe && caps.listChanged, "stdio declares subscriptions");
  const uri = "vault:Raw/alpha.md";
  await client.subscribeResource({ uri });
  heard.length = 0;
  const edited = await client.callTool({ name: "edit", arguments: { path: "Raw/alpha.md", text: "Edited." } });
  check(!edited.isError, "edit succeeds: " + JSON.stringify(edited.content));
  await hear("update after the edit tool", updated(uri));
  check(!heard.some(listChanged), "an edit in place changes no list");
  heard.length = 0;
  appendFileSync(join(vault, "Raw/alpha.md"), "\nWritten by another program.\n");
  await hear("update after an outside write", updated(uri));
  heard.length = 0;
  writeFileSync(join(vault, "Raw/outside.md"), "---\ntitle: Outside\n---\n\nNew.\n");
  await hear("list_changed after an outside note", listChanged);
  await client.unsubscribeResource({ uri });
}

try {
  await client.connect(transport);
  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  for (const want of ["search", "read", "list", "recent", "note", "clip", "extract", "graph", "doctor", "edit", "move", "delete"]) {
    check(names.includes(want), "tool " + want + " listed");
  }
  for (const t of tools) check(t.outputSchema && t.inputSchema, t.name + " has schemas");
  for (const t of tools) check(t.annotations && typeof t.annotations.readOnlyHint === "boolean", t.name + " has hints");

  const calls = {
    search: { query: "gradient", limit: 3 },
    read: { path: "Raw/alpha.md" },
    list: { limit: 5 },
    note: { title: "From the SDK", body: "Key " + secret + "\n", tags: ["sdk"] },
    extract: { html: "<html><head><title>T</title></head><body><p>Words here.</p></body></html>", url: "https://example.com/" },
    graph: {},
    doctor: {},
    recent: { since: "2000-01-01" },
    edit: { path: "Raw/alpha.md", text: "appended", dry_run: true },
    move: { from: "Raw/alpha.md", to: "Raw/renamed.md", dry_run: true },
    delete: { path: "Raw/alpha.md", dry_run: true },
  };
  if (names.includes("tags")) calls.tags = {};
  if (names.includes("links")) calls.links = { path: "Raw/alpha.md" };
  const results = {};
  for (const [name, args] of Object.entries(calls)) {
    const r = await client.callTool({ name, arguments: args });
    check(!r.isError, name + " succeeds: " + JSON.stringify(r.content));
    check(r.structuredContent && typeof r.structuredContent === "object", name + " has structuredContent");
    check(!JSON.stringify(r).includes(secret), name + " result carries no secret");
    results[name] = r;
  }
  check(results.search.structuredContent.hits[0].path === "Raw/alpha.md", "search finds alpha");
  const written = results.note.structuredContent;
  check(written.redactions.length === 1, "note reports its redaction");

  check(results.read.content[0].text.startsWith("---"), "read gives the note's Markdown as its text");

  // A clip of a non-web URL and a read outside the vault.
  const fileUrl = await client.callTool({ name: "clip", arguments: { url: "file:///etc/passwd" } });
  check(fileUrl.isError === true && fileUrl.content[0].text.includes("`url`"), "clip refuses file: URLs naming url");
  const outside = await client.callTool({ name: "read", arguments: { path: "../outside.md" } });
  check(outside.isError === true, "read outside the vault is a tool error");

  const { resources } = await client.listResources();
  check(resources.some((r) => r.uri === "vault:" + written.path), "the new note is a resource");
  const read = await client.readResource({ uri: "vault:" + written.path });
  const text = read.contents[0].text;
  check(text.includes("<<SECRET:") && !text.includes(secret), "the note shows only the placeholder");
  const { resourceTemplates } = await client.listResourceTemplates();
  check(resourceTemplates.length === 1, "one resource template");

  let unknown = false;
  try {
    await client.request({ method: "no/such", params: {} }, EmptyResultSchema);
  } catch (e) {
    unknown = e.code === -32601;
  }
  check(unknown, "unknown method is -32601");
  await checkSubscriptions();
  await client.ping();
  await client.close();
  if (httpServer) httpServer.kill();
  console.log("ok: " + Object.keys(calls).join(", "));
} catch (e) {
  console.error(e && e.stack ? e.stack : String(e));
  try {
    await client.close();
  } catch {}
  if (httpServer) httpServer.kill();
  process.exit(1);
}
