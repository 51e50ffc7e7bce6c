/*
 * Holds the CSS and JavaScript that to_html inlines into the drawing page. The style lays the page
 * out as a grid, with the header across the top, the legend and details on the left, and the
 * drawing filling the rest. The script adds pan, zoom, hover details and search over the SVG,
 * reading node data from the JSON script element with id nodes.
 */
#pragma once
// The style and script of the drawing page; both are inlined into the page,
// which loads nothing else.
#include <string_view>

namespace draw {

// main hides overflow and the SVG fills it at full size, so panning and zooming move the viewBox,
// not the page. The hit class outlines matched node shapes in red, dim fades nodes and edges to
// 0.2 opacity, and the swatch classes draw the legend squares, dashed for apart nodes.
inline constexpr std::string_view kPageStyle = R"css(
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; font: 13px/1.4 -apple-system, "Helvetica Neue", Helvetica, Arial, sans-serif; color: #111827; background: #ffffff; }
body { display: grid; grid-template-columns: 240px 1fr; grid-template-rows: auto 1fr; height: 100vh; }
header { grid-column: 1 / 3; display: flex; gap: 12px; align-items: center; padding: 8px 12px; border-bottom: 1px solid #e5e7eb; }
header h1 { font-size: 15px; margin: 0; flex: 1; }
#search { width: 240px; padding: 4px 8px; border: 1px solid #d1d5db; border-radius: 6px; }
#count { color: #6b7280; min-width: 80px; }
aside { overflow: auto; padding: 8px 12px; border-right: 1px solid #e5e7eb; }
#legend { list-style: none; padding: 0; margin: 0 0 12px; }
#legend li { display: flex; align-items: center; gap: 6px; margin: 2px 0; }
.swatch { display: inline-block; width: 12px; height: 12px; border-radius: 3px; }
.swatch.apart { border: 1px dashed #9ca3af; }
#details dl { margin: 0; }
#details dt { color: #6b7280; margin-top: 4px; }
#details dd { margin: 0; word-break: break-all; }
main { overflow: hidden; cursor: grab; position: relative; }
main.dragging { cursor: grabbing; }
main > svg { width: 100%; height: 100%; }
g.node.hit polygon, g.node.hit path, g.node.hit ellipse { stroke: #dc2626; stroke-width: 3px; }
g.node.dim, g.edge.dim { opacity: 0.2; }
)css";

// Drops the SVG's width and height so the CSS sizes it, then works in viewBox units. zoom maps the
// cursor to drawing coordinates, scales the box by 1.15 (wheel down, out) or 1/1.15, and resets x
// and y so that point stays under the cursor. The wheel listener is non-passive so preventDefault
// can stop page scrolling, and drag listens on window so it continues outside the view. Details
// use textContent, never HTML. Search matches labels and detail values, not keys, ignoring case,
// and any query dims every edge.
inline constexpr std::string_view kPageScript = R"js(
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("nodes").textContent);
  var view = document.getElementById("view");
  var svg = view.querySelector("svg");
  var details = document.getElementById("details");
  var count = document.getElementById("count");
  var nodes = Array.prototype.slice.call(svg.querySelectorAll("g.node"));
  var edges = Array.prototype.slice.call(svg.querySelectorAll("g.edge"));
  svg.removeAttribute("width");
  svg.removeAttribute("height");
  var box = svg.viewBox.baseVal;
  var vb = { x: box.x, y: box.y, w: box.width, h: box.height };
  function apply() { svg.setAttribute("viewBox", vb.x + " " + vb.y + " " + vb.w + " " + vb.h); }
  apply();

  function zoom(factor, cx, cy) {
    var r = svg.getBoundingClientRect();
    var px = vb.x + (cx - r.left) / r.width * vb.w, py = vb.y + (cy - r.top) / r.height * vb.h;
    vb.w *= factor; vb.h *= factor;
    vb.x = px - (cx - r.left) / r.width * vb.w; vb.y = py - (cy - r.top) / r.height * vb.h;
    apply();
  }
  view.addEventListener("wheel", function (e) {
    e.preventDefault();
    zoom(e.deltaY > 0 ? 1.15 : 1 / 1.15, e.clientX, e.clientY);
  }, { passive: false });
  var drag = null;
  view.addEventListener("mousedown", function (e) { drag = { x: e.clientX, y: e.clientY }; view.classList.add("dragging"); });
  window.addEventListener("mouseup", function () { drag = null; view.classList.remove("dragging"); });
  window.addEventListener("mousemove", function (e) {
    if (!drag) return;
    var r = svg.getBoundingClientRect();
    vb.x -= (e.clientX - drag.x) / r.width * vb.w; vb.y -= (e.clientY - drag.y) / r.height * vb.h;
    drag = { x: e.clientX, y: e.clientY };
    apply();
  });

  function text(tag, value) { var el = document.createElement(tag); el.textContent = value; return el; }
  function show(id) {
    var n = data[id];
    details.textContent = "";
    if (!n) return;
    details.appendChild(text("h2", n.label));
    var dl = document.createElement("dl");
    dl.appendChild(text("dt", "group")); dl.appendChild(text("dd", n.group));
    n.details.forEach(function (kv) { dl.appendChild(text("dt", kv[0])); dl.appendChild(text("dd", kv[1])); });
    details.appendChild(dl);
  }
  nodes.forEach(function (g) {
    g.addEventListener("mouseenter", function () { show(g.id); });
  });

  var search = document.getElementById("search");
  search.addEventListener("input", function () {
    var q = search.value.trim().toLowerCase();
    var hits = 0;
    nodes.forEach(function (g) {
      var n = data[g.id];
      var hit = q !== "" && n && (n.label.toLowerCase().indexOf(q) >= 0 ||
        n.details.some(function (kv) { return kv[1].toLowerCase().indexOf(q) >= 0; }));
      g.classList.toggle("hit", hit);
      g.classList.toggle("dim", q !== "" && !hit);
      if (hit) hits++;
    });
    edges.forEach(function (g) { g.classList.toggle("dim", q !== ""); });
    count.textContent = q === "" ? nodes.length + " nodes" : hits + " of " + nodes.length;
  });
  count.textContent = nodes.length + " nodes";
  document.body.setAttribute("data-nodes", String(nodes.length));
})();
)js";

}  // namespace draw
