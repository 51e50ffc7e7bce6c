#pragma once
// The header of an imported note: the fields the import owns (composed in
// the note format, or the source's own entry kept as written when it says
// what the import would) and every other entry of the source's header as
// written; and the record of what was written, by which a re-import tells
// a note edited in the vault from one left as imported.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notefile/folder.h"
#include "secrets/redact.h"
#include "util/sha256.h"
#include "vault/import_text.h"

namespace vault {

// One entry of an imported note's header.
struct HeaderPart {
  std::string key;  // lower-cased
  std::string value;  // a composed field's value
  std::optional<std::string> raw;  // or the entry's lines as written, each ending in a line feed
  bool owned = false;  // the import reads or writes it (else it is the source's own)
};

// What the import found out about a note besides its header.
struct ImportFacts {
  std::string title;  // from the header, else the first heading, else the file name
  std::vector<std::string> inline_tags;
  double created = 0;  // the creation instant found (header stamp or file time)
  std::string origin;  // the `imported-from` value
  std::string digest;  // the `import-digest` value
  std::string encoding;  // the source's encoding
  std::string today;  // the `imported` value
};

// The parts of an imported note's header. Owned: `title`, `source-url`,
// `tags` and `created` are the source's entries as written where they say
// what the import would write (a title on one line, nothing to trim; a URL under
// `source-url`, tags with nothing added, a stamp the index reads), else
// composed, lists as lists; `ingested` is added to date the note when the
// source's `created` is a stamp the index cannot read; then `imported`,
// `imported-from`, `import-digest` and `source-encoding` (not UTF-8 only).
// The source's other entries follow as written, `type` renamed
// `source-type`; its own entries of the import's record keys are dropped.
std::vector<HeaderPart> import_header_parts(const ForeignHeader& header, const ImportFacts& facts);

// The tags of a header value (items joined by ", ") followed by the inline
// tags, each once (compared case-insensitively), without leading `#`.
std::vector<std::string> merged_tags(std::string_view header_tags,
                                     const std::vector<std::string>& inline_found);

// A list field in the note format's block form, one item a line, each item
// quoted where a YAML reader would take it for other than the same text.
std::string block_list(std::string_view key, const std::vector<std::string>& items);

// The header key of the record of what was written.
inline constexpr std::string_view kWrittenKey = "import-written";

struct ComposedImport {
  std::string text;
  std::vector<secrets::SecretHit> hits;  // owned values, the source's entries, then the body
};

// The note text: `type` (the folder's word), the owned parts, then the
// source's entries; after the one whose key is `after_key` (or last among
// the owned) a `import-written` line carrying the digest of the text
// without that line. Every value, entry and the body are redacted. When an
// entry of the source's would hide an owned field from this program's
// reader (a nested key read as a top-level one), the owned parts go after
// the source's entries so that they are the ones read.
ComposedImport compose_import(notefile::Folder folder, const std::vector<HeaderPart>& parts,
                              std::string_view body, std::string_view after_key, util::Sha256& sha);

// Whether the note text changed since the import wrote it: nothing when it
// holds no record of what was written (or its digest cannot be taken).
std::optional<bool> edited_since_import(std::string_view text, util::Sha256& sha);

}  // namespace vault
