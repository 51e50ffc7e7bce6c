#pragma once
// Formulas as TeX: a MathML element's TeX source (its alttext, a TeX
// annotation, or failing both its layout elements rewritten as TeX), and
// whether it is set as a display formula.
#include <string>
#include <string_view>

#include "html/html.h"

namespace clip {

// The formula's TeX: the alttext attribute (a MediaWiki
// "{\displaystyle ...}" wrapper removed), else an annotation with the
// encoding application/x-tex, else the MathML rewritten (fractions, roots,
// scripts, accents, tables); on one line, trimmed.
std::string mathml_tex(html::Element math);

// Whether a math element is a display formula (display="block").
bool mathml_display(html::Element math);

// Whether a script holds MathJax TeX (type "math/tex", or
// "math/tex; mode=display", which sets display).
bool mathjax_script(html::Element script, bool& display);

// A formula between dollars: "$tex$", or "$$tex$$" for display, on one
// line, with a blank after a "<" that a letter or "/" follows (so no reader
// takes it for a tag). Empty TeX gives nothing.
std::string dollar_math(std::string_view tex, bool display);

}  // namespace clip
