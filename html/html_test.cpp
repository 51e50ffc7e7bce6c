/*
 * Exercises the html module end to end: Document::parse builds the tree, select and select_first
 * query it with a small selector language, Element and Node read it, outer_html and inner_html
 * serialise it, and limit_nesting rewrites over-deep input before parsing. Most tests parse a
 * literal page and compare the ids of the matched elements, so ids_of is the shared probe.
 * Table-driven tests stream each row's input into the failure message so a failing row names
 * itself. The depth tests depend on kMaxOpenElements and on the optional depth argument of
 * Document::parse.
 */
#include "html/html.h"
#include "html/html_guard.h"
#include "html/tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace html {
namespace {

// Maps matched elements to their id attributes in the order select returned them; an element
// without an id shows as "?" so an unexpected match still appears in the failure diff instead of
// vanishing.
std::vector<std::string> ids_of(const std::vector<Element>& elements) {
  std::vector<std::string> out;
  for (Element e : elements) out.emplace_back(e.attr("id").value_or("?"));
  return out;
}

TEST(HtmlDocument, AnyInputYieldsHtmlHeadAndBody) {
  // Empty input, bare text, unclosed tags and bytes that are not valid UTF-8 must each still yield
  // the html, head and body skeleton.
  for (std::string_view input : {"", "plain text", "<p>unclosed <b>bold", "\xff\xfe<div>"}) {
    Document doc = Document::parse(input);
    ASSERT_TRUE(doc.root()) << input;
    EXPECT_EQ(doc.root().tag(), "html");
    EXPECT_TRUE(doc.head());
    EXPECT_TRUE(doc.body());
  }
}

TEST(HtmlSelector, MatchesEachFormInDocumentOrder) {
  Document doc = Document::parse(
      "<!DOCTYPE html><html><head>"
      "<meta id=m1 property='og:title' content='T'>"
      "<meta id=m2 name='description' content='D'>"
      "<script id=s1 type='application/ld+json'>{}</script>"
      "<script id=s2 type='text/javascript'></script>"
      "</head><body>"
      "<div id=a class='post-content main'><p id=p1 class='x'>one</p></div>"
      "<article id=b role=main class='canvas-nav'><p id=p2 hidden>two</p></article>"
      "<section id=c class='load-more' aria-hidden='true'></section>"
      "<div id=d role=\"main\" class='Post-Content'></div>"
      "</body></html>");
  struct Case {
    const char* selector;
    std::vector<std::string> ids;
  };
  // Expected ids are in document order, not selector order: "p, article" gives p1, b, p2 because b
  // precedes p2. A group with an id that matches nothing ("#content") contributes nothing,
  // "[class*='ad-']" finds c because "load-more" contains "ad-", and an empty *= value matches no
  // element.
  const Case cases[] = {
      {"article", {"b"}},
      {"ARTICLE", {"b"}},
      {"meta[property='og:title']", {"m1"}},
      {"meta[name=\"description\"]", {"m2"}},
      {"script[type='application/ld+json']", {"s1"}},
      {".post-content", {"a"}},
      {"#content, #c", {"c"}},
      {"#d", {"d"}},
      {"[role='main']", {"b", "d"}},
      {"[role=\"main\"]", {"b", "d"}},
      {"[class*='nav']", {"b"}},
      {"[class*='ad-']", {"c"}},
      {"[class*='']", {}},
      {"[aria-hidden='true']", {"c"}},
      {"[hidden]", {"p2"}},
      {"p, article", {"p1", "b", "p2"}},
      {"div.main#a", {"a"}},
      {"div.main#b", {}},
      {"*[id='m2']", {"m2"}},
      {"[id^='m']", {"m1", "m2"}},
      {"[id$='2']", {"m2", "s2", "p2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ids_of(select(doc, c.selector)), c.ids) << c.selector;
  }
}

TEST(HtmlSelector, SelectorsOutsideTheSupportedFormsMatchNothing) {
  Document doc = Document::parse("<div><p>x</p></div>");
  // Descendant and child combinators, pseudo-classes, unterminated brackets or quotes, a bare dot,
  // empty input and dangling commas all fail to compile, and select and select_first then return
  // empty.
  for (std::string_view bad : {"div p", "div > p", "p:first-child", "[", "[a='x", ".", "", ",p", "p,"}) {
    EXPECT_FALSE(Selector::compile(bad).has_value()) << bad;
    EXPECT_TRUE(select(doc, bad).empty()) << bad;
    EXPECT_FALSE(select_first(doc, bad)) << bad;
  }
}

TEST(HtmlSelector, TypeAttributeValueIgnoresCaseButPropertyDoesNot) {
  Document doc = Document::parse(
      "<!DOCTYPE html><script type='Application/LD+JSON'></script><meta property='OG:title'>");
  // The type attribute's value is compared without regard to case, so Application/LD+JSON still
  // matches, while property is compared exactly and OG:title misses.
  EXPECT_EQ(select(doc, "script[type='application/ld+json']").size(), 1u);
  EXPECT_TRUE(select(doc, "meta[property='og:title']").empty());
}

TEST(HtmlSelector, ClassAndIdIgnoreCaseOnlyInQuirksMode) {
  // Without a doctype the page parses in quirks mode, where class and id selectors ignore case;
  // with <!DOCTYPE html> the same selectors must match exactly.
  Document quirky = Document::parse("<div id=Main class='Entry-Content'></div>");
  Document strict = Document::parse("<!DOCTYPE html><div id=Main class='Entry-Content'></div>");
  EXPECT_TRUE(quirky.quirks());
  EXPECT_FALSE(strict.quirks());
  EXPECT_EQ(select(quirky, ".entry-content").size(), 1u);
  EXPECT_EQ(select(quirky, "#main").size(), 1u);
  EXPECT_TRUE(select(strict, ".entry-content").empty());
  EXPECT_TRUE(select(strict, "#main").empty());
}

TEST(HtmlSelector, ScopedSelectionExcludesTheScopeItself) {
  Document doc =
      Document::parse("<div id=outer class=k><div id=inner class=k></div></div><p id=after class=k>");
  Element outer = select_first(doc, "#outer");
  // Selecting under an element searches only its descendants, so outer's own .k class is not
  // returned, while the document-wide query lists all three in order.
  EXPECT_EQ(ids_of(select(outer, ".k")), std::vector<std::string>{"inner"});
  EXPECT_EQ(select_first(outer, ".k").attr("id"), "inner");
  EXPECT_EQ(ids_of(select(doc, ".k")), (std::vector<std::string>{"outer", "inner", "after"}));
}

TEST(HtmlSerialize, FollowsTheHtmlSerialisationRules) {
  struct Case {
    const char* input;  // body content
    const char* selector;
    const char* outer;
  };
  // Each row pins one rule: attribute values are re-quoted with double quotes and their &, " and <
  // escaped; text escapes &, < and > and writes the non-breaking space as &nbsp;; void elements
  // get no end tag; script and style stay raw while textarea is escaped; svg keeps its mixed-case
  // names; HTML names come out lower case; and the parser's implied tbody is serialised.
  const Case cases[] = {
      {"<p class=a title='x\"y&amp;z&lt;'>a &amp; b &lt;c&gt; d&nbsp;e</p>", "p",
       "<p class=\"a\" title=\"x&quot;y&amp;z&lt;\">a &amp; b &lt;c&gt; d&nbsp;e</p>"},
      {"<div>a<br>b<img src=x.png><hr></div>", "div", "<div>a<br>b<img src=\"x.png\"><hr></div>"},
      {"<div><script>if (a < b && c) {}</script><style>p>a{}</style></div>", "div",
       "<div><script>if (a < b && c) {}</script><style>p>a{}</style></div>"},
      {"<div><!-- note --><textarea>a<b></textarea></div>", "div",
       "<div><!-- note --><textarea>a&lt;b&gt;</textarea></div>"},
      {"<svg viewBox='0 0 1 1'><foreignObject></foreignObject><a xlink:href='#x'></a></svg>", "svg",
       "<svg viewBox=\"0 0 1 1\"><foreignObject></foreignObject><a xlink:href=\"#x\"></a></svg>"},
      {"<Custom-Tag Data-X=1>t</Custom-Tag>", "custom-tag", "<custom-tag data-x=\"1\">t</custom-tag>"},
      {"<table><tr><td>1</td></tr></table>", "table", "<table><tbody><tr><td>1</td></tr></tbody></table>"},
  };
  for (const Case& c : cases) {
    // The doctype keeps each case out of quirks mode and the body prefix places the fragment
    // inside body.
    Document doc = Document::parse(std::string("<!DOCTYPE html><body>") + c.input);
    Element e = select_first(doc, c.selector);
    ASSERT_TRUE(e) << c.input;
    EXPECT_EQ(e.outer_html(), c.outer) << c.input;
  }
}

TEST(HtmlSerialize, InnerHtmlAndTextOfAnElement) {
  Document doc = Document::parse("<div id=x>a<b>b&amp;</b><script>s<</script><!--c-->\n</div>");
  Element e = select_first(doc, "#x");
  EXPECT_EQ(e.inner_html(), "a<b>b&amp;</b><script>s<</script><!--c-->\n");
  // text() joins every text node, script content included, and skips the comment: "a" + "b&" +
  // "s<" + "\n" gives "ab&s<\n".
  EXPECT_EQ(e.text(), "ab&s<\n");
  EXPECT_EQ(e.text_length(), e.text().size());
  EXPECT_EQ(e.attr("id"), "x");
  EXPECT_FALSE(e.attr("class").has_value());
}

TEST(HtmlSerialize, RangesLocateEveryElementInsideTheOuterHtml) {
  Document doc = Document::parse("<div id=a><p>x<br></p><ul><li>1</li></ul></div>");
  std::vector<std::pair<Element, std::pair<std::size_t, std::size_t>>> ranges;
  // The div itself and its four descendant elements (p, br, ul, li) each get a half-open [first,
  // second) byte range into the returned string.
  const std::string html = outer_html_with_ranges(select_first(doc, "#a"), ranges);
  ASSERT_EQ(ranges.size(), 5u);
  for (const auto& [element, range] : ranges) {
    EXPECT_EQ(html.substr(range.first, range.second - range.first), element.outer_html());
  }
}

TEST(HtmlDocument, RemovedElementsLeaveSelectionTextAndSerialisation) {
  Document doc = Document::parse("<div id=a>keep<nav>drop<p class=k>x</p></nav><p class=k>y</p></div>");
  // Removing nav takes its whole subtree along, so its p.k disappears from serialisation, text and
  // selection alike.
  doc.remove(select_first(doc, "nav"));
  Element a = select_first(doc, "#a");
  EXPECT_EQ(a.outer_html(), "<div id=\"a\">keep<p class=\"k\">y</p></div>");
  EXPECT_EQ(a.text(), "keepy");
  EXPECT_EQ(select(doc, ".k").size(), 1u);
  doc.remove(doc.root());  // ignored
  // Removing an empty Element is likewise a no-op.
  doc.remove(Element());
  EXPECT_TRUE(doc.body());
  // An empty Element from a failed lookup answers every accessor with an empty value.
  const Element none = select_first(doc, "nav");
  EXPECT_FALSE(none);
  EXPECT_EQ(none.tag(), "");
  EXPECT_FALSE(none.attr("id").has_value());
  EXPECT_EQ(none.text(), "");
  EXPECT_EQ(none.outer_html(), "");
  EXPECT_TRUE(select(none, "p").empty());
}

TEST(HtmlDocument, DeeplyNestedPagesDoNotExhaustTheStack) {
  constexpr int kDepth = 100000;
  std::string html;
  for (int i = 0; i < kDepth; ++i) html += "<span class=n>";
  html += "deep";
  // The second argument raises the nesting limit above the page's depth so all 100000 spans are
  // kept, and selection, text, serialisation and moving the Document must all finish at that
  // depth.
  Document doc = Document::parse(html, kDepth + 10);
  const auto spans = select(doc, ".n");
  ASSERT_EQ(spans.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(spans.back().text(), "deep");
  EXPECT_EQ(doc.body().text_length(), 4u);
  const std::string out = doc.body().outer_html();
  // 13 is the length of "<body></body>", each span adds the length of its serialised form, and 4
  // is "deep".
  EXPECT_EQ(out.size(), 13 + kDepth * (std::string("<span class=\"n\"></span>").size()) + 4);
  Document moved = std::move(doc);
  EXPECT_TRUE(moved.body());
}

TEST(HtmlDocument, HostileNestingIsCutAtTheLimit) {
  // Unlimited, gumbo would spend minutes on this page.
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<div>";
  Document doc = Document::parse(html + "end");
  EXPECT_EQ(select(doc, "div").size(), kMaxOpenElements);
  const std::string text = doc.body().text();
  // Under the default limit only kMaxOpenElements divs become elements; the remaining start tags
  // survive as literal text, which is why the body text begins and ends with "<div>".
  EXPECT_EQ(text.substr(0, 10), "<div><div>");
  EXPECT_EQ(text.substr(text.size() - 8), "<div>end");
}

TEST(HtmlTree, NodesWalkEveryKindInOrderAndTellForeignTagsApart) {
  Document doc = Document::parse("<p id=p>one<b>two</b><!--c--><svg><a>three</a></svg></p>");
  const Node p = select_first(doc, "#p");
  ASSERT_TRUE(p.is(Tag::P));
  // The four children are the text "one", b, the comment and svg.
  ASSERT_EQ(p.child_count(), 4u);
  const Node text = p.child(0);
  EXPECT_TRUE(text.is_text());
  EXPECT_FALSE(text.is_element());
  EXPECT_EQ(text.text(), "one");
  EXPECT_EQ(text.child_count(), 0u);
  EXPECT_EQ(text.parent(), p);
  EXPECT_TRUE(p.child(1).is(Tag::B));
  EXPECT_FALSE(p.child(2).is_text());  // the comment
  EXPECT_FALSE(p.child(2).is_element());

  // An "a" inside svg carries the a tag but is no HTML a.
  const Node svg = p.child(3);
  ASSERT_EQ(svg.child_count(), 1u);
  const Node foreign = svg.child(0);
  EXPECT_EQ(foreign.tag(), Tag::A);
  EXPECT_FALSE(foreign.in_html());
  EXPECT_FALSE(foreign.is(Tag::A));

  // Above the root element is the document, and above that nothing.
  const Node document = Node(doc.root()).parent();
  ASSERT_TRUE(document);
  EXPECT_FALSE(document.is_element());
  // The root element is the document node's last child.
  EXPECT_EQ(document.child(document.child_count() - 1), Node(doc.root()));
  EXPECT_FALSE(document.parent());

  // A removed element has no parent.
  doc.remove(p.element());
  EXPECT_FALSE(p.parent());

  // heading_level subtracts Tag::H1, so this pins H1 to H6 as consecutive values: H4 gives 4 - 1 +
  // 1 = 4.
  for (auto [tag, level] : {std::pair{Tag::H1, 1}, {Tag::H4, 4}, {Tag::H6, 6}}) {
    EXPECT_EQ(heading_level(tag), level);
  }
}

TEST(HtmlGuard, ClosesFormattingElementsTheParserWouldCloneWithoutEnd) {
  // Each paragraph would re-create every earlier, differently attributed b:
  // quadratic in elements and in copied attribute bytes.
  std::string html;
  for (int i = 0; i < 20000; ++i) html += "<p><b id=" + std::to_string(i) + ">x</p>";
  const auto limited = limit_nesting(html, kMaxOpenElements);
  ASSERT_TRUE(limited.has_value());
  // The guard inserts </b> after each </p>, so each b is closed before the next paragraph opens.
  EXPECT_NE(limited->find("<p><b id=19998>x</p></b><p><b id=19999>x</p></b>"), std::string::npos);
  Document doc = Document::parse(html);
  // The bound also holds for a page given straight to Document::parse: fewer than two b elements
  // per paragraph.
  EXPECT_LT(select(doc, "b").size(), 40000u);
  EXPECT_EQ(select(doc, "p").size(), 20000u);

  // Within budget, re-created formatting is left to the parser.
  for (const char* fine : {"<p><b>x</p><p>y</p><p>z</p>", "<p><b>x</b></p><p>y</p>",
                           "<table><tr><td><b>x</td><td>y</td></tr></table>"}) {
    // limit_nesting returns no value when it leaves the input unchanged.
    EXPECT_FALSE(limit_nesting(fine, kMaxOpenElements).has_value()) << fine;
  }
  // Left alone, the parser re-creates the b in the second paragraph, giving two b elements.
  EXPECT_EQ(select(Document::parse("<p><b>x</p><p>y</p>"), "b").size(), 2u);
}

TEST(HtmlGuard, EscapesOnlyStartTagsBeyondTheDepth) {
  struct Case {
    const char* input;
    const char* output;  // nullptr: unchanged
  };
  // Implied end tags of p, li, dt and dd, and the ignored </div> inside a table, are tracked as
  // the parser would, while void elements, script and style text, comments and self-closed svg
  // children open nothing; a self-closed div still counts, and an attribute value may hold ">".
  const Case cases[] = {
      {"<div><div><div>x", "<div><div>&lt;div>x"},
      {"<div><div></div><div></div></div>", nullptr},
      {"<p>a<p>b<p>c<div>d", nullptr},
      {"<ul><li>a<li>b<li>c</ul>", nullptr},
      {"<table><tr><td>1<td>2<tr><td>3</table>", "<table><tr>&lt;td>1&lt;td>2<tr>&lt;td>3</table>"},
      {"<dl><dt>a<dd>b<dt>c</dl>", nullptr},
      {"<div><br><img src=x><hr><input></div>", nullptr},
      {"<div><script>'<div><div>'</script><style><b><b></style>", nullptr},
      {"<!-- <div><div><div> --><div>", nullptr},
      {"<svg><path/><path/><path/></svg>", nullptr},
      {"<div/><div/><div/>", "<div/><div/>&lt;div/>"},
      {"<div><table></div><div>", "<div><table></div>&lt;div>"},
      {"<div title='>'><DIV><div>", "<div title='>'><DIV>&lt;div>"},
      {"a < b <3 </ x", nullptr},
  };
  for (const Case& c : cases) {
    // At depth 2 the third open element is the first one escaped: its < becomes &lt; so the parser
    // reads it as text.
    const auto limited = limit_nesting(c.input, 2);
    if (c.output == nullptr) {
      EXPECT_FALSE(limited.has_value()) << c.input << " -> " << limited.value_or("");
    } else {
      EXPECT_EQ(limited.value_or("(unchanged)"), c.output) << c.input;
    }
  }
}

}  // namespace
}  // namespace html
