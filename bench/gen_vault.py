#!/usr/bin/env python3
"""Builds a reproducible synthetic vault for the benchmarks.

The same seed and note count give the same files, byte for byte, with the same
modification times. Notes are about 4 KB of text whose words follow a Zipf-like
frequency law, with a frontmatter header (in the three list syntaxes the reader
accepts), tags, wikilinks between notes (some with aliases or headings, some to
notes that do not exist), spread over the six folder directories in
subdirectories of a few hundred notes. A few files are not valid UTF-8, a few
have no read permission (which only stops a reader that is not root) and a few
are dangling symbolic links (which stop every reader).

Writes OUT_DIR.json beside the vault (not inside it, where a text search
would see it): the counts and the query words picked at
fixed frequency ranks, so the harness searches for the same words every run.

With --links heavy, notes link as a wiki does: 20 to 30 wikilinks a note
(aliases, headings, a tenth to notes that do not exist, a twentieth of the
titles not ASCII); --links plain writes the same vault with every link's
brackets removed, so that the two differ only in their links.

usage: gen_vault.py OUT_DIR --notes N [--seed S] [--links heavy|plain]
"""
import argparse
import itertools
import json
import os
import random
import shutil
import sys

VERSION = 3  # bump when the output changes, so that cached vaults are rebuilt

FOLDERS = [  # directory, type word, share of the notes
    ("+Inbox", "inbox", 0.08),
    ("Raw", "raw", 0.47),
    ("Wiki/Summaries", "summary", 0.15),
    ("Wiki/Concepts", "concept", 0.12),
    ("Wiki/Entities", "entity", 0.12),
    ("Doctrine", "doctrine", 0.06),
]
PER_DIR = 400  # notes per subdirectory
COMMON = (
    "the of and to a in is that for it as was with be by on not he this are or "
    "his from at which but have an they you were her she there been one all we "
    "their has would when if so no will more can its out into only than other "
    "some time what about up them these two may first then do any like my now "
    "over such our man me even most made after also did many before must "
    "through back years where much your way well down should because each just "
    "those people how too little state good very make world still own see men "
    "work long get here between both life being under never day same another "
    "know while last might us great old year off come since against go came "
    "right used take three"
).split()
ONSETS = ["b", "c", "d", "f", "g", "h", "k", "l", "m", "n", "p", "r", "s", "t",
          "v", "z", "br", "ch", "cl", "dr", "gr", "pl", "sh", "st", "th", "tr"]
VOWELS = ["a", "e", "i", "o", "u", "ai", "ea", "io", "ou"]
CODAS = ["", "", "", "n", "r", "s", "l", "m", "x", "nd", "st"]
# Words at these frequency ranks are searched for (rank 0 is the commonest).
QUERY_RANKS = {"common": 300, "mid": 3000, "rare": 30000}


def vocabulary(rng, size):
    words = list(COMMON)
    seen = set(words)
    while len(words) < size:
        w = "".join(rng.choice(ONSETS) + rng.choice(VOWELS) + rng.choice(CODAS)
                    for _ in range(rng.choice((1, 2, 2, 2, 3, 3))))
        if w not in seen and len(w) > 2:
            seen.add(w)
            words.append(w)
    return words


def phrase_pool(rng, words, count):
    """Short word runs drawn with Zipf weights; notes are assembled from them,
    which keeps the word frequencies while making 100,000 notes quickly."""
    weights = itertools.accumulate(1.0 / (r + 2.7) ** 1.05 for r in range(len(words)))
    cum = list(weights)
    pool = []
    for _ in range(count):
        n = rng.randint(5, 11)
        pool.append(" ".join(rng.choices(words, cum_weights=cum, k=n)))
    return pool


def slug(title):
    return "-".join("".join(c if c.isalnum() else " " for c in title.lower()).split())


# Words that give some titles of the link-heavy vaults letters beyond ASCII.
FOREIGN = ["Café", "Straße", "Øresund", "Ελλάδα", "Москва", "東京", "Señal", "Ångström", "Zürich", "İzmir"]


