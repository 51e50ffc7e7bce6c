#!/usr/bin/env python3
"""Runs every benchmark workload and prints one table.

Each figure is the median of repeated whole-process runs (hyperfine, one run
beforehand as a warm-up); that warm-up run goes through GNU time, which gives
the peak memory (maximum resident set size). The peers run in the same
invocation, so their figures and ours share the machine's state. Ratios are
what the goals are about; absolute times differ between machines.

Called by bench/run.sh, which builds the program and installs the peers first.
Raw figures go to OUT/results.json, hyperfine's own reports to OUT/logs/, the
table to OUT/table.md and standard output.
"""
import argparse
import glob
import json
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.normpath(os.path.join(HERE, "..", "..", "shared", "corpus"))

# directory names the scan never enters; find prunes the same ones
SKIPPED = [".git", ".build", ".cargo", ".claude", ".next", ".swiftpm", ".venv", ".wrangler", ".zig-cache",
           "Carthage", "DerivedData", "Pods", "__pycache__", "build", "checkouts", "dist", "node_modules",
           "target", "vendor", "venv", "xcuserdata", "zig-out"]

PROFILES = {
    # vault sizes: [search only, reindex --all vs floor, the large vault]
    # links: the notes of the link-heavy vault and of the vault captured into
    "full": {"vaults": [1000, 10000, 100000], "repos": 2000, "dirs": 100000, "pages": None,
             "links": 20000, "capture_into": 100000, "mcp": 100000, "mcp_calls": 30,
             "draw_notes": 10000, "verbs": [10000, 100000],
             "fast_runs": 5, "slow_runs": 3, "peer_page_runs": 1, "page_runs": 5},
    "quick": {"vaults": [200, 1000, 3000], "repos": 100, "dirs": 5000, "pages": 6,
              "links": 2000, "capture_into": 3000, "mcp": 3000, "mcp_calls": 10,
              "draw_notes": 1000, "verbs": [1000, 3000],
              "fast_runs": 5, "slow_runs": 2, "peer_page_runs": 1, "page_runs": 3},
}


def log(msg):
    print("bench: " + msg, file=sys.stderr, flush=True)


class Runner:
    def __init__(self, out):
        self.out = out
        self.logs = os.path.join(out, "logs")
        os.makedirs(self.logs, exist_ok=True)
        self.count = 0

    def peak(self, cmd, env=None, prepare=None, stdout=subprocess.DEVNULL):
        """One run under GNU time: (peak RSS in KiB, wall seconds, exit status)."""
        if prepare:
            subprocess.run(prepare, shell=True, check=True, env=env)
        report = os.path.join(self.logs, "time-v.txt")
        t0 = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-v", "-o", report] + cmd, env=env, stdout=stdout,
                           stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - t0
        kib = 0
        with open(report) as f:
            for line in f:
                if "Maximum resident set size" in line:
                    kib = int(line.rsplit(":", 1)[1])
        return kib, wall, p.returncode

    def times(self, label, cmds, runs, env=None, prepare=None):
        """Median wall seconds of each command (a dict name -> argument list)."""
        self.count += 1
        base = os.path.join(self.logs, "%02d-%s" % (self.count, label))
        args = ["hyperfine", "-N", "--runs", str(runs), "--warmup", "0", "--export-json", base + ".json",
                "--style", "basic", "--ignore-failure"]
        if prepare:
            args += ["--prepare", prepare]
        for name, cmd in cmds.items():
            args += ["-n", name, " ".join(shlex.quote(c) for c in cmd)]
        with open(base + ".txt", "w") as f:
            subprocess.run(args, env=env, stdout=f, stderr=subprocess.STDOUT, check=True)
        with open(base + ".json") as f:
            results = json.load(f)["results"]
        return {r["command"]: r["median"] for r in results}

    def measure(self, label, cmds, runs, env=None, prepare=None):
        """Warm-up run with its peak memory, then the timed runs.
        Returns name -> {"s": median seconds, "kib": peak RSS, "rc": warm-up exit status}."""
        out = {}
        for name, cmd in cmds.items():
            kib, _, rc = self.peak(cmd, env=env, prepare=prepare)
            out[name] = {"kib": kib, "rc": rc}
        for name, s in self.times(label, cmds, runs, env=env, prepare=prepare).items():
            out[name]["s"] = s
        return out


class McpServer:
    """`vorna-quelm mcp` on pipes: one JSON-RPC request a line, answered in turn."""

    def __init__(self, cmd, env):
        self.p = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.next_id = 0
        self.request("initialize", {"protocolVersion": "2025-06-18", "capabilities": {},
                                    "clientInfo": {"name": "bench", "version": "1"}})
        self.send({"jsonrpc": "2.0", "method": "notifications/initialized"})

    def send(self, message):
        self.p.stdin.write(json.dumps(message) + "\n")
        self.p.stdin.flush()

    def request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            line = self.p.stdout.readline()
            check(line, "the MCP server stopped")
            answer = json.loads(line)
            if answer.get("id") == self.next_id:
                check("result" in answer, "MCP error: " + line[:300])
                return answer["result"]

    def call(self, tool, arguments):
        """The tool's result and the wall seconds from sending to the answer."""
        t0 = time.perf_counter()
        result = self.request("tools/call", {"name": tool, "arguments": arguments})
        wall = time.perf_counter() - t0
        check(not result.get("isError"), "tool %s failed: %s" % (tool, json.dumps(result)[:300]))
        return result, wall

    def peak_kib(self):
        with open("/proc/%d/status" % self.p.pid) as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))

    def close(self):
        self.p.stdin.close()
        self.p.wait(timeout=60)


class Table:
    def __init__(self):
        self.rows = []

    def add(self, workload, ours, peer=None, goal=None, note=""):
        """ours/peer: {"s", "kib", "name"}; goal: (kind, factor) where kind is
        "faster" (ours at least factor times faster) or "within" (ours at most
        factor times the peer's time)."""
        self.rows.append({"workload": workload, "ours": ours, "peer": peer, "goal": goal, "note": note})

    @staticmethod
    def fmt_time(s):
        if s is None:
            return "—"
        if s >= 1:
            return "%.2f s" % s
        if s >= 0.01:
            return "%.1f ms" % (s * 1e3)
        return "%.2f ms" % (s * 1e3)

    @staticmethod
    def fmt_mem(kib):
        if not kib:
            return "—"
        return "%.1f MiB" % (kib / 1024) if kib < 1024 * 1024 else "%.2f GiB" % (kib / 1024 / 1024)

    @staticmethod
    def verdict(row):
        ours, peer, goal = row["ours"], row["peer"], row["goal"]
        if not peer or peer.get("s") is None or ours.get("s") is None:
            return "—", "—", "—"
        r = ours["s"] / peer["s"]
        ratio = ("%.1f× faster" % (1 / r)) if r < 1 else ("%.2f× slower" % r)
        if not goal:
            return ratio, "—", "—"
        kind, factor = goal
        if kind == "faster":
            return ratio, "≥%g× faster" % factor, "yes" if r <= 1 / factor else "**no**"
        return ratio, "≤%g×" % factor, "yes" if r <= factor else "**no**"

    def markdown(self):
        lines = ["| workload | ours | peer | peer's time | ratio | goal | met | ours peak RSS | peer peak RSS | note |",
                 "|---|---:|---|---:|---|---|---|---:|---:|---|"]
        for row in self.rows:
            ours, peer = row["ours"], row["peer"] or {}
            ratio, goal, met = self.verdict(row)
            note = row["note"]
            for who, fig in (("ours", ours), ("the peer", peer)):
                if fig.get("rc"):
                    note += "; **%s exited with status %d**" % (who, fig["rc"])
            lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                row["workload"], ours.get("text") or self.fmt_time(ours.get("s")), peer.get("name", "—"),
                peer.get("text") or self.fmt_time(peer.get("s")), ratio, goal, met,
                self.fmt_mem(ours.get("kib")), self.fmt_mem(peer.get("kib")), note.lstrip("; ")))
        return "\n".join(lines) + "\n"


