/*
 * Pins the exact output of convert_html, tidy_markdown, html_to_markdown and finish_markdown for
 * small HTML fragments and a few large generated inputs, using gtest string equality. Most tests
 * feed a table of HTML and expected Markdown through convert_html, either via expect_conversions
 * or via a local loop over Conversion entries, streaming the input HTML so a failure names its
 * case. Tests share no state and need no call order; only TargetsResolveAgainstThePage,
 * LazyImagesShowTheirPicture and ImagesAndCaptions pass a base URL, so elsewhere link and image
 * targets stay as written.
 */
#include "clip/markdown.h"

#include <gtest/gtest.h>

#include <string>

namespace clip {
namespace {

struct Case {
  const char* html;
  const char* markdown;
};

// Calls convert_html with no base URL, so relative targets such as "/x" come out unchanged.
void expect_conversions(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(convert_html(c.html), c.markdown) << c.html;
}

// Levels one and two become underlined headings with ten marker characters, while levels three to
// six are hash-wrapped. A br becomes two blanks plus a line feed, and white-space-only text
// between blocks leaves a single blank line. Inline wrappers like span and figure inside article
// add no breaks, and script and style content is dropped.
TEST(Converter, BlocksAndHeadings) {
  expect_conversions({
      {"<h1>Title</h1><p>Body</p>", "Title\n==========\n\nBody"},
      {"<h2>Sub</h2>text", "Sub\n----------\n\ntext"},
      {"<h3>Three</h3><h6>Six</h6>", "### Three ###\n\n###### Six ######"},
      {"<div>a</div><section>b</section><header>c</header><footer>d</footer>", "a\n\nb\n\nc\n\nd"},
      {"<p>a<br>b</p>", "a  \nb"},
      {"<p>a</p><hr><p>b</p>", "a\n\n---\n\nb"},
      {"<p>a</p>\n   \n<p>b</p>", "a\n\nb"},
      {"<article><span>plain</span> <figure>kept</figure></article>", "plain kept"},
      {"<p>x</p><script>var a = 1;</script><style>p {}</style>", "x"},
  });
}

// Spaces just inside an emphasis tag move outside its markers, which is why "<b>bold</b> <i> it
// </i>" gives two blanks before "*it*". An emphasis holding only spaces leaves no markers. Code
// text keeps "*" unescaped but collapses runs of blanks, and an anchor without href yields only
// its text.
TEST(Converter, InlineMarkers) {
  expect_conversions({
      {"<p><b>bold</b> <i> it </i> <s>x</s><strong>  </strong></p>", "**bold**  *it* ~~x~~"},
      {"<p><em>a</em><del>b</del><strong> c</strong></p>", "*a*~~b~~ **c**"},
      {"<p>use <code>a*b  c</code> now</p>", "use `a*b c` now"},
      {"<p>see <a href=\"https://e.com/a%20b\">the <b>site</b></a>.</p>",
       "see [the **site**](https://e.com/a%20b)."},
      {"<p><a href=\"/x%FF\">raw</a><a name=n>anchor</a></p>", "[raw](/x%FF)anchor"},
  });
}

// Markdown-special characters are backslash-escaped after entities are decoded. "#", "+", ">", "="
// and "-" are escaped only where they open a line: "x - y" and "a <span>- b" stay plain, while "
// + z" keeps one leading blank before "\+". Mixed blank runs such as " \n\t " collapse to one
// space, but a lone line feed inside a paragraph survives.
TEST(Converter, TextEscapingAndWhiteSpace) {
  expect_conversions({
      {"<p>a*b_c~d\\e&lt;f&gt;g</p>", "a\\*b\\_c\\~d\\\\e\\<f\\>g"},
      {"<p># not heading</p><p>x - y</p><p>  + z</p><p>&gt; q</p>",
       "\\# not heading\n\nx - y\n\n \\+ z\n\n\\> q"},
      {"<p>=</p><p>-1</p><p>a <span>- b</span></p>", "\\=\n\n\\-1\n\na - b"},
      {"<p>a \n\t b\xC2\xA0"
       "c\xC2\xA0\xC2\xA0"
       "d</p>",
       "a b\xC2\xA0"
       "c d"},
      {"<p>line\none</p>", "line\none"},
  });
}

// A "language-" class on code names the fence language. Inside the fence, text is verbatim with
// entities decoded and nothing escaped, and inner blank lines and indentation are kept.
TEST(Converter, PreformattedText) {
  expect_conversions({
      {"<pre><code class=\"language-rust\">fn  main() {\n  x*y &lt; 1\n}</code></pre>",
       "```rust\nfn  main() {\n  x*y < 1\n}\n```"},
      {"<p>a</p><pre>plain\n\n  text</pre><p>b</p>", "a\n\n```\nplain\n\n  text\n```\n\nb"},
  });
}

// Bullets use "* " and ordered items count from 1. A nested list indents by two, and the item
// after it follows a blank line. A br inside "1." continues at three columns, the width of "1. ",
// and a bare li outside any list is plain text.
TEST(Converter, Lists) {
  expect_conversions({
      {"<ul><li>one</li><li>two</li></ul>", "* one\n* two"},
      {"<ol><li>x</li><li>y</li></ol>", "1. x\n2. y"},
      {"<menu><li>m</li></menu>", "* m"},
      {"<ul><li><p>para</p></li></ul>", "* para"},
      {"<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>", "* a\n  * b\n\n* c"},
      {"<ol><li>a<br>b</li></ol>", "1. a  \n   b"},
      {"<li>loose</li>", "loose"},
  });
}

// An img with only src, alt and title becomes Markdown, with the blank in "a b.png"
// percent-encoded. A width attribute keeps it as an HTML tag, and display: block sets it apart as
// its own block. A table inside a table flattens both to text.
TEST(Converter, QuotesImagesAndTables) {
  expect_conversions({
      {"<blockquote>quoted<br>twice</blockquote>", "> quoted  \n> twice"},
      {"<p>He said <q>hi</q></p>", "He said \"hi\""},
      {"<p><img src=\"a b.png\" alt=\"A\" title=\"T\"></p>", "![A](a%20b.png \"T\")"},
      {"<p><img src=\"x.png\" width=\"10\" alt=\"w\"></p>", "<img src=\"x.png\" width=\"10\" alt=\"w\">"},
      {"<p>x<img style=\"display: block\" src=\"y.png\"></p>", "x\n\n![](y.png)"},
      {"<table><tr><th>H1</th><th>H2</th></tr><tr><td>a|b</td><td>c\nd</td></tr></table>",
       "| H1 | H2 |\n| --- | --- |\n| a\\|b | c d |"},
      {"<table><tr><td><table><tr><td>in</td></tr></table></td><td>out</td></tr></table>", "in\n\nout"},
  });
}

// Tracing the first input: the leading space-only line is emptied and leading feeds dropped, "x "
// loses its single blank, the four feeds become two, and "y  " keeps its two-blank break.
// "z\xC2\xA0 " is untouched mid-text, yet at the very end "w\xC2\xA0 \n \t\n" trims down to "w".
TEST(Converter, TidyingReplacements) {
  EXPECT_EQ(tidy_markdown("\n\n  \nx \n\n\n\ny  \nz\xC2\xA0 \nw\xC2\xA0 \n \t\n"), "x\n\ny  \nz\xC2\xA0 \nw");
  EXPECT_EQ(tidy_markdown("a \xC3\xA9 \n"), "a \xC3\xA9");
  EXPECT_EQ(tidy_markdown(""), "");
}

// Deep nesting stays bounded. Emphasis markers stop at 32 nested levels, so 400 nested b tags give
// 64 asterisks on each side of "deep", 2 per level.
TEST(Converter, HostileNestingStaysBounded) {
  std::string html;
  for (int i = 0; i < 3000; ++i) html += "<blockquote><em>x";
  const std::string md = convert_html(html);
  EXPECT_NE(md.find('x'), std::string::npos);
  EXPECT_LT(md.size(), 1000000u);  // unbounded quoting would write ~9 MB of "> "
  std::string spans;
  for (int i = 0; i < 400; ++i) spans += "<span><b>";
  EXPECT_EQ(convert_html(spans + "deep"), std::string(2 * 32, '*') + "deep" + std::string(2 * 32, '*'));
}

// A line is dropped when its first non-blank characters are "[]", as with "[](x) tail" inside the
// list item or "[]x" and "  [](y) z" in the finish_markdown input. "keep [](x)" survives because
// text precedes the link. Lines of only tabs, blanks or "\xC2\xA0" merge into one blank line, the
// carriage return after "b" does not survive, and trailing feeds are trimmed.
TEST(HtmlToMarkdown, EmptyLinkLinesAndBlankRuns) {
  EXPECT_EQ(html_to_markdown("<p><a href=\"/x\"></a></p><p>after</p>"), "after");
  EXPECT_EQ(html_to_markdown("<ul><li>a<br><a href=\"x\"></a> tail</li></ul><p>b</p>"), "* a  \n\nb");
  EXPECT_EQ(html_to_markdown("<p>keep <a href=\"x\"></a></p>"), "keep [](x)");
  EXPECT_EQ(finish_markdown("a\n\t\n \t\n\xC2\xA0\nb\r\n[]x\n  [](y) z\nc\n\n"), "a\n\nb\nc");
  EXPECT_EQ(html_to_markdown(""), "");
}

// The first input is 600000 bytes, and its only line break, at byte 499990, is the cut point; that
// feed is dropped before the marker. The existing 3-byte comment explains the second cut at
// 499998, the largest multiple of 3 not above 500000, so no sequence is split. Exactly
// kMarkdownLimit bytes pass unchanged.
TEST(HtmlToMarkdown, CapsTheSizeAtALineBreak) {
  const std::string at_break = std::string(499990, 'a') + "\n" + std::string(100009, 'b');
  EXPECT_EQ(finish_markdown(at_break), std::string(499990, 'a') + std::string(kTruncationMarker));
  EXPECT_EQ(kTruncationMarker.size(), 45u);

  std::string euros;
  for (int i = 0; i < 200000; ++i) euros += "\xE2\x82\xAC";  // 3 bytes each, no line break
  const std::string cut = finish_markdown(euros);
  EXPECT_EQ(cut, euros.substr(0, 499998) + std::string(kTruncationMarker));

  const std::string exact(kMarkdownLimit, 'x');
  EXPECT_EQ(finish_markdown(exact), exact);

  // 150000 copies of "word " make 750000 bytes with no line break, so the cut lands at exactly
  // kMarkdownLimit bytes before the marker is appended.
  std::string words;
  for (int i = 0; i < 150000; ++i) words += "word ";
  const std::string md = html_to_markdown("<p>" + words + "</p>");
  EXPECT_EQ(md.size(), kMarkdownLimit + kTruncationMarker.size());
}

}  // namespace
}  // namespace clip

