/*
 * Turns a MathML element into one line of TeX and wraps TeX in dollar fences. mathml_tex prefers
 * TeX it can find ready: first the alttext attribute with its displaystyle wrapper removed, then
 * an annotation whose encoding is application/x-tex. Only when both are blank does it have
 * MathWriter rewrite the layout elements recursively, one level deeper per child. Every path ends
 * in one_line, so the result has no line breaks and no outer blanks. mathjax_script and
 * mathml_display read the display flag from attributes, and dollar_math chooses one or two dollars
 * from that flag.
 */
#include "clip/math_tex.h"

#include <cctype>
#include <vector>

#include "util/unicode.h"

namespace clip {

namespace {

using html::Element;

// Deeper MathML is written as its plain text; it bounds the recursion.
constexpr int kMaxMathDepth = 64;

// White-space runs as one blank, trimmed: TeX is written on one line.
std::string one_line(std::string_view text) {
  std::string out;
  // blank marks a pending run of white space. It is set only once some text is out, so leading
  // blanks vanish, and it is written only before a following character, so trailing ones vanish
  // too: "  a \n b  " gives "a b".
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Pieces joined by one blank (TeX ignores it; a command such as \alpha
// cannot run into the letter after it), or by the separator.
std::string join(const std::vector<std::string>& parts, std::string_view separator = " ") {
  std::string out;
  for (const std::string& part : parts) {
    // Empty pieces and lone blanks are dropped before the separator is placed, so missing children
    // leave no doubled separators: {"a","","b"} joined by "," gives "a,b".
    if (part.empty() || part == " ") continue;
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

std::string group(const std::string& tex) { return "{" + tex + "}"; }

// A script's base or exponent in braces, unless it is one character.
std::string braced(const std::string& tex) {
  std::size_t pos = 0;
  // decode_utf8 moves pos past one code point. The text stays bare only when that single step
  // reaches its end, so "x" or one multi-byte letter stays as it is, "10" becomes "{10}", and
  // empty text or a lone brace is braced.
  if (!tex.empty()) util::decode_utf8(tex, pos);
  return !tex.empty() && pos == tex.size() && tex != "{" && tex != "}" ? tex : "{" + tex + "}";
}

std::string accent(std::string_view mark, const std::string& base) {
  struct Accent {
    std::string_view mark;
    std::string_view command;
  };
  static constexpr Accent kAccents[] = {
      {"\u02D9", "\\dot"},      {".", "\\dot"},           {"\u00A8", "\\ddot"},  {"^", "\\hat"},
      {"\u02C6", "\\hat"},      {"~", "\\tilde"},         {"\u02DC", "\\tilde"}, {"\u00AF", "\\overline"},
      {"\u203E", "\\overline"}, {"\u2015", "\\overline"}, {"\u2192", "\\vec"},   {"\u20D7", "\\vec"},
  };
  // The mark must equal an entry exactly. No match gives empty text, which the mover case takes as
  // the cue to use \overset.
  for (const Accent& a : kAccents) {
    if (a.mark == mark) return std::string(a.command) + group(base);
  }
  return {};
}

class MathWriter {
 public:
  std::string element(Element e, int depth) {
    // depth counts nesting from the 0 that mathml_tex passes in. Past kMaxMathDepth the subtree is
    // written as its plain text and is not descended further.
    if (depth > kMaxMathDepth) return one_line(e.text());
    const std::string tag = e.tag();
    const std::vector<Element> kids = e.children();
    // kid(i) converts the i-th child one level deeper, or gives empty text when there are fewer
    // children. A one-child msup therefore still yields a braced empty exponent, as in x^{}.
    auto kid = [&](std::size_t i) { return i < kids.size() ? element(kids[i], depth + 1) : std::string(); };
    if (tag == "mi" || tag == "mn" || tag == "mo" || tag == "ms") return one_line(e.text());
    if (tag == "mtext") {
      const std::string text = one_line(e.text());
      return text.empty() ? text : "\\text{" + text + "}";
    }
    if (tag == "mspace") return {};
    if (tag == "annotation" || tag == "annotation-xml" || tag == "mphantom" || tag == "none" ||
        tag == "mprescripts")
      return {};
    // Only the first child is written; the annotations after it are dropped by the case above.
    if (tag == "semantics") return kid(0);
    if (tag == "msup") return braced(kid(0)) + "^" + braced(kid(1));
    if (tag == "msub") return braced(kid(0)) + "_" + braced(kid(1));
    if (tag == "msubsup" || tag == "munderover")
      return braced(kid(0)) + "_" + braced(kid(1)) + "^" + braced(kid(2));
    if (tag == "mfrac") return "\\frac" + group(kid(0)) + group(kid(1));
    if (tag == "msqrt") return "\\sqrt" + group(children(kids, depth));
    // mroot's children are the base and then the index, so kid(1) goes in the brackets.
    if (tag == "mroot") return "\\sqrt[" + kid(1) + "]" + group(kid(0));
    if (tag == "mover") {
      const std::string base = kid(0);
      const std::string over = kid(1);
      std::string accented = accent(over, base);
      return accented.empty() ? "\\overset" + group(over) + group(base) : accented;
    }
    if (tag == "munder") return "\\underset" + group(kid(1)) + group(kid(0));
    if (tag == "mfenced") {
      // Missing open or close attributes default to parentheses; the children are joined by
      // commas.
      const std::string open(e.attr("open").value_or("("));
      const std::string close(e.attr("close").value_or(")"));
      std::vector<std::string> parts;
      for (Element k : kids) parts.push_back(element(k, depth + 1));
      return open + join(parts, ",") + close;
    }
    if (tag == "mtable") {
      std::vector<std::string> rows;
      for (Element row : kids) {
        std::vector<std::string> cells;
        for (Element cell : row.children()) cells.push_back(element(cell, depth + 1));
        rows.push_back(join(cells, " & "));
      }
      return "\\begin{matrix}" + join(rows, " \\\\ ") + "\\end{matrix}";
    }
    // Any other tag, such as mrow or math itself, becomes its children joined by blanks.
    return children(kids, depth);
  }

 private:
  std::string children(const std::vector<Element>& kids, int depth) {
    std::vector<std::string> parts;
    for (Element k : kids) parts.push_back(element(k, depth + 1));
    return join(parts);
  }
};

// Descendant elements named `name`, depth first; bounded like the writer.
Element find_tex_annotation(Element scope) {
  // Depth first with an explicit stack. Children are pushed in reverse, so the first child comes
  // off first and the earliest matching annotation in document order is returned. The encoding is
  // compared in lower case.
  std::vector<Element> stack{scope};
  while (!stack.empty()) {
    const Element e = stack.back();
    stack.pop_back();
    if (e.tag() == "annotation" && util::ascii_lower(e.attr("encoding").value_or("")) == "application/x-tex")
      return e;
    const auto kids = e.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  // An empty Element when nothing matches, which the caller's if-test treats as false.
  return {};
}

}  // namespace

std::string mathml_tex(Element math) {
  if (const auto alt = math.attr("alttext")) {
    std::string tex = one_line(*alt);
    constexpr std::string_view kWrapper = "{\\displaystyle ";
    // "{\displaystyle x^2}" becomes "x^2", and the inner text is trimmed again.
    if (tex.starts_with(kWrapper) && tex.ends_with('}'))
      tex = one_line(tex.substr(kWrapper.size(), tex.size() - kWrapper.size() - 1));
    // Blank alttext falls through to the annotation, and a blank annotation falls through to the
    // rewrite.
    if (!tex.empty()) return tex;
  }
  if (const Element annotation = find_tex_annotation(math)) {
    std::string tex = one_line(annotation.text());
    if (!tex.empty()) return tex;
  }
  return one_line(MathWriter().element(math, 0));
}

bool mathml_display(Element math) { return util::ascii_lower(math.attr("display").value_or("")) == "block"; }

bool mathjax_script(Element script, bool& display) {
  const std::string type = util::ascii_lower(script.attr("type").value_or(""));
  if (!type.starts_with("math/tex")) return false;
  // display is written only when the type matches; a false return leaves it unchanged.
  display = type.find("mode=display") != std::string::npos;
  return true;
}

std::string dollar_math(std::string_view tex, bool display) {
  std::string line = one_line(tex);
  // Blank input gives no fences at all.
  if (line.empty()) return {};
  // "a<b" stays TeX for a reader without formulas too, not a tag.
  for (std::size_t at = line.find('<'); at != std::string::npos; at = line.find('<', at + 1)) {
    if (at + 1 < line.size() &&
        (std::isalpha(static_cast<unsigned char>(line[at + 1])) || line[at + 1] == '/'))
      line.insert(at + 1, 1, ' ');
  }
  const std::string_view fence = display ? "$$" : "$";
  return std::string(fence) + line + std::string(fence);
}

}  // namespace clip