def fmt_n(n):
    return "{:,}".format(n)


class Bench:
    def __init__(self, args):
        self.args = args
        self.p = PROFILES["quick" if args.quick else "full"]
        self.out = os.path.abspath(args.out)
        self.bin = os.path.abspath(args.bin)
        self.run = Runner(self.out)
        self.table = Table()
        self.raw = {"profile": "quick" if args.quick else "full", "started": time.strftime("%Y-%m-%d %H:%M:%S"),
                    "load": " ".join("%.1f" % x for x in os.getloadavg())}
        self.home = os.path.join(self.out, "home")
        os.makedirs(os.path.join(self.home, "projects"), exist_ok=True)

    def env(self, vault=None, index=None):
        e = dict(os.environ)
        e.update({"HOME": self.home, "VORNA_HOME": os.path.join(self.home, ".vorna"),
                  "VORNA_PROJECTS_DIR": os.path.join(self.home, "projects"), "LC_ALL": "C.UTF-8"})
        if vault:
            e["VORNA_VAULT"] = vault
        if index:
            e["VORNA_VAULT_INDEX"] = index
        return e

    # ---- workload 1: the vault at scale ---------------------------------

    def vault(self, n, links=None):
        path = os.path.join(self.out, "vaults", "n%d" % n + ("-links-" + links if links else ""))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        log("vault of %s notes%s" % (fmt_n(n), ", links " + links if links else ""))
        extra = ["--links", links] if links else []
        meta = subprocess.run([sys.executable, os.path.join(HERE, "gen_vault.py"), path, "--notes", str(n)] + extra,
                              check=True, capture_output=True, text=True).stdout
        return path, json.loads(meta)

    def index_files(self, db):
        return " ".join(shlex.quote(db + s) for s in ("", "-wal", "-shm"))

    def vault_workloads(self):
        sizes = self.p["vaults"]
        fast, slow = self.p["fast_runs"], self.p["slow_runs"]
        idx_dir = os.path.join(self.out, "index")
        os.makedirs(idx_dir, exist_ok=True)
        q = self.bin
        for k, n in enumerate(sizes):
            vault, meta = self.vault(n)
            db = os.path.join(idx_dir, "n%d.db" % n)
            env = self.env(vault, db)
            tag = "%s notes" % fmt_n(n)
            self.raw["vault-%d" % n] = meta
            if k < 2:
                log("reindex --all, %s" % tag)
                cmds = {"ours": [q, "reindex", "--all"]}
                floor_db = os.path.join(idx_dir, "floor-n%d.db" % n)
                floor_sql = (
                    "CREATE VIRTUAL TABLE vault_fts USING fts5(path UNINDEXED, title, body);"
                    "INSERT INTO vault_fts (path, title, body) SELECT name, name, data FROM fsdir(%s) "
                    "WHERE name LIKE '%%.md' AND (mode & 61440) = 32768;" % sql_text(vault))
                res = self.run.measure("reindex-all-n%d" % n, cmds, slow, env=env,
                                       prepare="rm -f " + self.index_files(db))
                floor = self.run.measure("floor-n%d" % n, {"floor": ["sqlite3", floor_db, floor_sql]}, slow,
                                         env=env, prepare="rm -f " + self.index_files(floor_db))
                self.table.add("`reindex --all`, " + tag, res["ours"],
                               dict(floor["floor"], name="floor: read files + one FTS5 bulk insert (sqlite3)"),
                               ("within", 3) if k == 1 else None)
                self.raw["reindex-all-%d" % n] = {"ours": res, "floor": floor}
            else:
                log("reindex --all, %s (one run)" % tag)
                subprocess.run("rm -f " + self.index_files(db), shell=True, check=True)
                kib, wall, rc = self.run.peak([q, "reindex", "--all"], env=env)
                check(rc == 0, "reindex --all failed on " + tag)
                self.table.add("`reindex --all`, " + tag + " (one run)", {"s": wall, "kib": kib}, None, None,
                               "vault text %s; peak RSS is %.1f%% of it" % (
                                   Table.fmt_mem(meta["bytes"] // 1024), 100.0 * kib * 1024 / meta["bytes"]))
                self.raw["reindex-all-%d" % n] = {"s": wall, "kib": kib}
            counts = subprocess.run([q, "reindex", "--json"], env=env, capture_output=True, text=True).stdout
            self.raw["reindex-counts-%d" % n] = counts.strip()
            if k == 2:
                self.incremental_reindex(vault, env, n, counts)
            words = ["mid"] if k < 2 else ["common", "mid", "rare"]
            for w in words:
                word = meta["queries"][w]
                log("search %s (%s word), %s" % (word, w, tag))
                match = '"%s"*' % word
                sql = ("SELECT n.path, n.title, n.folder, snippet(vault_fts, 2, '', '', ' … ', 12) "
                       "FROM vault_fts f JOIN vault_notes n ON n.path = f.path "
                       "WHERE vault_fts MATCH %s ORDER BY rank LIMIT 10;" % sql_text(match))
                res = self.run.measure("search-%s-n%d" % (w, n), {
                    "ours": [q, "search", word],
                    "rg": ["rg", "-i", "-l", word, vault],
                    "sqlite3": ["sqlite3", db, sql],
                }, fast, env=env)
                hits = subprocess.run(["rg", "-i", "-l", word, vault], capture_output=True, text=True).stdout
                label = "`search` %s word (%s notes hold it), %s" % (w, fmt_n(hits.count("\n")), tag)
                big = k == 2
                self.table.add(label, res["ours"], dict(res["rg"], name="`rg -i -l`"),
                               ("faster", 20) if big else None)
                self.table.add(label, res["ours"], dict(res["sqlite3"], name="`sqlite3` shell, same FTS query"),
                               ("within", 3) if big else None)
                self.raw["search-%s-%d" % (w, n)] = res
            if k == 2:
                log("list and doctor, %s" % tag)
                res = self.run.measure("list-doctor-n%d" % n, {
                    "list": [q, "list"], "doctor": [q, "doctor"]}, fast, env=env)
                self.table.add("`list`, " + tag, res["list"])
                self.table.add("`doctor`, " + tag, res["doctor"])
                self.raw["list-doctor-%d" % n] = res
                log("note capture, %s" % tag)
                body = os.path.join(self.out, "capture-body.md")
                with open(body, "w") as f:
                    f.write(capture_body())
                inbox = os.path.join(vault, "+Inbox")
                cleanup = "rm -f %s/bench-capture*.md" % shlex.quote(inbox)
                res = self.run.measure("note-n%d" % n, {
                    "ours": [q, "note", "Bench capture", "--folder", "inbox", "--tags", "bench", "--file", body],
                }, fast, env=env)
                subprocess.run(cleanup, shell=True, check=True)
                subprocess.run([q, "reindex"], env=env, check=True, stdout=subprocess.DEVNULL)
                res["ours"]["name"] = "—"
                self.table.add("`note` capture (4 KB body, one secret), " + tag, res["ours"], None, None,
                               "goal: interactive, tens of ms — %s" % (
                                   "met" if res["ours"]["s"] < 0.1 else "**not met**"))
                self.raw["note-%d" % n] = res

    def incremental_reindex(self, vault, env, n, counts):
        """`reindex` with nothing changed beside `find` stating every note."""
        log("incremental reindex, %s notes" % fmt_n(n))
        res = self.run.measure("reindex-incr-n%d" % n, {
            "ours": [self.bin, "reindex"],
            "find": ["find", vault, "-type", "f", "-name", "*.md", "-printf", "%s %T@\n"],
        }, self.p["fast_runs"], env=env)
        self.table.add("incremental `reindex`, nothing changed, %s notes" % fmt_n(n), res["ours"],
                       dict(res["find"], name="`find` stating every note"), ("within", 2),
                       "reports " + counts.strip())
        self.raw["reindex-incr-%d" % n] = res

    # ---- workload 1b: links, tags, tag filters and mv ---------------------

    def links_workload(self):
        """links, tags and list --tag on the largest vault of the profile, and
        mv of a note that 1,000 other notes link to."""
        n = self.p["vaults"][-1]
        fast, slow = self.p["fast_runs"], self.p["slow_runs"]
        vault, meta = self.vault(n)
        db = os.path.join(self.out, "index", "links-n%d.db" % n)
        os.makedirs(os.path.dirname(db), exist_ok=True)
        env = self.env(vault, db)
        q = self.bin
        tag = "%s notes" % fmt_n(n)
        subprocess.run("rm -f " + self.index_files(db), shell=True, check=True)
        subprocess.run([q, "reindex", "--all"], env=env, check=True, stdout=subprocess.DEVNULL)
        top = subprocess.run(["sqlite3", db, "SELECT dst_path FROM vault_links WHERE dst_path != '' "
                              "GROUP BY dst_path ORDER BY count(*) DESC, dst_path LIMIT 1"],
                             capture_output=True, text=True, check=True).stdout.strip()
        check(top != "", "no resolved link in the benchmark vault")
        log("links %s, %s" % (top, tag))
        p = sql_text(top)
        same_sql = ("SELECT l.dst_name, n.path, l.kind FROM vault_links l LEFT JOIN vault_notes n "
                    "ON n.path = l.dst_path AND l.dst_path != '' WHERE l.src_path = %s ORDER BY l.rowid; "
                    "SELECT src_path, dst_name, kind FROM vault_links WHERE dst_path = %s "
                    "ORDER BY src_path, rowid;" % (p, p))
        res = self.run.measure("links-n%d" % n, {"ours": [q, "links", top],
                                                  "sqlite3": ["sqlite3", db, same_sql]}, fast, env=env)
        backlinks = subprocess.run([q, "links", top], env=env, capture_output=True, text=True).stdout
        self.table.add("`links <path>` (%d backlinks), %s" % (backlinks.count("\nin\t") + backlinks.startswith("in\t"),
                                                             tag),
                       res["ours"], dict(res["sqlite3"], name="`sqlite3` shell, same two queries"), ("within", 2))
        self.raw["links-%d" % n] = res

        log("tags, %s" % tag)
        res = self.run.measure("tags-n%d" % n, {
            "ours": [q, "tags"],
            "sqlite3": ["sqlite3", db, "SELECT tags FROM vault_notes WHERE tags != '';"]}, fast, env=env)
        self.table.add("`tags`, " + tag, res["ours"], dict(res["sqlite3"], name="`sqlite3` shell, same query"),
                       ("within", 2))
        self.raw["tags-%d" % n] = res
        tags = subprocess.run([q, "tags"], env=env, capture_output=True, text=True, check=True).stdout.splitlines()
        check(len(tags) > 1, "the benchmark vault has no tags")
        some = tags[1].split("\t")[0]
        log("list --tag %s, %s" % (some, tag))
        res = self.run.measure("list-tag-n%d" % n, {
            "ours": [q, "list", "--tag", some], "list": [q, "list"]}, fast, env=env)
        self.table.add("`list --tag %s`, %s" % (some, tag), res["ours"], dict(res["list"], name="`list`"),
                       ("within", 2))
        self.raw["list-tag-%d" % n] = res

        # mv: a target note and 1,000 notes linking to it by file name (so
        # each is rewritten), copied afresh before every run.
        base = os.path.join(self.out, "mv-base")
        work = os.path.join(self.out, "mv-work")
        base_db = os.path.join(self.out, "index", "mv-base.db")
        work_db = os.path.join(self.out, "index", "mv-work.db")
        shutil.rmtree(base, ignore_errors=True)
        shutil.copytree(vault, base, symlinks=True)
        with open(os.path.join(base, "Raw", "bench-target.md"), "w") as f:
            f.write("A note that a thousand others cite.\n")
        links_dir = os.path.join(base, "Wiki", "Entities", "bench-linkers")
        os.makedirs(links_dir, exist_ok=True)
        for i in range(1000):
            with open(os.path.join(links_dir, "linker-%04d.md" % i), "w") as f:
                f.write("---\ntitle: Linker %d\n---\n\nSee [[bench-target|the target]] and [[bench-target#Top]].\n" % i)
        # An index records the vault it was built for: build it at the path
        # the timed runs use, or each run would start by rebuilding it.
        shutil.rmtree(work, ignore_errors=True)
        shutil.copytree(base, work, symlinks=True)
        subprocess.run("rm -f %s %s" % (self.index_files(base_db), self.index_files(work_db)), shell=True, check=True)
        subprocess.run([q, "reindex", "--all"], env=self.env(work, work_db), check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(work_db, base_db)
        # hyperfine -N runs the preparation without a shell: give it one. The
        # sync leaves no dirty pages of the copy for the timed run to flush.
        prepare = "sh -c " + shlex.quote("rm -rf %s %s && cp -a %s %s && cp %s %s && sync" % (
            shlex.quote(work), self.index_files(work_db), shlex.quote(base), shlex.quote(work),
            shlex.quote(base_db), shlex.quote(work_db)))
        log("mv of a note with 1,000 linking notes, %s" % tag)
        env_mv = self.env(work, work_db)
        res = self.run.measure("mv-n%d" % n, {"ours": [q, "mv", "Raw/bench-target.md", "Raw/bench-renamed.md"]},
                               slow, env=env_mv, prepare=prepare)
        out = subprocess.run([q, "links", "Raw/bench-renamed.md"], env=env_mv, capture_output=True,
                             text=True).stdout
        res["ours"]["name"] = "—"
        self.table.add("`mv` of a note 1,000 notes link to (all rewritten), " + tag, res["ours"], None, None,
                       "goal: under 3 s — %s; %d backlinks after the move" % (
                           "met" if res["ours"]["s"] < 3 else "**not met**", out.count("in\t")))
        self.raw["mv-%d" % n] = res
    # ---- workload: import and audit --------------------------------------

    def import_workload(self):
        """`import` of a 10,000-note tree from outside the vault against `reindex --all` of the
        same notes, and `audit` against `reindex --all` (which reads and parses every note)."""
        n = 10000
        src, meta = self.vault(n)
        idx_dir = os.path.join(self.out, "index")
        os.makedirs(idx_dir, exist_ok=True)
        db = os.path.join(idx_dir, "import-src-n%d.db" % n)
        target = os.path.join(self.out, "import-target")
        target_db = os.path.join(idx_dir, "import-target.db")
        slow = self.p["slow_runs"]
        tag = "%s notes" % fmt_n(n)
        log("import vs reindex --all, %s" % tag)
        imp = self.run.measure("import-n%d" % n, {"ours": [self.bin, "import", src]}, slow,
                               env=self.env(target, target_db),
                               prepare="rm -rf %s %s" % (shlex.quote(target), self.index_files(target_db)))
        rx = self.run.measure("import-reindex-n%d" % n, {"reindex": [self.bin, "reindex", "--all"]}, slow,
                              env=self.env(src, db), prepare="rm -f " + self.index_files(db))
        self.table.add("`import` of an outside tree, " + tag, imp["ours"],
                       dict(rx["reindex"], name="`reindex --all` of the same notes"), ("within", 3))
        log("audit vs reindex --all, %s" % tag)
        aud = self.run.measure("audit-n%d" % n, {"ours": [self.bin, "audit"]}, self.p["fast_runs"],
                               env=self.env(src, db))
        self.table.add("`audit`, " + tag, aud["ours"],
                       dict(rx["reindex"], name="`reindex --all` (reads and parses every note)"), ("within", 2))
        self.raw["import-%d" % n] = {"import": imp, "reindex": rx, "audit": aud}
    # ---- workload 1b: links ----------------------------------------------

    def link_cost_workload(self):
        """A link-heavy vault rebuilt beside the same vault without its links'
        brackets, and a capture with links timed beside one without."""
        q, n = self.bin, self.p["links"]
        idx_dir = os.path.join(self.out, "index")
        os.makedirs(idx_dir, exist_ok=True)
        heavy, heavy_meta = self.vault(n, "heavy")
        plain, _ = self.vault(n, "plain")
        heavy_db, plain_db = (os.path.join(idx_dir, "n%d-links-%s.db" % (n, k)) for k in ("heavy", "plain"))
        log("reindex --all, %s notes with and without links" % fmt_n(n))
        # one hyperfine call per vault, alternating, so both see the same load
        res = {}
        for run in range(self.p["slow_runs"]):
            for name, vault, db in (("links", heavy, heavy_db), ("no links", plain, plain_db)):
                subprocess.run("rm -f " + self.index_files(db), shell=True, check=True)
                kib, wall, rc = self.run.peak([q, "reindex", "--all"], env=self.env(vault, db))
                res.setdefault(name, []).append({"s": wall, "kib": kib, "rc": rc})
        fig = {k: {"s": statistics.median(r["s"] for r in v), "kib": max(r["kib"] for r in v),
                   "rc": max(r["rc"] for r in v)} for k, v in res.items()}
        links = int(subprocess.run(["sqlite3", heavy_db, "SELECT count(*) FROM vault_links"],
                                   capture_output=True, text=True).stdout or 0)
        self.table.add("`reindex --all`, %s notes, %s links" % (fmt_n(n), fmt_n(links)), fig["links"],
                       dict(fig["no links"], name="same vault, link brackets removed"), ("within", 1.5),
                       "median of %d alternating runs" % self.p["slow_runs"])
        self.raw["links-reindex-%d" % n] = {"runs": res, "links": links, "bytes": heavy_meta["bytes"]}

        m = self.p["capture_into"]
        vault, _ = self.vault(m)
        db = os.path.join(idx_dir, "n%d.db" % m)
        subprocess.run([q, "reindex"], env=self.env(vault, db), check=True, stdout=subprocess.DEVNULL)
        self.capture_pair(vault, db, m)

    def capture_pair(self, vault, db, m):
        """`note` with 25 links (23 to existing titles, 2 dangling) timed
        beside the same capture with the links' brackets removed."""
        q = self.bin
        env = self.env(vault, db)
        titles = subprocess.run(["sqlite3", db, "SELECT title FROM vault_notes ORDER BY path LIMIT 23 OFFSET 7"],
                                capture_output=True, text=True, check=True).stdout.splitlines()
        body = "Notes from the reading group.\n\n" + "".join(
            "- see [[%s]]\n" % t for t in titles + ["Missing Topic 1", "Missing Topic 2"])
        bodies = {}
        for name, text in (("links", body), ("no links", body.replace("[[", "").replace("]]", ""))):
            bodies[name] = os.path.join(self.out, "capture-%s.md" % name.replace(" ", "-"))
            with open(bodies[name], "w") as f:
                f.write(text)
        log("note capture with and without 25 links, %s notes" % fmt_n(m))
        res = self.run.measure("note-links-n%d" % m, {
            name: [q, "note", "Bench capture", "--folder", "inbox", "--file", path] for name, path in bodies.items()
        }, self.p["fast_runs"], env=env)
        subprocess.run("rm -f %s/bench-capture*.md" % shlex.quote(os.path.join(vault, "+Inbox")), shell=True,
                       check=True)
        subprocess.run([q, "reindex"], env=env, check=True, stdout=subprocess.DEVNULL)
        res["no links"]["name"] = "same capture, link brackets removed"
        self.table.add("`note` capture with 25 links, %s notes" % fmt_n(m), res["links"], res["no links"],
                       ("within", 1.5), "goal also: under 30 ms — %s" % (
                           "met" if res["links"]["s"] < 0.03 else "**not met**"))
        self.raw["note-links-%d" % m] = res

    # ---- workload 1c: a million notes -------------------------------------

    def million_workload(self):
        """The ordinary vault at a million notes (about 4 GB): one rebuild
        beside the floor, then the everyday verbs on its index."""
        n = self.args.million
        q, fast = self.bin, self.p["fast_runs"]
        idx_dir = os.path.join(self.out, "index")
        os.makedirs(idx_dir, exist_ok=True)
        vault, meta = self.vault(n)
        db = os.path.join(idx_dir, "n%d.db" % n)
        floor_db = os.path.join(idx_dir, "floor-n%d.db" % n)
        env = self.env(vault, db)
        tag = "%s notes" % fmt_n(n)
        self.raw["vault-%d" % n] = {k: v for k, v in meta.items() if k not in ("not_utf8", "no_read_permission")}

        if self.args.reuse_index and os.path.exists(db):
            log("reusing the index of %s (no rebuild, no floor)" % tag)
            self.million_verbs(vault, meta, db, env, n, tag)
            return
        log("reindex --all, %s (one run) and the floor" % tag)
        subprocess.run("rm -f " + self.index_files(db), shell=True, check=True)
        kib, wall, rc = self.run.peak([q, "reindex", "--all"], env=env)
        check(rc == 0, "reindex --all failed on " + tag)
        floor_sql = (
            "CREATE VIRTUAL TABLE vault_fts USING fts5(path UNINDEXED, title, body);"
            "INSERT INTO vault_fts (path, title, body) SELECT name, name, data FROM fsdir(%s) "
            "WHERE name LIKE '%%.md' AND (mode & 61440) = 32768;" % sql_text(vault))
        subprocess.run("rm -f " + self.index_files(floor_db), shell=True, check=True)
        fkib, fwall, frc = self.run.peak(["sqlite3", floor_db, floor_sql], env=env)
        subprocess.run("rm -f " + self.index_files(floor_db), shell=True, check=True)
        self.table.add("`reindex --all`, %s (one run each)" % tag, {"s": wall, "kib": kib, "rc": rc},
                       {"s": fwall, "kib": fkib, "rc": frc,
                        "name": "floor: read files + one FTS5 bulk insert (sqlite3)"}, ("within", 3),
                       "vault text %s; peak RSS goal under 256 MiB — %s" % (
                           Table.fmt_mem(meta["bytes"] // 1024), "met" if kib < 256 * 1024 else "**not met**"))
        self.raw["reindex-all-%d" % n] = {"ours": {"s": wall, "kib": kib}, "floor": {"s": fwall, "kib": fkib}}
        self.million_verbs(vault, meta, db, env, n, tag)

    def million_verbs(self, vault, meta, db, env, n, tag):
        """The everyday verbs on the million-note index."""
        q, fast = self.bin, self.p["fast_runs"]
        counts = subprocess.run([q, "reindex", "--json"], env=env, capture_output=True, text=True).stdout

        self.incremental_reindex(vault, env, n, counts)

        for w in ("common", "mid", "rare"):
            word = meta["queries"][w]
            log("search %s (%s word), %s" % (word, w, tag))
            sql = ("SELECT n.path, n.title, n.folder, snippet(vault_fts, 2, '', '', ' … ', 12) "
                   "FROM vault_fts f JOIN vault_notes n ON n.path = f.path "
                   "WHERE vault_fts MATCH %s ORDER BY rank LIMIT 10;" % sql_text('"%s"*' % word))
            res = self.run.measure("search-%s-n%d" % (w, n), {
                "ours": [q, "search", word], "sqlite3": ["sqlite3", db, sql]}, fast, env=env)
            hits = subprocess.run(["sqlite3", db, "SELECT count(*) FROM vault_fts WHERE vault_fts MATCH %s;"
                                   % sql_text('"%s"*' % word)], capture_output=True, text=True).stdout.strip()
            self.table.add("`search` %s word (%s notes hold it), %s" % (w, fmt_n(int(hits or 0)), tag),
                           res["ours"], dict(res["sqlite3"], name="`sqlite3` shell, same FTS query"),
                           ("within", 1.5))
            self.raw["search-%s-%d" % (w, n)] = res

        log("list, doctor, links, tags, %s" % tag)
        top = subprocess.run(["sqlite3", db, "SELECT dst_path FROM vault_links WHERE dst_path != '' "
                              "GROUP BY dst_path ORDER BY count(*) DESC, dst_path LIMIT 1"],
                             capture_output=True, text=True, check=True).stdout.strip()
        res = self.run.measure("verbs-n%d" % n, {
            "list": [q, "list"], "doctor": [q, "doctor"], "links": [q, "links", top], "tags": [q, "tags"],
            "tags-sqlite3": ["sqlite3", db, "SELECT tags FROM vault_notes WHERE tags != '';"]}, fast, env=env)
        self.table.add("`list`, " + tag, res["list"])
        self.table.add("`doctor`, " + tag, res["doctor"])
        self.table.add("`links <path>`, " + tag, res["links"], None, None, "the most linked note, " + top)
        self.table.add("`tags`, " + tag, res["tags"], dict(res["tags-sqlite3"], name="`sqlite3` shell, same query"),
                       ("within", 2))
        self.raw["verbs-%d" % n] = res
        self.capture_pair(vault, db, n)

    # ---- workload 1d: verbs that scale ------------------------------------

    def verbs_workload(self):
        """mv, links --unresolved, import, audit and a one-note reindex on a
        link-heavy vault at each size of the profile, each beside its floor."""
        for n in self.args.verbs or self.p["verbs"]:
            vault, _ = self.vault(n, "heavy")
            self.verbs_at(n, vault, os.path.join(self.out, "index", "verbs-n%d.db" % n), everything=True)

    def verbs_million_workload(self):
        """mv and the one-note reindex at a million notes, on the vault (and
        the index, when there is one) of the million workload."""
        n = self.args.million
        vault, _ = self.vault(n)
        self.verbs_at(n, vault, os.path.join(self.out, "index", "n%d.db" % n), everything=False)

    @staticmethod
    def add_bench_notes(vault):
        """Notes the verbs work on, written into the vault (idempotently): for
        `mv`, a target 1,000 notes link to and one a single note links to, each
        twice (ours, and the floor's own copy, so that both start alike); for
        `reindex`, a note changed between runs."""
        linkers = os.path.join(vault, "Wiki", "Entities", "bench-verbs")
        os.makedirs(linkers, exist_ok=True)
        for who in ("", "floor-"):
            for stem, count in (("target", 1000), ("lone", 1)):
                for old in glob.glob(os.path.join(vault, "Raw", "bench-%s%s*.md" % (who, stem))):
                    os.remove(old)
                with open(os.path.join(vault, "Raw", "bench-%s%s.md" % (who, stem)), "w") as f:
                    f.write("A note that %d others cite.\n" % count)
                for i in range(count):
                    with open(os.path.join(linkers, "%s%s-linker-%04d.md" % (who, stem, i)), "w") as f:
                        f.write("---\ntitle: %s %s linker %d\n---\n\nSee [[bench-%s%s|the target]] and "
                                "[[bench-%s%s#Top]].\n" % (who, stem, i, who, stem, who, stem))
        with open(os.path.join(vault, "Raw", "bench-edited.md"), "w") as f:
            f.write("# Bench edited\n\nA note changed between runs: walrus tusk.\n")

    def verbs_at(self, n, vault, db, everything):
        q, fast, slow = self.bin, self.p["fast_runs"], self.p["slow_runs"]
        tag = "%s notes%s" % (fmt_n(n), ", link-heavy" if everything else "")
        env = self.env(vault, db)
        self.add_bench_notes(vault)
        if os.path.exists(db):
            log("reindex of the bench notes, %s" % tag)
            subprocess.run([q, "reindex"], env=env, check=True, stdout=subprocess.DEVNULL)
        else:
            log("reindex --all, %s (one run, not timed)" % tag)
            subprocess.run([q, "reindex", "--all"], env=env, check=True, stdout=subprocess.DEVNULL)
        raw = self.raw.setdefault("verbs-%d" % n, {})
        # mv and its floor, each undone before every run (ours by moving back)
        for stem, linked in (("target", "1,000 notes"), ("lone", "1 note")):
            old, new = "bench-%s" % stem, "bench-%s-moved" % stem
            fold, fnew = "bench-floor-%s" % stem, "bench-floor-%s-moved" % stem

            def floor(a, b):
                # rewrite every link to a, then move the file
                return ("cd %s && rg -l -F '[[%s' . | xargs -r sed -i 's/\\[\\[%s\\([]|#]\\)/[[%s\\1/g' "
                        "&& mv Raw/%s.md Raw/%s.md" % (shlex.quote(vault), a, a, b, a, b))

            undo = ("if [ -e %s ]; then %s mv Raw/%s.md Raw/%s.md >/dev/null; fi; "
                    "if [ -e %s ]; then %s; fi" % (
                        shlex.quote(os.path.join(vault, "Raw", new + ".md")), shlex.quote(q), new, old,
                        shlex.quote(os.path.join(vault, "Raw", fnew + ".md")), floor(fnew, fold)))
            log("mv of a note linked from %s, %s" % (linked, tag))
            res = self.run.measure("verbs-mv-%s-n%d" % (stem, n), {
                "ours": [q, "mv", "Raw/%s.md" % old, "Raw/%s.md" % new],
                "floor": ["sh", "-c", floor(fold, fnew)]}, slow, env=env, prepare="sh -c " + shlex.quote(undo))
            subprocess.run(["sh", "-c", undo], env=env, check=True)
            back = subprocess.run([q, "links", "Raw/%s.md" % old], env=env, capture_output=True, text=True).stdout
            self.table.add("`mv` of a note linked from %s, %s" % (linked, tag), res["ours"],
                           dict(res["floor"], name="`rg -l` + `sed -i` + `mv`"), ("within", 2),
                           "%d backlinks after moving back" % back.count("in\t"))
            raw["mv-" + stem] = res
        # the floor's edits are indexed before the next measurements
        subprocess.run([q, "reindex"], env=env, check=True, stdout=subprocess.DEVNULL)
        if everything:
            self.verbs_queries(n, vault, db, env, tag, raw)
        # one changed note: text added (every old word stays), or a word of
        # its own replaced (which leaves the index with the old text)
        edited = shlex.quote(os.path.join(vault, "Raw", "bench-edited.md"))
        for how, change in (
                ("a line added", "printf 'walrus tusk\\n' >> %s" % edited),
                ("its own word replaced",
                 "printf '# Bench edited\\n\\nbenchword%%s walrus tusk\\n' $(date +%%s%%N) > %s" % edited)):
            log("reindex after one note changed (%s), %s" % (how, tag))
            res = self.run.measure("verbs-reindex-%s-n%d" % (how.split()[-1], n), {
                "ours": [q, "reindex"],
                "find": ["find", vault, "-type", "f", "-name", "*.md", "-printf", "%s %T@\n"]}, fast, env=env,
                prepare="sh -c " + shlex.quote(change))
            counts = subprocess.run([q, "reindex", "--json"], env=env, capture_output=True, text=True).stdout
            self.table.add("`reindex` after one note changed (%s), %s" % (how, tag), res["ours"],
                           dict(res["find"], name="`find` stating every note"), ("within", 2),
                           "then: " + counts.strip())
            raw["reindex-" + how] = res

    def verbs_queries(self, n, vault, db, env, tag, raw):
        """links --unresolved, audit and import beside their floors."""
        q, fast, slow = self.bin, self.p["fast_runs"], self.p["slow_runs"]
        log("links --unresolved, %s" % tag)
        res = self.run.measure("verbs-unresolved-n%d" % n, {
            "ours": [q, "links", "--unresolved"],
            "sqlite3": ["sqlite3", db, "SELECT src_path, dst_name FROM vault_links WHERE dst_path = '';"]},
            fast, env=env)
        self.table.add("`links --unresolved`, " + tag, res["ours"],
                       dict(res["sqlite3"], name="`sqlite3` shell listing empty targets"), ("within", 2))
        raw["unresolved"] = res

        patterns = os.path.join(self.out, "redact-patterns.txt")
        with open(patterns, "w") as f:
            subprocess.run([os.path.join(os.path.dirname(self.args.redact_bin), "bench_redact_patterns")],
                           stdout=f, check=True)
        log("audit, %s" % tag)
        res = self.run.measure("verbs-audit-n%d" % n, {
            "ours": [q, "audit"],
            # rg answers 1 when nothing matched
            "rg": ["sh", "-c", "rg -U -c -f %s %s; [ $? -le 1 ]" % (shlex.quote(patterns), shlex.quote(vault))]},
            fast if n <= 10000 else slow, env=env)
        self.table.add("`audit`, " + tag, res["ours"],
                       dict(res["rg"], name="`rg -U -c -f` with the redactor's patterns"), ("within", 2))
        raw["audit"] = res

        log("import, %s" % tag)
        target, floor_target = (os.path.join(self.out, "verbs", "import-%s-n%d" % (k, n)) for k in ("ours", "floor"))
        target_db, floor_db = (os.path.join(self.out, "index", "verbs-import-%s-n%d.db" % (k, n))
                               for k in ("ours", "floor"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        clean = "rm -rf %s %s %s %s" % (shlex.quote(target), shlex.quote(floor_target), self.index_files(target_db),
                                        self.index_files(floor_db))
        res = self.run.measure("verbs-import-n%d" % n, {
            "ours": [q, "import", vault],
            "floor": ["sh", "-c", "cp -r %s %s && VORNA_VAULT=%s VORNA_VAULT_INDEX=%s exec %s reindex --all "
                      ">/dev/null" % (shlex.quote(vault), shlex.quote(floor_target), shlex.quote(floor_target),
                                      shlex.quote(floor_db), shlex.quote(q))]},
            slow if n <= 10000 else 1, env=self.env(target, target_db), prepare="sh -c " + shlex.quote(clean))
        subprocess.run(["sh", "-c", clean], check=True)
        kib = res["ours"]["kib"]
        self.table.add("`import` of the vault into an empty one, " + tag, res["ours"],
                       dict(res["floor"], name="`cp -r` + `reindex --all`"), ("within", 1.5),
                       "peak RSS goal at most 256 MiB — %s" % ("met" if kib <= 256 * 1024 else "**not met**"))
        raw["import"] = res

    # ---- workload 2: clipping -------------------------------------------

    def clip_workload(self):
        pages_dir = os.path.join(CORPUS, "web-pages")
        pages = []
        with open(os.path.join(pages_dir, "INDEX.tsv")) as f:
            header = f.readline().rstrip("\n").split("\t")
            for line in f:
                row = dict(zip(header, line.rstrip("\n").split("\t")))
                pages.append((row["page"], int(row["source_bytes"]), row["url"]))
        if self.p["pages"]:
            # a spread of sizes: the smallest few and the largest
            by_size = sorted(pages, key=lambda p: p[1])
            pages = by_size[: self.p["pages"] - 1] + by_size[-1:]
        peers = os.path.join(HERE, "peers")
        per_page = {}
        for name, size, url in pages:
            html = os.path.join(pages_dir, name, "source.html")
            log("extract %s (%s bytes)" % (name, fmt_n(size)))
            cmds = {"ours": [self.bin, "extract", "--html-file", html, "--url", url],
                    "readability": ["node", os.path.join(peers, "readability.mjs"), html, url],
                    "defuddle": ["node", os.path.join(peers, "defuddle.mjs"), html, url]}
            env = self.env()
            res = {}
            for tool, cmd in cmds.items():
                kib, _, rc = self.run.peak(cmd, env=env)
                res[tool] = {"kib": kib, "rc": rc}
                runs = self.p["page_runs"] if tool == "ours" else self.p["peer_page_runs"]
                res[tool]["s"] = self.run.times("extract-%s-%s" % (tool, name), {tool: cmd}, runs, env=env)[tool]
            per_page[name] = dict(res, bytes=size)
        self.raw["clip"] = per_page
        names = sorted(per_page)
        med = lambda tool, key: statistics.median(per_page[p][tool][key] for p in names)
        ours = {"s": med("ours", "s"), "kib": med("ours", "kib")}
        failed = {t: [p for p in names if per_page[p][t]["rc"] != 0] for t in ("ours", "readability", "defuddle")}
        for tool, label in (("readability", "Readability + jsdom + turndown"), ("defuddle", "defuddle + linkedom")):
            ratios = [per_page[p][tool]["s"] / per_page[p]["ours"]["s"] for p in names]
            mem_ratios = [per_page[p][tool]["kib"] / per_page[p]["ours"]["kib"] for p in names]
            peer = {"s": med(tool, "s"), "kib": med(tool, "kib"), "name": label}
            note = ("median of per-page ratios %.1f× (slowest page of ours: %.1f×); peak RSS: median page %.1f× "
                    "less than the peer's, goal ≥5× — %s" % (
                        statistics.median(ratios), min(ratios), statistics.median(mem_ratios),
                        "met" if statistics.median(mem_ratios) >= 5 else "**not met**"))
            if failed[tool]:
                note += "; peer failed on " + ", ".join(failed[tool])
            self.table.add("`extract`, median page of %d" % len(names), ours, peer, ("faster", 20), note)
        if failed["ours"]:
            self.table.rows[-1]["note"] += "; OURS failed on " + ", ".join(failed["ours"])

    # ---- workload 3: redaction ------------------------------------------

    def redaction_workload(self):
        log("redaction (bench_redact)")
        report = os.path.join(self.out, "logs", "redact.json")
        subprocess.run([self.args.redact_bin, "--benchmark_format=json", "--benchmark_out=" + report,
                        "--benchmark_out_format=json", "--benchmark_repetitions=3",
                        "--benchmark_report_aggregates_only=true"],
                       check=True, stdout=subprocess.DEVNULL)
        with open(report) as f:
            data = json.load(f)
        rate = {}
        for b in data["benchmarks"]:
            if b.get("aggregate_name") == "median":
                rate[b["run_name"]] = b["bytes_per_second"]
        self.raw["redact"] = rate
        prose = rate["Prose"]
        mb = 1e6
        size = 5 << 20
        self.table.add("redaction, 5 MiB of prose", {"s": size / prose, "text": "%.0f MB/s" % (prose / mb)},
                       None, None, "goal ≥100 MB/s — %s" % ("met" if prose >= 100 * mb else "**not met**"))
        notes = {
            "JwtStartsNoFullStop": "issue shape: \"eyJ\" repeated, no full stop",
            "KeyIdentifierNoSign": "issue shape: \"KEY\" repeated, no \"=\"",
            "KeyIdentifierWordsNoSign": "issue shape: a long identifier of KEY words, no \"=\"",
            "PrivateKeyBeginsNoEnd": "issue shape: begin markers, no end marker",
            "AwsPrefixRun": "\"AKIA\" repeated: every 20 bytes are a real key id, so 262,144 "
                            "secrets are redacted (a digest and a placeholder each), not a backtracking case",
        }
        for name, r in rate.items():
            if name == "Prose":
                continue
            self.table.add("redaction, 5 MiB shaped `%s`" % name,
                           {"s": size / r, "text": "%.0f MB/s" % (r / mb)},
                           {"s": size / prose, "name": "prose, same run", "text": "%.0f MB/s" % (prose / mb)},
                           ("within", 3), notes.get(name, ""))

    # ---- workload 4: machine-layer scan ---------------------------------

    def tree(self):
        tree = os.path.join(self.out, "trees", "r%d" % self.p["repos"])
        os.makedirs(os.path.dirname(tree), exist_ok=True)
        log("work tree of %s repositories" % fmt_n(self.p["repos"]))
        meta = json.loads(subprocess.run(
            [sys.executable, os.path.join(HERE, "gen_tree.py"), tree, "--repos", str(self.p["repos"]),
             "--dirs", str(self.p["dirs"])], check=True, capture_output=True, text=True).stdout)
        self.raw["tree"] = meta
        return tree, meta

    def scan_workload(self):
        tree, meta = self.tree()
        prune = []
        for name in SKIPPED:
            prune += ["-name", name, "-o"]
        find = ["find", tree, "-type", "d", "("] + prune[:-1] + [")", "-prune", "-o", "-print"]
        env = self.env()
        log("graph --scan")
        res = self.run.measure("graph-scan", {"ours": [self.bin, "graph", "--scan", "--root", tree],
                                              "find": find}, self.p["slow_runs"] + 2, env=env)
        summary = subprocess.run([self.bin, "graph", "--scan", "--root", tree], env=env, capture_output=True,
                                 text=True).stdout.splitlines()[:1]
        self.raw["graph-scan"] = dict(res, summary=summary)
        self.table.add("`graph --scan`, %s repositories, %s directories, %s files" % (
            fmt_n(meta["repos"]), fmt_n(meta["dirs"]), fmt_n(meta["files"])), res["ours"],
            dict(res["find"], name="`find`, same names pruned"), ("within", 2),
            "reports: " + (summary[0].split(" across")[0] if summary else "nothing"))

    # ---- workload 7: the MCP server -----------------------------------

    def indexed_vault(self, n):
        """The vault of n notes and its index, built when missing: vault, its
        metadata, index file, environment and a label."""
        vault, meta = self.vault(n)
        db = os.path.join(self.out, "index", "n%d.db" % n)
        os.makedirs(os.path.dirname(db), exist_ok=True)
        env = self.env(vault, db)
        tag = "%s notes" % fmt_n(n)
        if not os.path.exists(db):
            log("reindex --all, %s" % tag)
            subprocess.run([self.bin, "reindex", "--all"], env=env, check=True, stdout=subprocess.DEVNULL)
        return vault, meta, db, env, tag

    def mcp_workload(self):
        """A `search` tool call answered by a running `mcp` server against the
        `search` verb run as its own process, and the server's peak memory
        over 1,000 calls in a row."""
        n = self.p["mcp"]
        vault, meta, db, env, tag = self.indexed_vault(n)
        words = {w: meta["queries"][w] for w in ("common", "mid", "rare")}
        server = McpServer([self.bin, "mcp"], env)
        raw = {}
        for w, word in words.items():
            log("search %s (%s word) by tool call and by verb, %s" % (word, w, tag))
            verb = self.run.measure("mcp-verb-%s-n%d" % (w, n), {"ours": [self.bin, "search", word, "--json"]},
                                    self.p["fast_runs"], env=env)["ours"]
            server.call("search", {"query": word})  # warm-up, as hyperfine's first run is
            walls = [server.call("search", {"query": word})[1] for _ in range(self.p["mcp_calls"])]
            tool = {"s": statistics.median(walls)}
            self.table.add("`search` tool call through `mcp`, %s word, %s (median of %d calls)" % (
                w, tag, len(walls)), tool, dict(verb, name="`search WORD --json`, its own process"),
                ("within", 1.5), "server's calls min %s, max %s" % (
                    Table.fmt_time(min(walls)), Table.fmt_time(max(walls))))
            raw[w] = {"word": word, "tool_s": walls, "verb": verb}
        server.close()

        log("search by tool call over Streamable HTTP and over stdio, %s" % tag)
        import mcp_transports
        transports = mcp_transports.compare(self.bin, env, self.p["mcp_calls"] * 3, [
            (w, "search", {"query": word}) for w, word in words.items()])
        for w, r in transports.items():
            self.table.add("`search` tool call over Streamable HTTP (one kept-alive connection), %s word, %s" % (
                w, tag), {"s": r["http"]["median"]}, {"s": r["stdio"]["median"], "name": "the same call over stdio"},
                ("within", 1.5), "medians of %d calls each, alternated" % (self.p["mcp_calls"] * 3))
        raw["transports"] = transports

        log("1,000 tool calls in a row, %s" % tag)
        server = McpServer([self.bin, "mcp"], env)
        first = server.call("search", {"query": words["mid"]})[0]["structuredContent"]["hits"]
        check(first, "no hit to read")
        cycle = [("search", {"query": words["common"]}), ("search", {"query": words["mid"]}),
                 ("search", {"query": words["rare"]}), ("read", {"path": first[0]["path"]}), ("list", {})]
        peaks = {}
        for i in range(1, 1001):
            tool, arguments = cycle[i % len(cycle)]
            server.call(tool, arguments)
            if i in (10, 100, 1000):
                peaks[i] = server.peak_kib()
        server.close()
        raw["peak_kib"] = peaks
        self.table.add("`mcp` server, 1,000 tool calls in a row (search ×3, read, list), " + tag,
                       {"s": None, "kib": peaks[1000], "text": "—"}, None, None,
                       "peak RSS after 10 / 100 / 1,000 calls: %s" % " / ".join(
                           Table.fmt_mem(peaks[k]) for k in (10, 100, 1000)))
        self.raw["mcp-%d" % n] = raw

    # ---- workload 5: drawings ---------------------------------------------

    def draw_workload(self):
        """graph --scan drawn as SVG and as a page on the benchmark tree, and
        links --graph drawn as SVG on a link-heavy vault; goal: each under 30 s."""
        q, slow = self.bin, self.p["slow_runs"]
        tree, meta = self.tree()
        env = self.env()
        for fmt in ("svg", "html"):
            log("graph --scan --format %s" % fmt)
            res = self.run.measure("draw-scan-%s" % fmt, {
                "ours": [q, "graph", "--scan", "--root", tree, "--format", fmt],
                "report": [q, "graph", "--scan", "--root", tree]}, slow, env=env)
            res["report"]["name"] = "`graph --scan` (the text report: the scan alone)"
            self.table.add("`graph --scan --format %s`, %s repositories" % (fmt, fmt_n(meta["repos"])), res["ours"],
                           res["report"], None, "goal: under 30 s — %s" % (
                               "met" if res["ours"]["s"] < 30 else "**not met**"))
            self.raw["draw-scan-%s" % fmt] = res
        n = self.p["draw_notes"]
        vault, _ = self.vault(n, "heavy")
        db = os.path.join(self.out, "index", "draw-n%d-links-heavy.db" % n)
        os.makedirs(os.path.dirname(db), exist_ok=True)
        env = self.env(vault, db)
        subprocess.run("rm -f " + self.index_files(db), shell=True, check=True)
        subprocess.run([q, "reindex", "--all"], env=env, check=True, stdout=subprocess.DEVNULL)
        log("links --graph --format svg, %s notes" % fmt_n(n))
        res = self.run.measure("draw-links-n%d" % n, {
            "ours": [q, "links", "--graph", "--format", "svg"], "dot": [q, "links", "--graph"]}, slow, env=env)
        res["dot"]["name"] = "`links --graph` (DOT text: no layout)"
        json_line = subprocess.run([q, "links", "--graph", "--json"], env=env, capture_output=True, text=True,
                                   check=True).stdout
        g = json.loads(json_line)
        self.table.add("`links --graph --format svg`, %s notes (link-heavy)" % fmt_n(n), res["ours"], res["dot"], None,
                       "%s notes, %s links, %s dangling targets; goal: under 30 s — %s" % (
                           fmt_n(len(g["notes"])), fmt_n(len(g["links"])), fmt_n(len(g["unresolved"])),
                           "met" if res["ours"]["s"] < 30 else "**not met**"))
        self.raw["draw-links-%d" % n] = res

    # ---- workload 8: the language server ---------------------------------

    def lsp_workload(self):
        """Completion after `[[` and a few letters, and definition on a
        wikilink, asked of a running `lsp` server over the large vault: the
        95th percentile of many requests (goal: under 20 ms), beside the
        `path` verb's whole start-up as the floor (bench/lsp_bench.py)."""
        n = self.p["mcp"]
        vault, _, db, env, tag = self.indexed_vault(n)
        requests = 100 if self.raw["profile"] == "quick" else 500
        log("lsp completion and definition, %d requests each, %s" % (requests, tag))
        floor = self.run.measure("lsp-path-n%d" % n, {"path": [self.bin, "path"]}, self.p["fast_runs"], env=env)
        res = json.loads(subprocess.run(
            [sys.executable, os.path.join(HERE, "lsp_bench.py"), "--bin", self.bin, "--vault", vault, "--index", db,
             "--requests", str(requests)], env=env, check=True, capture_output=True, text=True).stdout)
        for kind, what in (("completion", "completion after `[[` and 2–5 letters"),
                           ("definition", "definition on a wikilink")):
            r = res[kind]
            self.table.add("`lsp` %s, %s (95th percentile of %d requests)" % (what, tag, r["count"]),
                           {"s": r["p95"] / 1e3, "kib": res["peak_kib"]},
                           dict(floor["path"], name="`path`, its own process (start-up)"), None,
                           "p50 %s, p99 %s, max %s; first request (loads the notes) %s; goal: p95 under 20 ms — %s" % (
                               Table.fmt_time(r["p50"] / 1e3), Table.fmt_time(r["p99"] / 1e3),
                               Table.fmt_time(r["max"] / 1e3), Table.fmt_time(r["first"] / 1e3),
                               "met" if r["p95"] < 20 else "**not met**"))
        self.raw["lsp-%d" % n] = dict(res, floor=floor["path"])

    def go(self):
        everyday = {"vault", "links", "linkcost", "clip", "redact", "scan", "import", "mcp", "lsp", "draw"}
        only = set(self.args.only.split(",")) if self.args.only else everyday
        t0 = time.time()
        steps = [("vault", self.vault_workloads), ("links", self.links_workload), ("linkcost", self.link_cost_workload),
                 ("redact", self.redaction_workload), ("scan", self.scan_workload), ("clip", self.clip_workload),
                 ("import", self.import_workload), ("mcp", self.mcp_workload), ("lsp", self.lsp_workload),
                 ("draw", self.draw_workload), ("verbs", self.verbs_workload), ("million", self.million_workload),
                 ("verbs-million", self.verbs_million_workload)]
        for name, step in steps:
            if name in only:
                step()
                # what was measured so far survives a later failure or a stop
                self.raw["seconds"] = round(time.time() - t0, 1)
                self.save()
        print("\n".join(self.environment()) + "\n\n" + self.table.markdown())
        log("done in %.0f s; raw figures in %s" % (time.time() - t0, os.path.join(self.out, "results.json")))


    def environment(self):
        """What the figures were measured on, as a few Markdown lines."""
        def first_line(cmd):
            try:
                r = subprocess.run(cmd, capture_output=True, text=True)
                return (r.stdout or r.stderr).strip().splitlines()[0]
            except (OSError, IndexError):
                return "?"
        cpu = "?"
        try:
            with open("/proc/cpuinfo") as f:
                cpu = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
        except (OSError, StopIteration):
            pass
        peers = {}
        for name in ("@mozilla/readability", "jsdom", "turndown", "defuddle", "linkedom"):
            try:
                with open(os.path.join(HERE, "peers", "node_modules", name, "package.json")) as f:
                    peers[name] = json.load(f)["version"]
            except OSError:
                peers[name] = "?"
        return [
            "- profile: %s; started %s; load average at start %s" % (
                self.raw["profile"], self.raw["started"], self.raw["load"]),
            "- machine: %s, %d cores, %s" % (cpu, os.cpu_count() or 0, first_line(["uname", "-sr"])),
            "- tools: %s; %s; sqlite3 %s; node %s; %s" % (
                first_line(["hyperfine", "--version"]), first_line(["rg", "--version"]),
                first_line(["sqlite3", "--version"]).split(" ")[0], first_line(["node", "--version"]),
                first_line(["find", "--version"])),
            "- peers: " + ", ".join("%s %s" % kv for kv in peers.items()),
        ]

    def save(self):
        with open(os.path.join(self.out, "table.md"), "w") as f:
            f.write("\n".join(self.environment()) + "\n\n" + self.table.markdown())
        with open(os.path.join(self.out, "results.json"), "w") as f:
            json.dump(self.raw, f, indent=1)


def sql_text(s):
    return "'" + s.replace("'", "''") + "'"


def check(ok, msg):
    if not ok:
        raise SystemExit("bench: " + msg)


def capture_body():
    para = ("Compute-optimal training balances model size against the number of training tokens. "
            "The notes below collect what the reading group said about scaling laws, with links to "
            "[[Scaling Laws]] and [[Data Mixtures]]. ")
    return (para * 16) + "\nThe staging key was AKIAIOSFODNN7EXAMPLE before rotation.\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True, help="the vorna-quelm program (a Release build)")
    ap.add_argument("--redact-bin", required=True, help="the bench_redact program")
    ap.add_argument("--out", default=os.path.join(HERE, "out"))
    ap.add_argument("--quick", action="store_true", help="small sizes, fewer runs")
    ap.add_argument("--only", help="comma-separated subset of vault,links,linkcost,clip,redact,scan,import,mcp,lsp,draw,"
                    "verbs, million (never run unless named: about an hour and 22 GB of disk), verbs-million "
                    "(mv and a one-note reindex on the million vault; never run unless named)")
    ap.add_argument("--verbs", type=lambda v: [int(x) for x in v.split(",")],
                    help="verbs: the vault sizes, comma-separated, in place of the profile's")
    ap.add_argument("--million", type=int, default=1000000, help="notes in the vault of the million workload")
    ap.add_argument("--reuse-index", action="store_true",
                    help="million: time the verbs on the index an earlier run built (no rebuild, no floor)")
    args = ap.parse_args()
    for tool in ("hyperfine", "rg", "sqlite3", "node", "find"):
        check(shutil.which(tool) is not None, tool + " is missing: run bash bench/setup.sh")
    check(os.path.exists("/usr/bin/time"), "GNU time is missing: run bash bench/setup.sh")
    Bench(args).go()


if __name__ == "__main__":
    main()