namespace clip {
namespace {

// An HTML fragment and the Markdown it converts to.
struct Conversion {
  const char* html;
  const char* markdown;
};

// Page markup cannot reach the note as live markup or broken links.
TEST(Converter, HostileMarkupStaysInert) {
  // Kept img tags lose event-handler attributes and get quoted values, and a javascript: src is
  // removed entirely. Text containing ``` gets a four-backtick fence. Inline code holding
  // backticks uses a double-backtick delimiter, padded with spaces when the code starts with one.
  // In targets, parentheses and blanks are percent-encoded. javascript:, data: and VBScript: links
  // in any letter case reduce to their text, mailto: targets are kept, and brackets in text are
  // escaped.
  const Conversion cases[] = {
      {"<img width=1 src=\"x.png\" onerror=\"alert(1)\" onload=\"y()\" alt=a>",
       "<img width=\"1\" src=\"x.png\" alt=\"a\">"},
      {"<img height=2 src=\"javascript:alert(1)\">", "<img height=\"2\">"},
      {"<pre>a\n```\n&lt;iframe&gt;</pre>", "````\na\n```\n<iframe>\n````"},
      {"<p><code>a`b</code> and <code>`x</code></p>", "``a`b`` and `` `x ``"},
      {"<a href=\"http://e.com/a)b(c d\">t</a>", "[t](http://e.com/a%29b%28c%20d)"},
      {"<a href=\"javascript:alert(1)\">js</a> <a href=\"data:text/html,x\">d</a> <a "
       "href=\"VBScript:x\">v</a>",
       "js d v"},
      {"<a href=\"mailto:a@e.com?body=x%0Ay\">mail</a>", "[mail](mailto:a@e.com?body=x%0Ay)"},
      {"<p>cited[[1]] and [x](y)</p>", "cited\\[\\[1\\]\\] and \\[x\\](y)"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_html(c.html), c.markdown) << c.html;
}

// Targets are resolved against the base. "../a/./b" from directory /news/2024/ climbs to /news/
// and drops "./", giving /news/a/b. "//host" takes the base scheme, "#sec" keeps the base query,
// "?page=2" replaces the query and drops the fragment, and absolute URLs are untouched.
TEST(Converter, TargetsResolveAgainstThePage) {
  const std::string base = "https://e.com/news/2024/story.html?x=1#top";
  const struct {
    const char* href;
    const char* target;
  } cases[] = {
      {"/wiki/X", "https://e.com/wiki/X"},
      {"index.html", "https://e.com/news/2024/index.html"},
      {"../a/./b", "https://e.com/news/a/b"},
      {"//cdn.e.net/i.png", "https://cdn.e.net/i.png"},
      {"#sec", "https://e.com/news/2024/story.html?x=1#sec"},
      {"?page=2", "https://e.com/news/2024/story.html?page=2"},
      {"http://other.org/", "http://other.org/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(convert_html(std::string("<a href=\"") + c.href + "\">t</a>", base),
              std::string("[t](") + c.target + ")");
  }
  EXPECT_EQ(convert_html("<img src=\"/i.png\" alt=\"p\">", base), "![p](https://e.com/i.png)");
  // No usable base: targets stay as written.
  EXPECT_EQ(convert_html("<a href=\"/x\">t</a>", ""), "[t](/x)");
}

// A lazily loaded image shows the picture its script would have loaded,
// not a placeholder or nothing; an empty source is no address.
TEST(Converter, LazyImagesShowTheirPicture) {
  const std::string base = "https://e.com/news/2024/story.html?x=1#top";
  // A data: src counts as a placeholder and yields to data-src, while a real src wins over
  // data-src. In srcset, a comma separates candidates only when followed by a blank or preceded by
  // a descriptor, so "/one.jpg,/two.jpg 2x" is one URL. Blank-only candidates or a rejected
  // javascript: data-src give an empty target.
  const Conversion lazy[] = {
      {"<img src=\"data:image/gif;base64,R0lG\" data-src=\"/big.jpg\" alt=\"p\">",
       "![p](https://e.com/big.jpg)"},
      {"<img data-srcset=\"/s.jpg 320w, /l.jpg 800w\" alt=\"p\">", "![p](https://e.com/l.jpg)"},
      {"<img src=\"\" srcset=\"/x.jpg 2x\" alt=\"p\">", "![p](https://e.com/x.jpg)"},
      {"<img data-srcset=\"/c_fill,w_320/a.jpg 320w, /c_fill,w_800/a.jpg 800w\" alt=\"p\">",
       "![p](https://e.com/c_fill,w_800/a.jpg)"},
      {"<img srcset=\"/one.jpg,/two.jpg 2x\" alt=\"p\">", "![p](https://e.com/one.jpg,/two.jpg)"},
      {"<img srcset=\"/a.jpg, /b.jpg 2x\" alt=\"p\">", "![p](https://e.com/b.jpg)"},
      {"<img srcset=\"/a.jpg 1x,/b.jpg 2x\" alt=\"p\">", "![p](https://e.com/b.jpg)"},
      {"<img srcset=\" , \" src=\"\" alt=\"p\">", "![p]()"},
      {"<img src=\"/real.jpg\" data-src=\"/other.jpg\" alt=\"p\">", "![p](https://e.com/real.jpg)"},
      {"<img src=\"data:image/gif;base64,R0lG\" data-src=\"javascript:x()\" alt=\"p\">", "![p]()"},
  };
  for (const auto& c : lazy) EXPECT_EQ(convert_html(c.html, base), c.markdown) << c.html;
}

}  // namespace
}  // namespace clip

