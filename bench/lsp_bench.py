#!/usr/bin/env python3
"""Times `vorna-quelm lsp` answering completion and definition, as an editor asks.

Starts the server on pipes over an indexed vault, initializes it, then sends
many requests one at a time and measures each from sending to its answer:

- completion after `[[` and a few letters (2 to 5 of a real title's first
  word, cycling through titles sampled from the vault), in an open scratch
  note that is not on disk;
- definition on each wikilink of a few real notes (opened as the editor
  would), so every answer resolves a link to a note.

The first request of a kind pays for loading the notes from the index; it is
reported apart ("first") and left out of the percentiles.

Prints one JSON object: for each kind the count, first, p50, p95, p99 and max
in milliseconds, and the server's peak resident memory in KiB.

usage: lsp_bench.py --bin BIN --vault DIR --index DB [--requests N] [--seed S]
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import time


class LspClient:
    """The server on pipes: Content-Length framed JSON-RPC."""

    def __init__(self, cmd, env, root):
        self.p = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        self.next_id = 0
        self.request("initialize", {"processId": os.getpid(), "rootUri": uri_of(root), "capabilities": {}})
        self.notify("initialized", {})

    def send(self, message):
        body = json.dumps(message).encode()
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.p.stdin.flush()

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def read(self):
        length = None
        while True:
            line = self.p.stdout.readline()
            if not line:
                raise SystemExit("lsp_bench: the server stopped")
            line = line.strip()
            if not line:
                if length is not None:
                    break
                continue
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        return json.loads(self.p.stdout.read(length))

    def request(self, method, params):
        """The result and the wall seconds from sending to the answer."""
        self.next_id += 1
        t0 = time.perf_counter()
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            answer = self.read()
            if answer.get("id") == self.next_id and "method" not in answer:
                wall = time.perf_counter() - t0
                if "error" in answer:
                    raise SystemExit("lsp_bench: %s failed: %s" % (method, json.dumps(answer)[:300]))
                return answer["result"], wall

    def peak_kib(self):
        with open("/proc/%d/status" % self.p.pid) as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        self.p.stdin.close()
        self.p.wait(timeout=60)


def uri_of(path):
    return "file://" + os.path.realpath(path)


def note_files(vault):
    for folder, _, files in os.walk(vault):
        for name in files:
            if name.endswith(".md") and name != "VAULT.md":
                yield os.path.join(folder, name)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except (OSError, UnicodeDecodeError):
        return None


def sample_notes(vault, rng, count):
    files = sorted(note_files(vault))
    rng.shuffle(files)
    out = []
    for path in files:
        text = read_text(path)
        if text is not None:
            out.append((path, text))
        if len(out) == count:
            break
    return out


def title_of(text):
    m = re.search(r"^title: *(.+)$", text, re.M) or re.search(r"^# +(.+)$", text, re.M)
    return m.group(1).strip().strip("\"'") if m else None


def utf16_len(s):
    return len(s.encode("utf-16-le")) // 2


def percentiles(walls):
    ms = sorted(w * 1e3 for w in walls)

    def at(q):
        return round(ms[min(len(ms) - 1, int(q * len(ms)))], 3)

    return {"count": len(ms), "p50": at(0.50), "p95": at(0.95), "p99": at(0.99), "max": round(ms[-1], 3)}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--vault", required=True)
    ap.add_argument("--index", required=True)
    ap.add_argument("--requests", type=int, default=500, help="requests of each kind")
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    env = dict(os.environ, VORNA_VAULT=args.vault, VORNA_VAULT_INDEX=args.index)
    notes = sample_notes(args.vault, rng, 300)
    words = [t.split()[0] for t in (title_of(text) for _, text in notes) if t and t.split()]
    if not words:
        raise SystemExit("lsp_bench: no titles in the vault")
    typed = [w[:rng.randint(2, 5)] for w in words]

    client = LspClient([args.bin, "lsp"], env, args.vault)
    result = {}

    # Completion: one line per query in a scratch note, the cursor after it.
    scratch = os.path.join(os.path.realpath(args.vault), "Raw", "lsp-bench-scratch.md")
    lines = ["[[" + t for t in typed]
    client.notify("textDocument/didOpen", {"textDocument": {
        "uri": uri_of(scratch), "languageId": "markdown", "version": 1, "text": "\n".join(lines) + "\n"}})
    walls, first, items = [], None, 0
    for i in range(args.requests + 1):
        line = i % len(lines)
        answer, wall = client.request("textDocument/completion", {
            "textDocument": {"uri": uri_of(scratch)},
            "position": {"line": line, "character": utf16_len(lines[line])}})
        if first is None:
            first = wall
        else:
            walls.append(wall)
            items += len(answer["items"])
    result["completion"] = dict(percentiles(walls), first=round(first * 1e3, 3),
                                mean_items=round(items / max(1, len(walls)), 1))

    # Definition: the middle of every wikilink of the sampled notes, in turn.
    sites = []
    for path, text in notes:
        opened = False
        for n, line in enumerate(text.split("\n")):
            for m in re.finditer(r"\[\[[^\[\]\n]+\]\]", line):
                if not opened:
                    client.notify("textDocument/didOpen", {"textDocument": {
                        "uri": uri_of(path), "languageId": "markdown", "version": 1, "text": text}})
                    opened = True
                sites.append((path, n, utf16_len(line[:(m.start() + m.end()) // 2])))
        if len(sites) >= args.requests + 1:
            break
    if not sites:
        raise SystemExit("lsp_bench: no wikilinks in the sampled notes")
    walls, first, found = [], None, 0
    for i in range(args.requests + 1):
        path, line, character = sites[i % len(sites)]
        answer, wall = client.request("textDocument/definition", {
            "textDocument": {"uri": uri_of(path)}, "position": {"line": line, "character": character}})
        if first is None:
            first = wall
        else:
            walls.append(wall)
            found += answer is not None
    result["definition"] = dict(percentiles(walls), first=round(first * 1e3, 3),
                                resolved=round(found / max(1, len(walls)), 3))
    result["peak_kib"] = client.peak_kib()
    client.close()
    json.dump(result, sys.stdout)
    print()


if __name__ == "__main__":
    main()
