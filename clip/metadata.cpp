/*
 * Collects page metadata and scores a URL's host. extract passes each JSON-LD script, in document
 * order, to walk_json_ld, where objects of an accepted @type fill PageMeta through fill_from.
 * Meta-tag selectors then fill whatever is still empty, and the date is cut last. Each writer
 * first checks that its field is empty, so the first value found wins. credibility parses the host
 * out of a URL by hand and tests it against government and education suffixes and then two host
 * lists, in that order.
 */
#include "clip/metadata.h"

#include <array>
#include <vector>

#include "util/unicode.h"

namespace clip {

namespace {

// Only objects whose @type is one of these exact, case-sensitive strings fill fields. Objects such
// as Organization, Person or WebSite are still walked but never filled from.
constexpr std::array<std::string_view, 8> kPageTypes = {"Article",     "NewsArticle",      "BlogPosting",
                                                        "TechArticle", "ScholarlyArticle", "Report",
                                                        "WebPage",     "VideoObject"};

// Preprint server, science journals, computing societies, health bodies,
// news wires and a public broadcaster.
constexpr std::array<std::string_view, 11> kHighHosts = {
    "arxiv.org", "nature.com",  "science.org", "acm.org", "ieee.org", "nih.gov",
    "who.int",   "reuters.com", "apnews.com",  "bbc.com", "bbc.co.uk"};

// Reference works, code hosting, newspapers, AI labs and developer docs.
constexpr std::array<std::string_view, 17> kGoodHosts = {"wikipedia.org",
                                                         "github.com",
                                                         "stackoverflow.com",
                                                         "nytimes.com",
                                                         "theguardian.com",
                                                         "wsj.com",
                                                         "ft.com",
                                                         "economist.com",
                                                         "bloomberg.com",
                                                         "openai.com",
                                                         "anthropic.com",
                                                         "deepmind.google",
                                                         "developer.apple.com",
                                                         "docs.rs",
                                                         "python.org",
                                                         "rust-lang.org",
                                                         "developer.mozilla.org"};

std::string trimmed(std::string_view s) { return std::string(util::trim(s)); }

// A @type may be a string or an array. An array passes when any string element is accepted, and
// other kinds of value never pass.
bool is_page_type(const util::Json& type) {
  const auto accepted = [](const util::Json& v) {
    if (!v.is_string()) return false;
    const auto& s = v.get_ref<const std::string&>();
    for (auto t : kPageTypes) {
      if (s == t) return true;
    }
    return false;
  };
  if (type.is_array()) {
    for (const auto& v : type) {
      if (accepted(v)) return true;
    }
    return false;
  }
  return accepted(type);
}

const util::Json* member(const util::Json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A missing or non-string member gives empty text rather than an error.
std::string string_member(const util::Json& object, const char* name) {
  const util::Json* v = member(object, name);
  return v && v->is_string() ? trimmed(v->get_ref<const std::string&>()) : std::string();
}

// Only fields that are still empty are filled, so an object met earlier keeps its values.
void fill_from(const util::Json& object, PageMeta& meta) {
  if (meta.title.empty()) {
    const util::Json* t = member(object, "headline");
    // name is consulted only when headline is absent. A present but non-string headline therefore
    // leaves the title empty instead of falling back to name.
    if (!t) t = member(object, "name");
    if (t && t->is_string()) meta.title = trimmed(t->get_ref<const std::string&>());
  }
  if (meta.description.empty()) meta.description = string_member(object, "description");
  if (meta.published.empty()) meta.published = string_member(object, "datePublished");
  if (meta.author.empty()) meta.author = author_name(member(object, "author"));
  if (meta.image.empty()) meta.image = image_url(member(object, "image"));
}

// The non-empty texts a value gives for one field, in depth-first order:
// strings trimmed, objects by one member, arrays element by element.
// Stops after the first when `first_only`.
std::vector<std::string> leaf_texts(const util::Json* value, const char* object_member, bool first_only) {
  std::vector<std::string> found;
  if (!value) return found;
  // Arrays are expanded onto the stack in reverse, so their elements come off in their own order.
  // Numbers, booleans and null give empty text and are skipped.
  std::vector<const util::Json*> stack{value};
  while (!stack.empty()) {
    const util::Json* v = stack.back();
    stack.pop_back();
    std::string text;
    if (v->is_string()) {
      text = trimmed(v->get_ref<const std::string&>());
    } else if (v->is_object()) {
      text = string_member(*v, object_member);
    } else if (v->is_array()) {
      for (auto it = v->rbegin(); it != v->rend(); ++it) stack.push_back(&*it);
      continue;
    }
    // Blank strings and objects that lack the member do not count as found, so with first_only the
    // first non-empty text is the one kept.
    if (text.empty()) continue;
    found.push_back(std::move(text));
    if (first_only) break;
  }
  return found;
}

// The first 10 bytes of a date-time that starts like a date.
void shorten_published(std::string& published) {
  // Only text of at least 10 bytes whose fifth byte is '-' is cut: "2024-05-01T08:30:00Z" becomes
  // "2024-05-01", while "2024/05/01" or "May 1, 2024" stay whole.
  if (published.size() < 10 || published[4] != '-') return;
  std::size_t cut = 10;
  // Never split a multi-byte character.
  while (cut > 0 && (static_cast<unsigned char>(published[cut]) & 0xC0) == 0x80) --cut;
  published.resize(cut);
}

bool host_matches(std::string_view host, std::string_view entry) {
  if (host == entry) return true;
  // A subdomain must have a '.' just before the entry: "export.arxiv.org" matches arxiv.org, but
  // "notarxiv.org" does not.
  return host.size() > entry.size() && host.ends_with(entry) && host[host.size() - entry.size() - 1] == '.';
}

// True when the host ends in `label` (".gov.") and a two-letter country
// code, as in service.gov.uk: the label alone anywhere in the host would let
// cdc.gov.attacker-site.com pass for a government site.
bool country_form(std::string_view host, std::string_view label) {
  // For ".gov.", "service.gov.uk" has the seven-byte tail ".gov.uk", which starts with the label
  // and ends in two lower-case letters. "gov.uk" is shorter than seven bytes and fails.
  if (host.size() < label.size() + 2) return false;
  const std::string_view tail = host.substr(host.size() - label.size() - 2);
  const auto letter = [](char ch) { return ch >= 'a' && ch <= 'z'; };
  return tail.starts_with(label) && letter(tail[label.size()]) && letter(tail[label.size() + 1]);
}

template <std::size_t N>
bool in_list(std::string_view host, const std::array<std::string_view, N>& list) {
  for (auto entry : list) {
    if (host_matches(host, entry)) return true;
  }
  return false;
}

}  // namespace

std::string author_name(const util::Json* value) {
  std::string joined;
  // Every name found depth first, joined in order.
  for (const auto& name : leaf_texts(value, "name", false)) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

std::string image_url(const util::Json* value) {
  // Only the first non-empty URL found depth first is kept.
  auto found = leaf_texts(value, "url", true);
  return found.empty() ? std::string() : std::move(found.front());
}

void walk_json_ld(const util::Json& value, PageMeta& meta) {
  // Depth first with an explicit stack: an object's "@graph" is walked
  // before the object itself fills fields, then its other members in order.
  struct Task {
    const util::Json* value;
    bool fill;  // fill fields from this object rather than walk it
  };
  // Each task either walks a value (fill false) or fills from an object already reached (fill
  // true). The explicit stack keeps deeply nested JSON from deepening the call stack.
  std::vector<Task> stack{{&value, false}};
  while (!stack.empty()) {
    const Task task = stack.back();
    stack.pop_back();
    const util::Json& v = *task.value;
    if (task.fill) {
      fill_from(v, meta);
      continue;
    }
    if (v.is_array()) {
      for (auto it = v.rbegin(); it != v.rend(); ++it) {
        // Only objects and arrays are pushed; strings and numbers inside arrays hold nothing to
        // walk.
        if (it->is_structured()) stack.push_back({&*it, false});
      }
      continue;
    }
    if (!v.is_object()) continue;
    // Pushed in reverse of the order they run.
    std::vector<Task> members;
    for (auto it = v.begin(); it != v.end(); ++it) {
      // @graph is skipped here because it is pushed separately below.
      if (it.key() != "@graph" && it->is_structured()) members.push_back({&*it, false});
    }
    for (auto it = members.rbegin(); it != members.rend(); ++it) stack.push_back(*it);
    const util::Json* type = member(v, "@type");
    // The fill is pushed after the members and @graph after the fill. They therefore come off the
    // stack as @graph first, then this object's own fill, then its members in order, so a nested
    // object fills only the fields its parent left empty.
    if (type && is_page_type(*type)) stack.push_back({&v, true});
    if (const util::Json* graph = member(v, "@graph")) stack.push_back({graph, false});
  }
}

std::string pick_meta(const html::Document& doc, std::initializer_list<std::string_view> selectors) {
  for (auto selector : selectors) {
    // Only the first element a selector matches is read. A blank content moves on to the next
    // selector, not to a later match of the same one.
    const html::Element e = html::select_first(doc, selector);
    if (!e) continue;
    if (auto content = e.attr("content")) {
      std::string value = trimmed(*content);
      if (!value.empty()) return value;
    }
  }
  return {};
}

PageMeta extract(std::string_view page) { return extract(html::Document::parse(page)); }

PageMeta extract(const html::Document& doc) {
  PageMeta meta;
  for (const html::Element& script : html::select(doc, "script[type='application/ld+json']")) {
    // A block that fails to parse is discarded and skipped. Earlier blocks are walked first, so
    // their values win.
    const util::Json value = util::parse_untrusted(script.text());
    if (value.is_discarded()) continue;
    walk_json_ld(value, meta);
  }
  if (meta.title.empty()) {
    meta.title = pick_meta(doc, {"meta[property='og:title']", "meta[name='twitter:title']"});
  }
  if (meta.description.empty()) {
    meta.description = pick_meta(doc, {"meta[property='og:description']", "meta[name='description']",
                                       "meta[name='twitter:description']"});
  }
  if (meta.author.empty()) {
    meta.author = pick_meta(doc, {"meta[name='author']", "meta[property='article:author']"});
  }
  if (meta.published.empty()) {
    meta.published = pick_meta(
        doc, {"meta[property='article:published_time']", "meta[name='date']", "meta[name='publish-date']"});
  }
  if (meta.image.empty()) {
    meta.image = pick_meta(
        doc, {"meta[property='og:image']", "meta[name='twitter:image']", "meta[name='twitter:image:src']"});
  }
  if (meta.site_name.empty()) meta.site_name = pick_meta(doc, {"meta[property='og:site_name']"});
  // The cut comes after all sources, so a date taken from a meta tag is shortened too.
  shorten_published(meta.published);
  return meta;
}

double credibility(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return 0.0;
  std::string_view rest = url.substr(sep + 3);
  // The host is the text after the first "://", up to the next '/' or a second "://". A port or a
  // user@ prefix stays part of it, so "nih.gov:443" fails the suffix test and scores 0.5.
  if (const auto next = rest.find("://"); next != std::string_view::npos) rest = rest.substr(0, next);
  std::string_view host = rest.substr(0, rest.find('/'));
  while (host.starts_with("www.")) host.remove_prefix(4);
  const std::string lower = util::to_lower(host);
  if (lower.empty()) return 0.0;
  const std::string_view h = lower;
  // The suffix tests run before the lists, so any .gov or .edu host scores 0.95 whatever the lists
  // hold.
  if (h.ends_with(".gov") || h.ends_with(".edu") || country_form(h, ".gov.") || country_form(h, ".edu.")) {
    return 0.95;
  }
  if (in_list(h, kHighHosts)) return 0.85;
  if (in_list(h, kGoodHosts)) return 0.7;
  return 0.5;
}

}  // namespace clip
