#!/usr/bin/env python3
"""Extraction quality on the corpus pages: token-shingle precision, recall
and F1 of `extract` against each page's expected text, beside Mozilla
Readability (with jsdom) and defuddle run through node on the same pages.

usage: bench/quality.py --bin build/cli/vorna-quelm [--peers bench/peers]
                        [--corpus DIR] [--out bench/out/quality.md] [--no-peers]
                        [--cost RUNS]

Expected text: a Readability test page's expected.html as text, or an
article-extraction-benchmark page's articleBody. Pages without either are
left out. Each extractor's Markdown has its link and image targets and the
commands of its TeX formulas removed before scoring (the targets and the
commands are not article text). Tokens are lower-cased
runs of word characters, and every Han, kana or Hangul character is a token
of its own; shingles are runs of four tokens, counted as a multiset.

The node drivers read the page as UTF-8 text decoded here as `extract`
decodes it (valid UTF-8 as such, else by a byte-order mark or a meta
charset in the first 1,024 bytes), so jsdom does not guess; `extract` reads
the page file as it is.

--cost RUNS adds a second table: per page, the wall time (median of RUNS
runs) and peak resident set size (the largest of them, from GNU time) of `extract --html-file` against one
uncached run of the Readability driver on the same page, and their medians
over the pages; written to OUT with "-cost" before the extension.
"""
import argparse
import collections
import html.parser
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("QUELM_CORPUS_DIR", "/work/shared/corpus")
SHINGLE = 4

CJK = r"\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff"
TOKEN = re.compile(r"[%s]|[^\W%s]+" % (CJK, CJK))


def tokens(text):
    return TOKEN.findall(text.lower())


def shingles(toks):
    if len(toks) < SHINGLE:
        return collections.Counter([tuple(toks)]) if toks else collections.Counter()
    return collections.Counter(tuple(toks[i:i + SHINGLE]) for i in range(len(toks) - SHINGLE + 1))


def score(expected, got):
    e, g = shingles(tokens(expected)), shingles(tokens(got))
    overlap = sum((e & g).values())
    p = overlap / sum(g.values()) if g else 0.0
    r = overlap / sum(e.values()) if e else 0.0
    f = 2 * p * r / (p + r) if p + r else 0.0
    return p, r, f


def tex_text(match):
    """A formula's text without its TeX commands; dollars around plain text
    (two prices on a line) are left as they are."""
    tex = match.group(0)
    if not re.search(r"[\\^_{]", tex):
        return tex
    tex = re.sub(r"\\(?:begin|end)\{[A-Za-z*]+\}", " ", tex)
    return re.sub(r"\\[A-Za-z]+|[_^{}]", " ", tex)


def markdown_text(md):
    md = re.sub(r"\]\((?:[^()\s]|\([^()]*\))*(?:\s+\"[^\"]*\")?\)", "]", md)  # link targets
    md = re.sub(r"(?<!\\)\$\$[^$\n]+\$\$|(?<!\\)\$[^$\s][^$\n]*?(?<!\\)\$", tex_text, md)  # formulas
    md = re.sub(r"<[^>]+>", " ", md)  # kept raw HTML (images and the like)
    return md


