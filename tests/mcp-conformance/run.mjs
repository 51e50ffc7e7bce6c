// Runs the official MCP conformance suite's server scenarios against
// `vorna-quelm mcp --http`. The suite cannot send headers, and the server
// wants its bearer token on every request: a proxy on a loopback port adds
// the token and passes everything else (Host and Origin too, which the
// DNS-rebinding scenario forges) through unchanged. Failures listed in
// expected-failures.yaml (each with its reason) are expected; any other
// failure, or a listed scenario that passes, fails the run.
//
// usage: node run.mjs <vorna-quelm binary> <vault dir> <index file> [scenario]
// On node older than 22 the suite is started with the fs.globSync preload
// (fs-globsync.mjs).
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [binary, vault, index, scenario] = process.argv.slice(2);
if (!binary || !vault || !index) {
  console.error("usage: node run.mjs <binary> <vault> <index> [scenario]");
  process.exit(2);
}

const env = { ...process.env, VORNA_VAULT: vault, VORNA_VAULT_INDEX: index };
delete env.VORNA_QUELM_MCP_TOKEN;

// Starts the server and reads its address and token from stderr.
function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(binary, ["mcp", "--http", "127.0.0.1:0"], { env, stdio: ["ignore", "ignore", "pipe"] });
    let err = "";
    const timer = setTimeout(() => reject(new Error("no address from the server: " + err)), 30000);
    child.stderr.on("data", (chunk) => {
      err += chunk;
      const at = err.match(/http:\/\/127\.0\.0\.1:(\d+)\/mcp/);
      const token = err.match(/\): ([0-9a-f]{64})\n/);
      if (at && token) {
        clearTimeout(timer);
        resolve({ child, port: Number(at[1]), token: token[1] });
      }
    });
    child.on("error", reject);
  });
}

// Forwards every request to the server with the token added.
function startProxy(port, token) {
  const proxy = http.createServer((req, res) => {
    const up = http.request(
      {
        host: "127.0.0.1",
        port,
        path: req.url,
        method: req.method,
        headers: { ...req.headers, authorization: "Bearer " + token },
      },
      (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      },
    );
    up.on("error", (e) => {
      res.writeHead(502);
      res.end(String(e));
    });
    req.pipe(up);
  });
  return new Promise((resolve) => proxy.listen(0, "127.0.0.1", () => resolve(proxy)));
}

const server = await startServer();
const proxy = await startProxy(server.port, server.token);
const results = mkdtempSync(join(tmpdir(), "quelm-conformance-"));
const nodeMajor = Number(process.versions.node.split(".")[0]);
const args = [
  ...(nodeMajor < 22 ? ["--import", join(here, "fs-globsync.mjs")] : []),
  join(here, "node_modules/@modelcontextprotocol/conformance/dist/index.js"),
  "server",
  "--url",
  `http://localhost:${proxy.address().port}/mcp`,
  "--expected-failures",
  join(here, "expected-failures.yaml"),
  "--output-dir",
  results,
  ...(scenario ? ["--scenario", scenario] : []),
];
const suite = spawn(process.execPath, args, { cwd: here, stdio: "inherit" });
const status = await new Promise((resolve) => suite.on("close", (code) => resolve(code ?? 1)));
proxy.close();
server.child.kill();
rmSync(results, { recursive: true, force: true });
process.exit(status);
