// Structure of each corpus page's note against the element the extractor
// chose: the note's Markdown rendered by markdown-it (with footnotes, raw
// HTML allowed for kept images) gives the same headings, list items, data
// table cells, images, links and code blocks as that element.
//
// usage: node structure.mjs DUMP.jsonl [OUT.md]
//   DUMP.jsonl: lines {"page", "html", "markdown"} from bench_clip_structure_dump
//
// Per page and part, the score is the shared share of the two multisets
// (|A ∩ B| / max(|A|, |B|); 1 when both are empty); a page's score is the
// mean of its parts. Pages below 1 are listed with what differs.
import fs from "node:fs";
import MarkdownIt from "markdown-it";
import footnote from "markdown-it-footnote";
import { parseHTML } from "linkedom";

const BASE = "http://fakehost/test/page.html";
const md = new MarkdownIt({ html: true, linkify: false }).use(footnote);

const norm = (s) => s.replace(/\s+/g, " ").trim();
// Inside a cell of a data table (a table there cannot be one of its own).
function inCell(e) {
  const cell = e.parentElement && e.parentElement.closest("td, th");
  return !!cell && !layoutTable(cell.closest("table"));
}
const safe = (href) => /^(https?:|mailto:)/i.test(href) || !/^[a-z][a-z0-9+.-]*:/i.test(href);

// An address resolved and percent-decoded where that gives text, so that
// "%2B" and "+" compare equal.
function resolve(href) {
  let u = href.trim();
  try {
    u = new URL(u, BASE).href;
  } catch {}
  try {
    return decodeURIComponent(u);
  } catch {
    return u;
  }
}

// What the converter leaves out on purpose: code, hidden formula copies,
// skip links and footnote back-links.
function prune(doc) {
  const drop = "script:not([type^='math/tex']), style, template, iframe, head, .katex-html, .MathJax_Preview, " +
    ".MathJax_Display, span.MathJax, .mw-cite-backlink, mjx-math";
  for (const e of doc.querySelectorAll(drop)) e.remove();
  for (const a of doc.querySelectorAll("a[href*='#']")) {
    const t = norm(a.textContent).toLowerCase();
    if (/^(skip to|jump to|skip navigation)/.test(t) || /skip-?link|mw-jump-link/.test(a.className)) a.remove();
  }
}

function layoutTable(t) {
  const role = (t.getAttribute("role") || "").trim().toLowerCase();
  if (!t) return true;
  if (role === "presentation" || role === "none" || t.querySelector("table, form") || inCell(t)) return true;
  let columns = 0;
  for (const row of t.querySelectorAll("tr")) {
    if (row.closest("table") !== t) continue;
    let n = 0;
    for (const c of row.children) {
      if (c.tagName === "TD" || c.tagName === "TH") n += Math.min(Math.max(parseInt(c.getAttribute("colspan")) || 1, 1), 100);
    }
    columns = Math.max(columns, n);
  }
  return columns < 2;
}

