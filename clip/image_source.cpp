/*
 * Picks the address an img element shows. each_candidate splits a srcset into an address and its
 * descriptors and passes on only addresses that safe_scheme accepts. Largest keeps the best
 * candidate offered across every set fed to it, so the sources of a picture and the img itself
 * compete in one ranking. image_source falls back to src, then to lazy-loading attributes, when no
 * set yields a candidate.
 */
#include "clip/image_source.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "clip/link_target.h"
#include "util/unicode.h"

namespace clip {

namespace {

struct Candidate {
  std::string_view url;
  double width = 0;  // the w descriptor, 0 when none
  double density = 1;  // the x descriptor
};

// The number before a descriptor's unit letter, or a negative number when
// the descriptor is not one.
double descriptor_value(std::string_view descriptor, char unit) {
  // The unit is compared after setting bit 0x20, so "800W" counts like "800w"; a lone "w" is too
  // short. The rest must parse whole as a positive number: "800w" gives 800, while "0x", "-2x" and
  // "abcw" give -1.
  if (descriptor.size() < 2 || (descriptor.back() | 0x20) != unit) return -1;
  const std::string number(descriptor.substr(0, descriptor.size() - 1));
  char* end = nullptr;
  const double value = std::strtod(number.c_str(), &end);
  return end == number.c_str() + number.size() && value > 0 ? value : -1;
}

// Candidates whose address may be linked, in order.
template <typename Visit>
void each_candidate(std::string_view set, Visit visit) {
  constexpr std::string_view kSpace = " \t\n\r\f";
  std::size_t at = 0;
  while (at < set.size()) {
    // Commas between candidates are skipped along with white space, so ", ,a.jpg" starts at "a".
    at = set.find_first_not_of(" \t\n\r\f,", at);
    if (at == std::string_view::npos) break;
    std::size_t end = std::min(set.find_first_of(kSpace, at), set.size());
    Candidate candidate{set.substr(at, end - at)};
    // An address ending in commas closes its candidate there, with no descriptors: "a.jpg, b.jpg"
    // yields a.jpg, then b.jpg.
    const bool ended = candidate.url.back() == ',';
    while (!candidate.url.empty() && candidate.url.back() == ',') candidate.url.remove_suffix(1);
    if (!ended) {
      // Otherwise the descriptors run to the next comma, and the next candidate starts after it.
      const std::size_t comma = std::min(set.find(',', end), set.size());
      std::string_view descriptors = set.substr(end, comma - end);
      while (!descriptors.empty()) {
        descriptors = util::trim(descriptors);
        const std::size_t cut = std::min(descriptors.find_first_of(kSpace), descriptors.size());
        const std::string_view word = descriptors.substr(0, cut);
        // Unknown words such as "100h" are ignored; a later w or x word overwrites an earlier one.
        if (const double w = descriptor_value(word, 'w'); w > 0) candidate.width = w;
        if (const double x = descriptor_value(word, 'x'); x > 0) candidate.density = x;
        descriptors.remove_prefix(cut);
      }
      end = comma;
    }
    if (!candidate.url.empty() && safe_scheme(candidate.url)) visit(candidate);
    // When end is the set's size, at passes it and the loop stops.
    at = end + 1;
  }
}

// The best candidate so far, kept across several sets.
struct Largest {
  Candidate best;
  bool found = false;
  void offer(const Candidate& c) {
    // A width outranks any density: a best without a width yields to any candidate with one, and a
    // best with a width yields only to an equal or greater width. For "a 1x, b 2x, c 800w, d 400w"
    // the best goes a, b, c and stays c.
    const bool wider = c.width > 0 && (best.width == 0 || c.width >= best.width);
    const bool denser = c.width == 0 && best.width == 0 && c.density >= best.density;
    // The first candidate offered is kept whatever its descriptors; ties go to the later one
    // because of the >= comparisons.
    if (!found || wider || denser) best = c;
    found = true;
  }
  void offer_set(std::string_view set) {
    each_candidate(set, [&](const Candidate& c) { offer(c); });
  }
};

std::string_view attr_or_empty(html::Element e, std::string_view name) { return e.attr(name).value_or(""); }

}  // namespace

std::string_view largest_candidate(std::string_view srcset) {
  Largest largest;
  largest.offer_set(srcset);
  return largest.found ? largest.best.url : std::string_view();
}

std::string_view image_source(html::Element img) {
  Largest largest;
  // The sources of an enclosing picture are offered first, so on a tie the img's own sets, offered
  // last, win.
  if (const html::Element parent = img.parent(); parent && parent.tag() == "picture") {
    for (html::Element source : parent.children()) {
      if (source.tag() != "source") continue;
      largest.offer_set(attr_or_empty(source, "data-srcset"));
      largest.offer_set(attr_or_empty(source, "srcset"));
    }
  }
  largest.offer_set(attr_or_empty(img, "data-srcset"));
  largest.offer_set(attr_or_empty(img, "srcset"));
  if (largest.found) return largest.best.url;
  // The src is tried only when no set gave a linkable candidate.
  const std::string_view src = util::trim(attr_or_empty(img, "src"));
  if (!src.empty() && safe_scheme(src)) return src;
  for (std::string_view name : {"data-src", "data-lazy-src", "data-original", "data-url"}) {
    const std::string_view lazy = util::trim(attr_or_empty(img, name));
    if (!lazy.empty() && safe_scheme(lazy)) return lazy;
  }
  // As a last resort, the src is returned untrimmed; it may be empty or one that safe_scheme
  // rejects.
  return attr_or_empty(img, "src");
}

}  // namespace clip
