/*
 * Builds the header of an imported note and keeps the record a re-import checks.
 * import_header_parts decides, for each owned field, whether to keep the source's entry as written
 * or compose it. It then adds the import's record fields and after them the source's other
 * entries. compose_import redacts every piece, orders owned and foreign entries, and adds an
 * import-written line holding a digest of the text without that line. edited_since_import removes
 * that line and digests the rest again, so both must use the same frame from note_text and the
 * same short_digest.
 */
#include "vault/import_header.h"

#include <set>

#include "notefile/date.h"
#include "notefile/note_format.h"
#include "notefile/yaml_scalar.h"
#include "util/hex.h"
#include "util/unicode.h"
#include "vault/import_dates.h"

namespace vault {

namespace {

// One field as the note format writes it: "key: value\n", nothing when
// the value is empty.
std::string field_line(std::string_view key, std::string_view value) {
  // Composes a one-field note with an empty body, then cuts away the "---\n" opener and the
  // "---\n\n" closer.
  const std::string note = notefile::compose_note({{std::string(key), std::string(value)}}, "");
  constexpr std::string_view kOpen = "---\n", kClose = "---\n\n";
  return note.substr(kOpen.size(), note.size() - kOpen.size() - kClose.size());
}

// The same frame that field_line removes, so digests taken here and in edited_since_import cover
// the same text.
std::string note_text(std::string_view first, std::string_view second, std::string_view body) {
  std::string out = "---\n";
  out += first;
  out += second;
  out += "---\n\n";
  out += body;
  return out;
}

// The first 8 bytes of the SHA-256 digest, as 16 hex characters. Nothing when the digest cannot be
// taken.
std::optional<std::string> short_digest(util::Sha256& sha, std::string_view text) {
  auto md = sha.digest(text);
  if (!md) return std::nullopt;
  return util::hex(std::span(*md).first(8));
}

// Header keys of the import's record: the source's own entries of these
// names give way to the import's.
const std::set<std::string, std::less<>> kRecordKeys = {"imported", "imported-from", "import-digest",
                                                        std::string(kWrittenKey), "source-encoding"};

std::string value_of(const ForeignHeader& header, std::string_view key) {
  for (const auto& [k, v] : header.fields) {
    if (k == key) return v;
  }
  return {};
}

// Every entry of the key as written, in order; nothing when there is none.
std::optional<std::string> entries_of(const ForeignHeader& header, std::string_view key) {
  // Repeated keys are joined in order, so every entry of the key is kept.
  std::optional<std::string> out;
  for (const auto& e : header.raw) {
    if (e.key == key) out = out.value_or("") + e.text;
  }
  return out;
}

// True as well when the key has no entry.
bool all_one_line(const ForeignHeader& header, std::string_view key) {
  for (const auto& e : header.raw) {
    if (e.key == key && !e.one_line) return false;
  }
  return true;
}

bool any_list(const ForeignHeader& header, std::string_view key) {
  for (const auto& e : header.raw) {
    if (e.key == key && e.list) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  // ", " is the separator merged_tags splits on, so tags that were left unchanged compare equal to
  // the header value.
  for (const auto& t : items) out += (out.empty() ? "" : ", ") + t;
  return out;
}

}  // namespace

std::vector<std::string> merged_tags(std::string_view header_tags,
                                     const std::vector<std::string>& inline_found) {
  std::vector<std::string> all;
  std::set<std::string> seen;
  auto add = [&](std::string_view t) {
    t = util::trim(t);
    while (t.starts_with('#')) t.remove_prefix(1);
    if (!t.empty() && seen.insert(util::to_lower(t)).second) all.emplace_back(t);
  };
  std::size_t start = 0;
  // The `<=` visits the piece after the last comma, and an empty header gives one empty piece,
  // which add drops. Example: "a, #B,, b" gives "a" and "B". The second "b" matches "a"? No: it
  // matches "B" case-insensitively and is dropped, so the first spelling wins.
  while (start <= header_tags.size()) {
    std::size_t end = header_tags.find(',', start);
    if (end == std::string_view::npos) end = header_tags.size();
    add(header_tags.substr(start, end - start));
    start = end + 1;
  }
  for (const auto& t : inline_found) add(t);
  return all;
}

std::vector<HeaderPart> import_header_parts(const ForeignHeader& header, const ImportFacts& facts) {
  std::vector<HeaderPart> parts;
  // Both helpers mark the part as owned. composed holds a value to format, and kept holds the
  // source's lines verbatim.
  auto composed = [&](std::string key, std::string value) {
    parts.push_back({std::move(key), std::move(value), std::nullopt, true});
  };
  auto kept = [&](std::string key, std::string text) {
    parts.push_back({std::move(key), {}, std::move(text), true});
  };

  const auto title = entries_of(header, "title");
  // Kept when it reads as the title itself: one line, nothing to trim.
  if (title && !facts.title.empty() && value_of(header, "title") == facts.title &&
      all_one_line(header, "title")) {
    kept("title", *title);
  } else {
    composed("title", facts.title);
  }

  std::string url;
  std::string url_key;
  // The first non-empty value wins. When none is found, url_key ends as "source" and url is empty,
  // so the composed field writes nothing. Values found under url or source are composed as
  // source-url, and because those keys are not in kTaken, the loop below also copies them as the
  // source's own entries.
  for (const char* key : {"source-url", "source_url", "url", "source"}) {
    url = value_of(header, key);
    url_key = key;
    if (!url.empty()) break;
  }
  if (url_key == "source-url" && !url.empty()) {
    kept("source-url", *entries_of(header, "source-url"));
  } else {
    composed("source-url", url);
  }

  const std::string header_tags = value_of(header, "tags");
  const std::vector<std::string> tags = merged_tags(header_tags, facts.inline_tags);
  const auto tag_entries = entries_of(header, "tags");
  // Example: header "a, b" with no inline tags joins back to "a, b" and is kept. Adding an inline
  // "c" gives a block list if the source used list form, and otherwise the composed "a, b, c".
  if (tag_entries && joined(tags) == header_tags) {
    kept("tags", *tag_entries);
  } else if (tag_entries && any_list(header, "tags") && !tags.empty()) {
    kept("tags", block_list("tags", tags));
  } else {
    composed("tags", joined(tags));
  }

  const bool own_ingested = entries_of(header, "ingested").has_value();
  if (const auto created = entries_of(header, "created"); created && !value_of(header, "created").empty()) {
    kept("created", *created);
    // The index dates a note by `ingested`, else `created`: a stamp it
    // cannot read (epoch numbers, a time without an offset) is given to it
    // as `ingested`, the source's `created` left as written.
    if (!own_ingested && !notefile::parse_stamp(value_of(header, "created"))) {
      composed("ingested", iso_utc(facts.created));
    }
  } else {
    composed("created", iso_utc(facts.created));
  }
  // The record fields are always composed, never kept from the source.
  composed("imported", facts.today);
  composed("imported-from", facts.origin);
  composed("import-digest", facts.digest);
  if (facts.encoding != "utf-8") composed("source-encoding", facts.encoding);

  static const std::set<std::string, std::less<>> kTaken = {"title", "tags", "created", "source-url"};
  // Skips the source's taken and record keys. The one exception is the source's own
  // source-encoding entry, which is kept only when the import composes none, that is, when the
  // encoding is UTF-8.
  for (const auto& e : header.raw) {
    if (kTaken.contains(e.key) || kRecordKeys.contains(e.key)) {
      if (e.key != "source-encoding" || facts.encoding != "utf-8") continue;
    }
    if (e.key == "type") {
      // Splices the new key into the entry's text, keeping what comes before key_at and everything
      // from the colon on, so indentation and value stay as written. The part is not owned.
      parts.push_back(
          {"source-type", {}, e.text.substr(0, e.key_at) + "source-type" + e.text.substr(e.colon), false});
    } else {
      parts.push_back({e.key, {}, e.text, false});
    }
  }
  return parts;
}

std::string block_list(std::string_view key, const std::vector<std::string>& items) {
  std::string out = std::string(key) + ":\n";
  for (const auto& item : items) {
    out += "  - ";
    // Items containing ": " are quoted too, along with any item the scalar helpers flag.
    if (notefile::needs_escapes(item) || notefile::yaml_misreads_plain(key, item) ||
        item.find(": ") != std::string::npos) {
      out += notefile::yaml_double_quoted(item);
    } else {
      out += item;
    }
    out += '\n';
  }
  return out;
}

ComposedImport compose_import(notefile::Folder folder, const std::vector<HeaderPart>& parts,
                              std::string_view body, std::string_view after_key, util::Sha256& sha) {
  // Hits are collected in call order: owned values and the source's entries as the parts come,
  // then the body.
  const secrets::SecretRedactor redactor;
  ComposedImport out;
  auto redacted = [&](std::string_view text) {
    auto r = redactor.redact(text);
    for (auto& h : r.hits) out.hits.push_back(std::move(h));
    return std::move(r.text);
  };
  // `type` always comes first among the owned fields.
  std::string owned = field_line("type", notefile::type_word(folder));
  std::string theirs;
  std::size_t mark = std::string::npos;
  for (const auto& part : parts) {
    const std::string piece = part.raw ? redacted(*part.raw) : field_line(part.key, redacted(part.value));
    (part.owned ? owned : theirs) += piece;
    if (part.owned && part.key == after_key) mark = owned.size();
  }
  if (mark == std::string::npos) mark = owned.size();
  const std::string safe_body = redacted(body);

  // The owned fields come first unless an entry of the source's, read by
  // this program's reader, would replace one of them.
  const auto meant = notefile::split_frontmatter(note_text(owned, "", "")).header;
  const auto read = notefile::split_frontmatter(note_text(owned, theirs, "")).header;
  bool owned_first = true;
  for (const auto& [key, value] : meant) {
    if (auto it = read.find(key); it == read.end() || it->second != value) owned_first = false;
  }
  auto compose = [&](std::string_view own) {
    return owned_first ? note_text(own, theirs, safe_body) : note_text(theirs, own, safe_body);
  };
  // The digest covers the text exactly as it will be written, minus the record line. owned_first
  // was settled before the line is inserted, so the order stays the same.
  const std::string without = compose(owned);
  const auto digest = short_digest(sha, without);
  // With no digest, no record line is written, and edited_since_import later returns nothing for
  // this note.
  if (!digest) {
    out.text = without;
    return out;
  }
  // Inserts a line of the form "import-written: <16 hex>\n" at mark.
  owned.insert(mark, std::string(kWrittenKey) + ": " + *digest + "\n");
  out.text = compose(owned);
  return out;
}

std::optional<bool> edited_since_import(std::string_view text, util::Sha256& sha) {
  if (!text.starts_with("---\n")) return std::nullopt;
  const std::string prefix = std::string(kWrittenKey) + ": ";
  // Offset 4 skips the opening "---\n". Only header lines are searched, and the closing "---" ends
  // the search with nothing.
  std::size_t at = 4;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at, end - at);
    if (util::trim(line) == "---") return std::nullopt;
    // The prefix must start at column 0, so an indented (nested) key does not match.
    if (line.starts_with(prefix)) {
      const std::string recorded(util::trim(line.substr(prefix.size())));
      // Removes exactly that line and its line feed, which rebuilds the text compose_import
      // digested.
      std::string without(text.substr(0, at));
      without += text.substr(end + 1);
      const auto digest = short_digest(sha, without);
      if (!digest) return std::nullopt;
      return *digest != recorded;
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace vault