def make_titles(rng, words, n, foreign=False):
    titles, seen = [], set()
    lo, hi = 150, min(len(words), 20000)
    for _ in range(n):
        k = rng.randint(2, 4)
        while True:
            t = " ".join(words[rng.randrange(lo, hi)] for _ in range(k)).title()
            if foreign and rng.random() < 0.05:
                t = rng.choice(FOREIGN) + " " + t
            if slug(t) not in seen:
                break
            k += 1
        seen.add(slug(t))
        titles.append(t)
    return titles


def place(n):
    """Folder index and relative directory of every note, in note order."""
    out, start = [], 0
    counts = [int(n * share) for _, _, share in FOLDERS]
    counts[1] += n - sum(counts)
    for fi, ((directory, _, _), count) in enumerate(zip(FOLDERS, counts)):
        for j in range(count):
            # the first notes of each folder sit directly in it, the rest in
            # numbered subdirectories (some two levels deep)
            if j < min(50, count // 10):
                out.append((fi, directory))
            else:
                b = (j // PER_DIR)
                sub = "%s/%03d" % (directory, b) if b % 3 else "%s/%03d/deep" % (directory, b)
                out.append((fi, sub))
        start += count
    return out


def frontmatter(rng, i, title, type_word, tags):
    lines = ["---", "type: " + type_word, "title: " + title]
    style = i % 3
    if style == 0:
        lines.append("tags: " + ", ".join(tags))
    elif style == 1:
        lines.append("tags: [" + ", ".join(tags) + "]")
    else:
        lines.append("tags:")
        lines.extend("  - " + t for t in tags)
    if i % 4 == 0:
        lines.append("source-url: https://example.org/articles/%d" % i)
    if i % 5 == 0:
        lines.append("credibility: %.2f" % rng.random())
    if i % 7 == 0:
        lines.append("status: draft")
    if i % 11 == 0:
        lines.append("supersedes: [[%s]]" % ("Old Draft %d" % i))
    lines.append("ingested: 2024-%02d-%02d" % (1 + i % 12, 1 + i % 28))
    lines.append("---")
    return "\n".join(lines) + "\n\n"


def body(rng, i, title, pool, titles, target):
    parts = ["# " + title, ""]
    size = len(title) + 3
    links = []
    for _ in range(rng.randint(0, 6)):
        other = titles[rng.randrange(len(titles))]
        r = rng.random()
        if r < 0.15:
            links.append("[[%s|see this]]" % other)
        elif r < 0.25:
            links.append("[[%s#Notes]]" % other)
        elif r < 0.32:
            links.append("[[Missing Topic %d]]" % rng.randrange(1000))
        else:
            links.append("[[%s]]" % other)
    para = []
    while size < target:
        s = " ".join(rng.choice(pool) for _ in range(rng.randint(1, 3)))
        s = s[0].upper() + s[1:] + "."
        if links and rng.random() < 0.2:
            s += " Related: " + links.pop() + "."
        para.append(s)
        size += len(s) + 1
        if len(para) >= rng.randint(3, 7):
            parts.append(" ".join(para))
            parts.append("")
            size += 1
            para = []
    if para:
        parts.append(" ".join(para))
    if links:
        parts.append("")
        parts.append("See also: " + ", ".join(links))
    return "\n".join(parts) + "\n"


def heavy_links(rng, titles):
    """20 to 30 links as a wiki has them: aliases, headings, a few written in
    another case or with hyphens, and a tenth to notes that do not exist."""
    links = []
    for _ in range(rng.randint(20, 30)):
        r = rng.random()
        if r < 0.1:
            links.append("[[Missing Topic %d]]" % rng.randrange(5000))
            continue
        other = titles[rng.randrange(len(titles))]
        if r < 0.25:
            links.append("[[%s|%s]]" % (other, other.split()[0].lower()))
        elif r < 0.4:
            links.append("[[%s#Notes]]" % other)
        elif r < 0.45:
            links.append("[[%s#Notes|there]]" % other)
        elif r < 0.5:
            links.append("[[%s]]" % other.lower().replace(" ", "-"))
        else:
            links.append("[[%s]]" % other)
    return links


def heavy_body(rng, title, pool, titles, target, plain):
    """A body with a link in most sentences."""
    # Sizes count the brackets either way, so both variants draw the same
    # random numbers and differ only in the brackets.
    links = [(l[2:-2] if plain else l, len(l)) for l in heavy_links(rng, titles)]
    parts = ["# " + title, ""]
    size = len(title) + 3
    para = []
    while size < target or links:
        s = " ".join(rng.choice(pool) for _ in range(rng.randint(1, 2)))
        s = s[0].upper() + s[1:]
        counted = len(s) + 2
        if links:
            link, length = links.pop()
            s += " " + link
            counted += length + 1
        s += "."
        para.append(s)
        size += counted
        if len(para) >= rng.randint(3, 7):
            parts.append(" ".join(para))
            parts.append("")
            size += 1
            para = []
    if para:
        parts.append(" ".join(para))
    return "\n".join(parts) + "\n"


def generate(out, n, seed, links=None):
    rng = random.Random(seed)
    words = vocabulary(rng, 40000)
    pool = phrase_pool(rng, words, 60000)
    tag_words = words[400:600]
    titles = make_titles(rng, words, n, foreign=links is not None)
    places = place(n)
    base_time = 1_700_000_000  # fixed modification times, one minute apart
    made_dirs = set()
    bad_utf8 = set(rng.sample(range(n), max(2, n // 2000)))
    no_read = set(rng.sample(range(n), max(2, n // 5000))) - bad_utf8
    total = 0
    paths = []
    for i in range(n):
        fi, directory = places[i]
        _, type_word, _ = FOLDERS[fi]
        title = titles[i]
        tags = sorted(set(rng.choice(tag_words) for _ in range(rng.randint(1, 4))))
        target = int(rng.gauss(4000, 500))
        if links is None:
            text = frontmatter(rng, i, title, type_word, tags) + body(rng, i, title, pool, titles, target)
        else:
            text = frontmatter(rng, i, title, type_word, tags) + heavy_body(
                rng, title, pool, titles, target, links == "plain")
        data = text.encode("utf-8")
        if i in bad_utf8:
            data = data.replace(b" ", b" caf\xe9 ", 1)  # Latin-1, not UTF-8
        d = os.path.join(out, directory)
        if d not in made_dirs:
            os.makedirs(d, exist_ok=True)
            made_dirs.add(d)
        rel = directory + "/" + slug(title) + ".md"
        p = os.path.join(out, rel)
        with open(p, "wb") as f:
            f.write(data)
        os.utime(p, (base_time + 60 * i, base_time + 60 * i))
        if i in no_read:
            os.chmod(p, 0)
        total += len(data)
        paths.append(rel)
    dangling = []
    for k in range(max(1, n // 20000)):
        rel = "Raw/dangling-link-%d.md" % k
        os.symlink("../nowhere/missing-%d.md" % k, os.path.join(out, rel))
        dangling.append(rel)
    with open(os.path.join(out, "VAULT.md"), "w") as f:
        f.write("# Vault\n\nA synthetic vault for benchmarks.\n")
    return {
        "version": VERSION, "seed": seed, "notes": n, "links": links, "bytes": total,
        "files": n + len(dangling),
        "not_utf8": sorted(paths[i] for i in bad_utf8),
        "no_read_permission": sorted(paths[i] for i in no_read),
        "dangling_links": dangling,
        "queries": {k: words[r] for k, r in QUERY_RANKS.items()},
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--notes", type=int, required=True)
    ap.add_argument("--seed", type=int, default=20240101)
    ap.add_argument("--links", choices=["heavy", "plain"], default=None,
                    help="a link-heavy vault, or the same vault with its links' brackets removed")
    args = ap.parse_args()
    meta_path = args.out.rstrip("/") + ".json"
    if os.path.exists(meta_path):
        with open(meta_path) as f:
            meta = json.load(f)
        if (meta.get("version"), meta.get("seed"), meta.get("notes"), meta.get("links")) == (
                VERSION, args.seed, args.notes, args.links):
            print(json.dumps(meta))
            return 0
    if os.path.exists(meta_path):
        os.remove(meta_path)
    if os.path.exists(args.out):
        shutil.rmtree(args.out)
    os.makedirs(args.out)
    meta = generate(args.out, args.notes, args.seed, args.links)
    # the meta file goes last: its presence says the vault is complete
    with open(meta_path, "w") as f:
        json.dump(meta, f)
    print(json.dumps(meta))
    return 0


if __name__ == "__main__":
    sys.exit(main())