namespace clip {
namespace {

// Data tables become GFM tables a renderer reads back cell for cell;
// tables that only lay a page out become their text.
TEST(Converter, TablesRenderAsTables) {
  // With no th, the first row serves as the header. Rows short of the widest row are padded with
  // empty cells, and a colspan cell still fills one column. Block content inside a cell is joined
  // with <br>, empty rows vanish, and headings and pre content flatten to text. A table is written
  // as plain text when it has a single column, contains a form or has role=presentation. A data
  // table nested in such a layout table, or inside a list item, still renders as a table, indented
  // by two inside the list.
  const Conversion cases[] = {
      {"<table><tr><th>A</th><th>B</th></tr><tr><td>1<br>2</td><td>x|y</td></tr>"
       "<tr><td colspan=2>wide</td></tr><tr><td>short</td></tr></table>",
       "| A | B |\n| --- | --- |\n| 1<br>2 | x\\|y |\n| wide |  |\n| short |  |"},
      {"<table><tr><th>H</th></tr><tr><td>a</td><td>b</td></tr></table>",
       "| H |  |\n| --- | --- |\n| a | b |"},
      {"<table><tr><td><p>one</p><p>two</p></td><td><ul><li>x</li><li>y</li></ul></td></tr></table>",
       "| one<br>two | x<br>y |\n| --- | --- |"},
      {"<table><caption>Stats</caption><thead><tr><th>k</th><th>v</th></tr></thead>"
       "<tbody><tr><td></td><td></td></tr><tr><td><h2>T</h2></td><td><pre>p\nq</pre></td></tr></tbody></"
       "table>",
       "Stats\n\n| k | v |\n| --- | --- |\n| T | p q |"},
      {"<p>before</p><table><tr><td>only</td></tr><tr><td>cells</td></tr></table><p>after</p>",
       "before\n\nonly\n\ncells\n\nafter"},
      {"<table><tr><td><form>field</form></td><td>label</td></tr></table>", "field\n\nlabel"},
      {"<table role=presentation><tr><td>left</td><td>right</td></tr></table>", "left\n\nright"},
      {"<table><tr><td><table><tr><td>a</td><td>b</td></tr></table></td><td>c</td></tr></table>",
       "| a | b |\n| --- | --- |\n\nc"},
      {"<ul><li>item<table><tr><th>a</th><th>b</th></tr></table></li></ul>",
       "* item\n\n  | a | b |\n  | --- | --- |"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_html(c.html), c.markdown) << c.html;
}

// The picture an image shows is its largest candidate; a caption is a line
// of its own; alt text cannot break the image's syntax.
TEST(Converter, ImagesAndCaptions) {
  const std::string base = "https://e.com/a/page.html";
  // The widest w descriptor or highest x density wins regardless of order, and it beats src and
  // picture's img. Alt text escapes brackets and angle brackets and turns its line feed into a
  // blank.
  const Conversion cases[] = {
      {"<img srcset=\"/l.jpg 800w, /s.jpg 320w\" src=\"/m.jpg\" alt=\"p\">", "![p](https://e.com/l.jpg)"},
      {"<img srcset=\"/2.jpg 2x, /3.jpg 3x, /1.jpg\" alt=\"p\">", "![p](https://e.com/3.jpg)"},
      {"<picture><source srcset=\"/a.webp 1600w, /b.webp 800w\"><source srcset=\"/c.jpg 1200w\">"
       "<img src=\"/d.jpg\" alt=\"p\"></picture>",
       "![p](https://e.com/a.webp)"},
      {"<figure><img src=\"/i.png\" alt=\"A\"><figcaption>The pipeline</figcaption></figure>",
       "![A](https://e.com/i.png)\n\nThe pipeline"},
      {"<img src=\"x.png\" alt=\"a [b] <span>c</span>\nd\">",
       "![a \\[b\\] \\<span\\>c\\</span\\> d](https://e.com/a/x.png)"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_html(c.html, base), c.markdown) << c.html;
}

// Formulas keep their TeX whichever way the page carries it.
TEST(Converter, FormulasAsTex) {
  // TeX comes from alttext (dropping a {\displaystyle ...} wrapper), from an application/x-tex
  // annotation, or from a math/tex script. Rendered KaTeX and MathJax copies are discarded. Bare
  // MathML is translated into TeX. A display-block formula becomes $$...$$ except inside a table
  // cell, where it stays inline with its pipes escaped.
  const Conversion cases[] = {
      {"<p>Solve <math alttext=\"x^2 = 4\"><mi>x</mi></math> now.</p>", "Solve $x^2 = 4$ now."},
      {"<p><math alttext=\"{\\displaystyle a_{ij}}\"><mi>a</mi></math></p>", "$a_{ij}$"},
      {"<p>a</p><math display=\"block\"><semantics><mrow><mi>a</mi></mrow>"
       "<annotation encoding=\"application/x-tex\">\\frac{a}{b}</annotation></semantics></math><p>b</p>",
       "a\n\n$$\\frac{a}{b}$$\n\nb"},
      {"<p><span class=\"katex\"><span class=\"katex-mathml\"><math><semantics><mrow><mi>x</mi></mrow>"
       "<annotation encoding=\"application/x-tex\">x^2</annotation></semantics></math></span>"
       "<span class=\"katex-html\"><span>x2</span></span></span> grows</p>",
       "$x^2$ grows"},
      {"<p>Let <span class=\"MathJax_Preview\">a+b</span><span class=\"MathJax\">a+b drawn</span>"
       "<script type=\"math/tex\">a+b</script> be</p><script type=\"math/tex; mode=display\">\\sum_i\n "
       "x_i</script>",
       "Let $a+b$ be\n\n$$\\sum_i x_i$$"},
      {"<p><math><msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mfrac><mi>a</mi><mrow><mi>b</mi><mo>+</mo>"
       "<mn>10</mn></mrow></mfrac><mo>=</mo><msqrt><mi>y</mi></msqrt><mover><mi>v</mi><mo>\u2192</mo></mover>"
       "</math></p>",
       "$x^2 + \\frac{a}{b + 10} = \\sqrt{y} \\vec{v}$"},
      {"<p><math alttext=\"a<b>c\"></math></p>", "$a< b>c$"},
      {"<table><tr><td><math display=\"block\" alttext=\"|x|\"></math></td><td>v</td></tr></table>",
       "| $\\|x\\|$ | v |\n| --- | --- |"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_html(c.html), c.markdown) << c.html;
}

// A heading reads as a heading, and paragraph text never opens a block.
TEST(Converter, HeadingsStayHeadingsAndTextStaysText) {
  // "1." and "2)" at a line start are escaped, but "10.5" is not. Backticks, "$" and a decoded "&"
  // are escaped. Bold wrapping blocks leaves no markers, and adjacent same-kind emphasis merges,
  // as in "*by Name*" and "**xy**". Empty headings are dropped, and a link holding blocks flattens
  // them onto one line.
  const Conversion cases[] = {
      {"<h2>1. Intro</h2><p>x</p>", "## 1\\. Intro\n\nx"},
      {"<h1>- dash</h1>", "# \\- dash"},
      {"<h1><p>Para</p></h1><h2>Two<br>lines</h2>", "# Para\n\nTwo  \nlines\n----------"},
      {"<h2></h2><p>x</p><h4> </h4>", "x"},
      {"<h3>a<br>b</h3>", "### a b ###"},
      {"<p>1. not a list</p><p>2) nor this</p><p>10.5 stays</p><p>a\n- b\n3. c</p>",
       "1\\. not a list\n\n2\\) nor this\n\n10.5 stays\n\na\n\\- b\n3\\. c"},
      {"<p>`code` costs $5 &amp;amp; more</p>", "\\`code\\` costs \\$5 \\&amp; more"},
      {"<b><div>one</div><div>two</div></b><p><i>a<br>b</i></p>", "one\n\ntwo\n\n*a  \nb*"},
      {"<p>As <cite>The Book</cite> says, <q>go</q>.</p>", "As *The Book* says, \"go\"."},
      {"<p><em>Call Me</em> <em>b</em><em>y Name</em> <b>x</b><b>y</b></p>", "*Call Me* *by Name* **xy**"},
      {"<p><a href=\"\n  /x \">t</a></p>", "[t](/x)"},
      {"<a href=\"/n\"><h4>Get it</h4><div><button>Subscribe</button></div></a>",
       "[#### Get it #### Subscribe](/n)"},
      {"<a href=\"/p\"><img style=\"display: block\" src=\"i.png\" alt=\"i\"></a>", "[![i](i.png)](/p)"},
      {"<ol><li>from <a href=\"/o\">the original</a><div style=\"display: -webkit-inline-box\"></div> on "
       "May 2.<p>\n more</p></li></ol>",
       "1. from [the original](/o) on May 2.\n\n   more"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_html(c.html), c.markdown) << c.html;
}

// Code blocks carry their language and only their text.
TEST(Converter, CodeBlocks) {
  // The fence language is read from classes such as "highlight-source-python", "lang-go" or
  // "language-rust" on an enclosing div. Links and bold inside code give only their text, while a
  // br inside link text becomes a hard break within the label.
  const Conversion cases[] = {
      {"<div class=\"highlight highlight-source-python\"><pre>print(1)</pre></div>",
       "```python\nprint(1)\n```"},
      {"<pre class=\"lang-go\"><code>x := 1</code></pre>", "```go\nx := 1\n```"},
      {"<div class=\"language-rust highlighter-rouge\"><div class=\"highlight\"><pre "
       "class=\"highlight\"><code>"
       "fn x()</code></pre></div></div>",
       "```rust\nfn x()\n```"},
      // <br> in code keeps its two blanks, so that a token split by one
      // still reads whole to the redactor.
      {"<pre><code>a<br>b <a href=\"/x\">link</a> <b>*c*</b></code></pre>", "```\na  \nb link *c*\n```"},
      {"<p><a href=\"/x\">ab<br>cd</a></p>", "[ab  \ncd](/x)"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_html(c.html), c.markdown) << c.html;
}

// Footnote calls and notes, definition lists, details and skip links.
TEST(Converter, NotesListsAndSkipLinks) {
  // A sup link or doc-noteref pointing at an element with that id becomes "[^n]", and repeated
  // calls share one note. The note drops its backlink, and a continuation line is indented by
  // four. Links to missing ids, or sup links whose text is not a note number, stay ordinary links.
  // dt and summary become bold, and skip or jump links at the top are removed while "#top" in body
  // text is kept.
  const Conversion cases[] = {
      {"<p>Claim<sup id=\"r1\"><a href=\"#n1\">[1]</a></sup>.</p>"
       "<ol class=\"references\"><li id=\"n1\"><span class=\"mw-cite-backlink\"><a href=\"#r1\">^</a></span> "
       "Source<br>text.</li></ol>",
       "Claim[^1].\n\n[^1]: Source  \n    text."},
      {"<p>x<sup id=\"ref-1\"><a href=\"https://e.com/p#cite-1\">[1]</a></sup></p><ol><li "
       "id=\"cite-1\"><b><a "
       "href=\"https://e.com/p#ref-1\">^</a></b> Said.</li></ol>",
       "x[^1]\n\n[^1]: Said."},
      {"<p>x<a href=\"#fn2\" role=\"doc-noteref\">2</a> y<sup><a href=\"#fn2\">2</a></sup></p>"
       "<section><p id=\"fn2\">Note two <a href=\"#fn2-ref\" role=\"doc-backlink\">back</a></p></section>",
       "x[^2] y[^2]\n\n[^2]: Note two"},
      {"<p><sup><a href=\"#missing\">[9]</a></sup> <sup><a href=\"#s\">see the whole section</a></sup></p>"
       "<h3 id=\"s\">S</h3>",
       "[\\[9\\]](#missing) [see the whole section](#s)\n\n### S ###"},
      {"<dl><dt>Term</dt><dd>Meaning</dd></dl><details><summary>More</summary><p>Hidden</p></details>",
       "**Term**\n\nMeaning\n\n**More**\n\nHidden"},
      {"<a href=\"#content\">Skip to content</a><a class=\"mw-jump-link\" href=\"#nav\">Jump to "
       "navigation</a>"
       "<p>Body <a href=\"#top\">top</a></p>",
       "Body [top](#top)"},
  };
  for (const auto& c : cases) EXPECT_EQ(convert_html(c.html), c.markdown) << c.html;
}

}  // namespace
}  // namespace clip
