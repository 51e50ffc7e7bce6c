#!/usr/bin/env python3
"""The same MCP tool call over the two transports: standard input and output,
and Streamable HTTP on one kept-alive connection.

Both servers are started on the same vault and index and kept running; each
round sends one call to each, in turn, so that both see the machine in the
same state. A call is timed from the request's first byte to its answer's
last. Used by the `mcp` workload of bench/harness.py and runnable alone:

    python3 bench/mcp_transports.py --bin build-rel/cli/vorna-quelm \\
        --vault DIR --index FILE --word luthucou --calls 200
"""
import argparse
import http.client
import json
import os
import select
import socket
import statistics
import subprocess
import sys
import time

PROTOCOL = "2025-06-18"
TOKEN = "bench-token-0123456789"


class StdioServer:
    """`vorna-quelm mcp` on pipes: one JSON-RPC message a line."""

    def __init__(self, binary, env):
        self.p = subprocess.Popen([binary, "mcp"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.next_id = 0
        self.request("initialize", {"protocolVersion": PROTOCOL, "capabilities": {},
                                    "clientInfo": {"name": "bench", "version": "1"}})
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def send(self, message):
        self.p.stdin.write(json.dumps(message).encode() + b"\n")
        self.p.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise RuntimeError("the stdio server stopped")
            answer = json.loads(line)
            if answer.get("id") == self.next_id:
                return answer

    def close(self):
        self.p.stdin.close()
        self.p.wait()


class HttpServer:
    """`vorna-quelm mcp --http 127.0.0.1:0`, reached through one kept-alive
    connection (http.client sends a request's headers and body in one write
    and sets TCP_NODELAY)."""

    def __init__(self, binary, env):
        env = dict(env, VORNA_QUELM_MCP_TOKEN=TOKEN)
        self.p = subprocess.Popen([binary, "mcp", "--http", "127.0.0.1:0"], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        port = None
        deadline = time.time() + 30
        while port is None:
            ready, _, _ = select.select([self.p.stderr], [], [], max(0.0, deadline - time.time()))
            line = self.p.stderr.readline() if ready else ""
            if not line:
                self.p.kill()
                raise RuntimeError("the HTTP server did not announce its address")
            if "MCP server at http://" in line:
                port = int(line.rsplit(":", 1)[1].split("/", 1)[0])
        self.conn = http.client.HTTPConnection("127.0.0.1", port)
        self.conn.connect()
        self.conn.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.headers = {"Content-Type": "application/json", "Accept": "application/json, text/event-stream",
                        "Authorization": "Bearer " + TOKEN}
        self.next_id = 0
        self.request("initialize", {"protocolVersion": PROTOCOL, "capabilities": {},
                                    "clientInfo": {"name": "bench", "version": "1"}})
        self.headers["MCP-Protocol-Version"] = PROTOCOL
        self.post({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def post(self, message):
        self.conn.request("POST", "/mcp", body=json.dumps(message).encode(), headers=self.headers)
        response = self.conn.getresponse()
        body = response.read()
        if response.status >= 300:
            raise RuntimeError("HTTP %d: %s" % (response.status, body[:300]))
        if response.getheader("Mcp-Session-Id"):
            self.headers["Mcp-Session-Id"] = response.getheader("Mcp-Session-Id")
        return body

    def request(self, method, params):
        self.next_id += 1
        return json.loads(self.post({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params}))

    def close(self):
        self.conn.close()
        self.p.terminate()
        self.p.wait()


def timed(server, tool, arguments):
    """Wall seconds of one tool call (or, with no tool, one ping)."""
    t0 = time.perf_counter()
    if tool is None:
        answer = server.request("ping", {})
    else:
        answer = server.request("tools/call", {"name": tool, "arguments": arguments})
    wall = time.perf_counter() - t0
    result = answer.get("result")
    if result is None or result.get("isError"):
        raise RuntimeError("%s failed: %s" % (tool or "ping", json.dumps(answer)[:300]))
    return wall


def compare(binary, env, calls, cases):
    """For each (label, tool, arguments): the medians of `calls` calls over
    each transport, alternated call by call, after one warm-up call each. A
    case whose tool is None is a ping: the transports' own cost."""
    stdio, http_ = StdioServer(binary, env), HttpServer(binary, env)
    out = {}
    try:
        for label, tool, arguments in cases:
            timed(stdio, tool, arguments)
            timed(http_, tool, arguments)
            walls = {"stdio": [], "http": []}
            for i in range(calls):
                # Each goes first in half of the rounds.
                for name, server in ((("stdio", stdio), ("http", http_)) if i % 2 else
                                     (("http", http_), ("stdio", stdio))):
                    walls[name].append(timed(server, tool, arguments))
            out[label] = {k: {"median": statistics.median(v), "min": min(v), "max": max(v)} for k, v in walls.items()}
            out[label]["ratio"] = out[label]["http"]["median"] / out[label]["stdio"]["median"]
    finally:
        stdio.close()
        http_.close()
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--vault", required=True)
    ap.add_argument("--index", required=True)
    ap.add_argument("--home", help="HOME and VORNA_HOME for the servers (default: beside the index)")
    ap.add_argument("--word", action="append", required=True, help="a search word (repeatable)")
    ap.add_argument("--calls", type=int, default=100)
    args = ap.parse_args()
    home = args.home or os.path.join(os.path.dirname(os.path.abspath(args.index)), "home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, VORNA_HOME=os.path.join(home, ".vorna"), VORNA_VAULT=args.vault,
               VORNA_VAULT_INDEX=args.index, LC_ALL="C.UTF-8")
    cases = [("ping", None, None)] + [("search " + w, "search", {"query": w}) for w in args.word]
    for label, r in compare(args.bin, env, args.calls, cases).items():
        print("%-28s stdio %8.3f ms  http %8.3f ms  ratio %.2f  (stdio %.3f-%.3f, http %.3f-%.3f)" % (
            label, r["stdio"]["median"] * 1e3, r["http"]["median"] * 1e3, r["ratio"],
            r["stdio"]["min"] * 1e3, r["stdio"]["max"] * 1e3, r["http"]["min"] * 1e3, r["http"]["max"] * 1e3))
    return 0


if __name__ == "__main__":
    sys.exit(main())
