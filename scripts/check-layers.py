#!/usr/bin/env python3
"""Fails when an #include crosses a layer the wrong way, or a room below the
faces reads the environment or the terminal.

The layers are the block between the `layers` markers in ARCHITECTURE.md:
`room: rooms it may include` (and, in turn, what those may include).
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
doc = (root / "ARCHITECTURE.md").read_text(encoding="utf-8")
block = re.search(r"<!-- layers: begin -->(.*?)<!-- layers: end -->", doc, re.S)
if not block:
    sys.exit("check-layers: ARCHITECTURE.md has no layers block")
direct = {}
for line in block.group(1).splitlines():
    m = re.match(r"^([a-z_]+):\s*(.*)$", line.strip())
    if m:
        direct[m.group(1)] = m.group(2).split()

def reach(room, seen=None):
    seen = set() if seen is None else seen
    for below in direct.get(room, []):
        if below not in seen:
            seen.add(below)
            reach(below, seen)
    return seen

allowed = {room: reach(room) | {room} for room in direct}
free = {"tests", "fuzz", "bench"}
# The faces, and the test support that stands in for a user.
faces = {"cli", "mcp_server", "lsp_server", "testing"}
# What only a face may do: read the environment, ask whether a stream is a
# terminal, write to the standard streams.
face_only = re.compile(r"\b(getenv|secure_getenv|isatty|std::cout|std::cerr|printf|puts|fputs)\s*\(|\bstd::c(out|err)\b")
include = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')
problems = []
for path in sorted(root.rglob("*")):
    if path.suffix not in (".h", ".cpp") or "build" in path.relative_to(root).parts[0]:
        continue
    rel = path.relative_to(root)
    room = rel.parts[0]
    if room in free or len(rel.parts) < 2 or "node_modules" in rel.parts:
        continue
    if room not in allowed:
        problems.append(f"{rel}: the room {room}/ is not in ARCHITECTURE.md's layers")
        continue
    ok = set(allowed[room])
    test_file = path.name.endswith("_test.cpp") or path.name.startswith("test_")
    if test_file:
        ok |= {"testing"} | allowed["testing"]
    for n, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        code = line.split("//", 1)[0]
        if room not in faces and not test_file and face_only.search(code):
            problems.append(f"{rel}:{n}: only the faces read the environment or the terminal or print")
        m = include.match(line)
        if m and m.group(1) in allowed and m.group(1) not in ok:
            problems.append(f"{rel}:{n}: {room}/ may not include {m.group(1)}/")
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