class _Text(html.parser.HTMLParser):
    BLOCK = {"p", "div", "br", "li", "h1", "h2", "h3", "h4", "h5", "h6", "tr", "td", "th",
             "pre", "blockquote", "section", "article", "figcaption", "dd", "dt"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts, self.skip = [], 0

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"):
            self.skip += 1
        if tag in self.BLOCK:
            self.parts.append("\n")

    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.skip:
            self.skip -= 1
        if tag in self.BLOCK:
            self.parts.append("\n")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def html_text(text):
    p = _Text()
    p.feed(text)
    return "".join(p.parts)


def declared_charset(raw):
    try:
        raw.decode("utf-8")
        return "utf-8"  # valid UTF-8 throughout: re-encoded, whatever it declares
    except UnicodeDecodeError:
        pass
    if raw.startswith(b"\xef\xbb\xbf"):
        return "utf-8"
    if raw.startswith(b"\xff\xfe"):
        return "utf-16-le"
    if raw.startswith(b"\xfe\xff"):
        return "utf-16-be"
    m = re.search(rb"<meta[^>]+charset\s*=\s*[\"']?([A-Za-z0-9_.:-]+)", raw[:1024], re.I)
    return m.group(1).decode("ascii").lower() if m else "utf-8"


def page_rows(corpus, page_set):
    """(name, folder, url) of each page of a set: web-pages from its
    INDEX.tsv; readability-pages, which has none, at the address that
    suite gives its pages."""
    base = os.path.join(corpus, page_set)
    if page_set == "readability-pages":
        for name in sorted(os.listdir(base)):
            if os.path.isdir(os.path.join(base, name)):
                yield name, os.path.join(base, name), "http://fakehost/test/page.html"
        return
    with open(os.path.join(base, "INDEX.tsv"), encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            yield row["page"], os.path.join(base, row["page"]), row["url"]


def pages(corpus, page_sets=("web-pages",)):
    for page_set in page_sets:
        for name, d, url in page_rows(corpus, page_set):
            row = {"page": name, "url": url}
            expected = None
            if os.path.exists(os.path.join(d, "expected.html")):
                with open(os.path.join(d, "expected.html"), encoding="utf-8") as e:
                    expected = html_text(e.read())
            elif os.path.exists(os.path.join(d, "ground-truth.json")):
                with open(os.path.join(d, "ground-truth.json"), encoding="utf-8") as e:
                    expected = json.load(e)["articleBody"]
            if expected is not None:
                yield row["page"], os.path.join(d, "source.html"), row["url"], expected


def run_ours(binary, page, url):
    t = time.perf_counter()
    out = subprocess.run([binary, "extract", "--html-file", page, "--url", url, "--json"],
                         capture_output=True, timeout=120)
    s = time.perf_counter() - t
    if out.returncode != 0:
        return "", s, out.stderr.decode("utf-8", "replace").strip()
    return json.loads(out.stdout)["markdown"], s, ""


def run_peer(peers, driver, utf8_page, url):
    t = time.perf_counter()
    out = subprocess.run(["node", os.path.join(peers, driver), utf8_page, url],
                         capture_output=True, timeout=300, cwd=peers)
    s = time.perf_counter() - t
    if out.returncode != 0:
        return "", s, out.stderr.decode("utf-8", "replace").strip().splitlines()[-1:]
    return json.loads(out.stdout)["markdown"], s, ""


def measure(cmd, cwd=None):
    """One whole-process run: (wall seconds, peak RSS in KiB, exit status).
    The peak comes from GNU time, whose small process forks the command: a
    child forked from this Python process would report Python's own size."""
    with tempfile.NamedTemporaryFile("r") as report:
        t = time.perf_counter()
        out = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
        s = time.perf_counter() - t
        return s, int(report.read().split()[-1]), out.returncode


def cost_row(binary, peers, page, utf8_page, url, runs):
    ours = [measure([binary, "extract", "--html-file", page, "--url", url]) for _ in range(runs)]
    peer = measure(["node", os.path.join(peers, "readability.mjs"), utf8_page, url], cwd=peers)
    failed = any(r[2] != 0 for r in ours) or peer[2] != 0
    return {"ours_s": median([r[0] for r in ours]), "ours_kib": max(r[1] for r in ours),
            "peer_s": peer[0], "peer_kib": peer[1], "failed": failed}


def median(xs):
    xs = sorted(xs)
    n = len(xs)
    return xs[n // 2] if n % 2 else (xs[n // 2 - 1] + xs[n // 2]) / 2


def cost_table(costs):
    lines = ["| page | `extract` | its peak RSS | Readability + jsdom | its peak RSS | time ratio | RSS ratio |",
             "|---|---:|---:|---:|---:|---:|---:|"]
    mib = lambda kib: "%.1f MiB" % (kib / 1024)
    for name, c in costs:
        lines.append("| %s%s | %.1f ms | %s | %.0f ms | %s | %.1f× | %.1f× |" % (
            name, " (a run failed)" if c["failed"] else "", c["ours_s"] * 1000, mib(c["ours_kib"]),
            c["peer_s"] * 1000, mib(c["peer_kib"]), c["peer_s"] / c["ours_s"], c["peer_kib"] / c["ours_kib"]))
    col = lambda k: median([c[k] for _, c in costs])
    time_ratio = col("peer_s") / col("ours_s")
    rss_ratio = col("peer_kib") / col("ours_kib")
    lines.append("| **median of %d** | %.1f ms | %s | %.0f ms | %s | %.1f× | %.1f× |" % (
        len(costs), col("ours_s") * 1000, mib(col("ours_kib")), col("peer_s") * 1000, mib(col("peer_kib")),
        time_ratio, rss_ratio))
    lines.append("| median of the per-page ratios | | | | | %.1f× | %.1f× |" % (
        median([c["peer_s"] / c["ours_s"] for _, c in costs]),
        median([c["peer_kib"] / c["ours_kib"] for _, c in costs])))
    lines.append("")
    lines.append("Goals on the median page: at least 20× faster (%s, %.1f×) and at most 1/10 of the peak "
                 "memory (%s, %.1f× less)." % ("met" if time_ratio >= 20 else "**not met**", time_ratio,
                                               "met" if rss_ratio >= 10 else "**not met**", rss_ratio))
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--peers", default=os.path.join(HERE, "peers"))
    ap.add_argument("--corpus", default=CORPUS)
    ap.add_argument("--out", default=os.path.join(HERE, "out", "quality.md"))
    ap.add_argument("--no-peers", action="store_true")
    ap.add_argument("--only", help="comma-separated page names")
    ap.add_argument("--set", default="web-pages", choices=["web-pages", "readability-pages", "all"],
                    help="the corpus pages to score (all: both sets)")
    ap.add_argument("--cost", type=int, metavar="RUNS", help="also measure time and peak RSS against Readability")
    args = ap.parse_args()

    tools = ["ours"] if args.no_peers else ["ours", "readability", "defuddle"]
    rows, times, costs = [], collections.defaultdict(list), []
    only = set(args.only.split(",")) if args.only else None
    with tempfile.TemporaryDirectory() as tmp:
        sets = ("web-pages", "readability-pages") if args.set == "all" else (args.set,)
        for name, page, url, expected in pages(args.corpus, sets):
            if only and name not in only:
                continue
            raw = open(page, "rb").read()
            utf8 = os.path.join(tmp, name + ".html")
            with open(utf8, "w", encoding="utf-8") as f:
                f.write(raw.decode(declared_charset(raw), "replace"))
            row = {"page": name}
            for tool in tools:
                if tool == "ours":
                    md, s, err = run_ours(args.bin, page, url)
                else:
                    # The peers are pinned: their output per page is kept and reused.
                    cache = os.path.join(os.path.dirname(args.out), "peer-cache", tool, name + ".json")
                    if os.path.exists(cache):
                        with open(cache, encoding="utf-8") as c:
                            md, s = json.load(c)
                    else:
                        md, s, err = run_peer(args.peers, tool + ".mjs", utf8, url)
                        os.makedirs(os.path.dirname(cache), exist_ok=True)
                        with open(cache, "w", encoding="utf-8") as c:
                            json.dump([md, s], c)
                times[tool].append(s)
                row[tool] = score(expected, markdown_text(md)) + (len(md.strip()) == 0,)
            rows.append(row)
            if args.cost:
                costs.append((name, cost_row(args.bin, args.peers, page, utf8, url, args.cost)))
            print(name, " ".join("%s=%.3f" % (t, row[t][2]) for t in tools), file=sys.stderr)

    lines = ["| page | " + " | ".join("%s P / R / F1" % t for t in tools) + " |",
             "|---|" + "---|" * len(tools)]
    for row in rows:
        cells = []
        for t in tools:
            p, r, f, empty = row[t]
            cells.append("%.3f / %.3f / **%.3f**%s" % (p, r, f, " (empty)" if empty else ""))
        lines.append("| %s | %s |" % (row["page"], " | ".join(cells)))
    n = len(rows)
    mean = lambda t, i: sum(r[t][i] for r in rows) / n
    lines.append("| **mean of %d** | %s |" % (n, " | ".join(
        "%.3f / %.3f / **%.3f**" % (mean(t, 0), mean(t, 1), mean(t, 2)) for t in tools)))
    lines.append("| pages with empty content | %s |" % " | ".join(
        str(sum(1 for r in rows if r[t][3])) for t in tools))
    lines.append("| pages with F1 < 0.5 | %s |" % " | ".join(
        str(sum(1 for r in rows if r[t][2] < 0.5)) for t in tools))
    lines.append("| median seconds per page (process) | %s |" % " | ".join(
        "%.3f" % median(times[t]) for t in tools))
    table = "\n".join(lines)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(table + "\n")
    print(table)
    if costs:
        table = cost_table(costs)
        base, ext = os.path.splitext(args.out)
        with open(base + "-cost" + ext, "w", encoding="utf-8") as f:
            f.write(table + "\n")
        print()
        print(table)


if __name__ == "__main__":
    main()