// The parts of a DOM; `source` says whether it is the page's element (its
// footnote calls and notes are links and list items there).
function parts(doc, source) {
  const notes = new Set();
  const calls = new Set();
  if (source) {
    for (const a of doc.querySelectorAll("sup a[href*='#'], a[role='doc-noteref']")) {
      const href = a.getAttribute("href");
      const target = doc.getElementById(href.slice(href.indexOf("#") + 1));
      if (target) {
        calls.add(a);
        notes.add(target.closest("li, p, div, dd, aside, section") || target);
      }
    }
  }
  const p = { headings: [], items: [], cells: [], images: [], links: [], code: [] };
  for (const h of doc.querySelectorAll("h1, h2, h3, h4, h5, h6")) {
    const text = norm(h.textContent);
    if (text && !inCell(h)) p.headings.push(h.tagName.toLowerCase() + " " + text.replace(/\s+/g, ""));
  }
  for (const li of doc.querySelectorAll("li")) {
    if (inCell(li) || notes.has(li) || (!source && li.closest(".footnotes"))) continue;
    if (source && !li.parentElement?.closest("ul, ol, menu")) continue;
    p.items.push("li");
  }
  for (const t of doc.querySelectorAll("table")) {
    if (source && layoutTable(t)) continue;
    for (const c of t.querySelectorAll("td, th")) {
      // Compared without white space (a line break in a cell is <br>) and
      // footnote marks (renumbered); empty cells, which padding adds and
      // empty rows lose, are not compared.
      const text = c.textContent.replace(/\[[^\]]*\]/g, "").replace(/\s+/g, "");
      if (c.closest("table") === t && text) p.cells.push(text);
    }
  }
  for (const img of doc.querySelectorAll("img")) p.images.push("img");
  for (const a of doc.querySelectorAll("a[href]")) {
    const href = a.getAttribute("href");
    if (calls.has(a) || /footnote/.test(a.className) || a.closest(".footnote-ref, .mw-cite-backlink")) continue;
    if (!safe(href) || (!norm(a.textContent) && !a.querySelector("img"))) continue;
    if (source && a.closest("pre")) continue;
    p.links.push(resolve(href));
  }
  for (const pre of doc.querySelectorAll("pre")) if (!inCell(pre)) p.code.push("pre");
  return p;
}

function shared(a, b) {
  if (!a.length && !b.length) return [1, [], []];
  const count = new Map();
  for (const x of a) count.set(x, (count.get(x) || 0) + 1);
  let common = 0;
  const extra = [];
  for (const x of b) {
    if (count.get(x) > 0) {
      count.set(x, count.get(x) - 1);
      common++;
    } else extra.push(x);
  }
  const missing = [...count].flatMap(([x, n]) => Array(n).fill(x));
  return [common / Math.max(a.length, b.length), missing, extra];
}

const [dump, out] = process.argv.slice(2);
const rows = [];
for (const line of fs.readFileSync(dump, "utf8").split("\n")) {
  if (!line) continue;
  const page = JSON.parse(line);
  const source = parseHTML("<!doctype html><html><body>" + page.html + "</body></html>").document;
  prune(source);
  const rendered = parseHTML("<!doctype html><html><body>" + md.render(page.markdown) + "</body></html>").document;
  const want = parts(source, true);
  const got = parts(rendered, false);
  const row = { page: page.page, scores: {}, diffs: [] };
  for (const k of Object.keys(want)) {
    const [score, missing, extra] = shared(want[k], got[k]);
    row.scores[k] = score;
    if (score < 1) {
      row.diffs.push(`${k}: ${missing.length} missing ${JSON.stringify(missing.slice(0, 2))}, ` +
        `${extra.length} extra ${JSON.stringify(extra.slice(0, 2))}`);
    }
  }
  const s = Object.values(row.scores);
  row.score = s.reduce((x, y) => x + y, 0) / s.length;
  rows.push(row);
}

const keys = ["headings", "items", "cells", "images", "links", "code"];
const f = (x) => x.toFixed(3);
const lines = ["| page | " + keys.join(" | ") + " | score |", "|---|" + keys.map(() => "---:|").join("") + "---:|"];
for (const r of rows) lines.push(`| ${r.page} | ${keys.map((k) => f(r.scores[k])).join(" | ")} | **${f(r.score)}** |`);
const mean = (k) => rows.reduce((x, r) => x + (k ? r.scores[k] : r.score), 0) / rows.length;
lines.push(`| **mean of ${rows.length}** | ${keys.map((k) => f(mean(k))).join(" | ")} | **${f(mean())}** |`);
lines.push("", "Pages that differ:", "");
for (const r of rows.filter((r) => r.score < 1).sort((a, b) => a.score - b.score)) {
  lines.push(`- ${r.page} (${f(r.score)}): ${r.diffs.join("; ")}`);
}
const text = lines.join("\n") + "\n";
if (out) fs.writeFileSync(out, text);
process.stdout.write(text);
