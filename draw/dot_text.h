#pragma once
// DOT text with a few layout choices on top of the plain drawing: what
// to_dot prints, and what the SVG layout reads for graphs of every size.
#include <string>

#include "draw/diagram.h"

namespace draw {

struct DotStyle {
  std::string graph;  // extra graph attributes, "a=b, c=d"
  std::string edge;  // extra edge attributes
  // Edge labels placed after the layout (xlabel) rather than ranked as
  // nodes of their own, which multiplies the layered layout's work.
  bool outside_labels = false;
  // Packed layouts (osage) only: each cluster's nodes in as many columns as
  // make the cluster about as tall as it is wide, and the clusters likewise,
  // rather than the rows of wide boxes that open as a strip.
  bool square_packing = false;
};

std::string dot_text(const Diagram& d, const DotStyle& style);

}  // namespace draw
