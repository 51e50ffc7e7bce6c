/*
 * audit_vault scans a vault for secrets and for files the index would leave out. It walks the tree
 * with lstat, does not enter hidden directories, and sorts paths by their bytes. With `fix` it
 * first renames files whose paths hold a key, through the index, and walks again. Each file is
 * then read and classified into the report, and the redactor runs over its text. secret_lines maps
 * each placeholder back to its line in the original, and with `fix` the redacted text replaces the
 * file.
 */
#include "vault/audit.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "notefile/folder.h"
#include "secrets/names.h"
#include "secrets/redact.h"
#include "util/fs.h"
#include "util/unicode.h"
#include "vault/key_names.h"
#include "vault/text_files.h"
#include "vault/writer.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

constexpr std::string_view kOpen = "<<SECRET:";

bool looks_like_note(std::string_view name) {
  const std::string l = util::ascii_lower(name);
  // Suffixes match in any case, and the size checks need a name before the suffix, so ".md" alone
  // is not a note.
  return (l.size() > 3 && l.ends_with(".md")) || (l.size() > 9 && l.ends_with(".markdown"));
}

// Why the index leaves a Markdown file out, or empty when it is a note.
std::string left_out_because(std::string_view rel, bool hidden_name) {
  const auto slash = rel.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  if (!notefile::folder_from_relative_path(rel)) {
    if (rel.starts_with("Tools/")) return "under Tools/, which holds scripts, not notes";
    return "outside the six folder directories — move it under one, or bring it in with `vorna quelm import`";
  }
  if (hidden_name) return "hidden name (it begins with a full stop)";
  if (!name.ends_with(".md")) return "its name does not end in .md (lower case)";
  return {};
}

}  // namespace

// Walks both texts in step while they agree. A divergence must be the start of a
// "<<SECRET:label#…>>" placeholder; the line where the secret starts and its label are recorded,
// then the walk jumps past the secret in the original. line_at counts only newlines since the
// previous call, so it relies on each secret starting after the last one. On anything unexpected
// the walk stops and returns what it has found so far.
std::vector<std::pair<std::size_t, std::string>> secret_lines(std::string_view original,
                                                              std::string_view redacted) {
  std::vector<std::pair<std::size_t, std::string>> out;
  std::size_t i = 0, j = 0, line = 1, counted = 0;
  auto line_at = [&](std::size_t pos) {
    line += static_cast<std::size_t>(std::count(original.begin() + counted, original.begin() + pos, '\n'));
    counted = pos;
    return line;
  };
  while (j < redacted.size()) {
    if (i < original.size() && original[i] == redacted[j]) {
      ++i, ++j;
      continue;
    }
    // The texts part where a placeholder begins (it may share a few
    // leading characters with the text before the secret).
    const std::size_t from = j >= kOpen.size() ? j - kOpen.size() : 0;
    std::size_t pos = redacted.find(kOpen, from);
    // pos > j means the divergence is not inside a placeholder start.
    if (pos == std::string_view::npos || pos > j) break;  // not a redaction: stop reading
    // This undoes the characters that matched by chance inside the placeholder's opening, so i
    // points at the secret's first character.
    i -= j - pos;
    const std::size_t hash = redacted.find('#', pos);
    const std::size_t close = redacted.find(">>", pos);
    if (hash == std::string_view::npos || close == std::string_view::npos) break;
    std::string label(redacted.substr(pos + kOpen.size(), hash - pos - kOpen.size()));
    out.emplace_back(line_at(i), label);
    j = close + 2;
    // Where the secret ends in the original: at the end marker of a key
    // block, else where the text after the placeholder resumes.
    if (label == "pem-block") {
      const std::size_t end = original.find("-----END", i);
      // The skip goes to the dashes closing the END line; the +8 passes "-----END". If either
      // marker is missing, the secret runs to the end of the original.
      const std::size_t tail = end == std::string_view::npos ? end : original.find("-----", end + 8);
      i = tail == std::string_view::npos ? original.size() : tail + 5;
      continue;
    }
    std::size_t next = redacted.find(kOpen, j);
    if (next == std::string_view::npos) next = redacted.size();
    // Up to 32 characters of the redacted text after the placeholder must reappear in the
    // original; the search starts at i + 1 because a secret has at least one character.
    const std::string_view anchor = redacted.substr(j, std::min<std::size_t>(next - j, 32));
    if (anchor.empty()) {
      i = next == redacted.size() ? original.size() : i + 1;
      // Two placeholders side by side: the next secret follows at once.
      if (next != redacted.size()) {
        while (i < original.size() && original.compare(i, 1, redacted.substr(j, 1)) != 0) ++i;
      }
      continue;
    }
    const std::size_t resume = original.find(anchor, i + 1);
    // The following text cannot be found, so no later position can be trusted.
    if (resume == std::string_view::npos) break;
    i = resume;
  }
  return out;
}

namespace {

// The regular files below the root, sorted: Markdown ones apart from the
// rest (VAULT.md, the rulebook, left out).
struct Found {
  // These vectors run in parallel, and one index addresses the same file in each.
  std::vector<std::string> files;  // vault-relative, as spelt on disk
  std::vector<bool> hidden;  // the file's name begins with a full stop
  std::vector<bool> markdown;
  std::vector<std::uint64_t> sizes;
};

Found walk_vault(const fs::path& root) {
  Found found;
  std::vector<std::pair<fs::path, std::string>> pending{{root, ""}};
  while (!pending.empty()) {
    auto [dir, rel] = std::move(pending.back());
    pending.pop_back();
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
    if (!d) continue;
    while (const dirent* e = ::readdir(d.get())) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = rel.empty() ? name : rel + "/" + name;
      struct stat st{};
      // lstat does not follow links: a link is neither a directory nor a regular file here, so
      // links are never entered or listed.
      if (::lstat((dir / name).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (name.front() != '.') pending.emplace_back(dir / name, child);
      } else if (S_ISREG(st.st_mode) && child != "VAULT.md") {
        found.files.push_back(child);
        found.hidden.push_back(name.front() == '.');
        found.markdown.push_back(looks_like_note(name));
        found.sizes.push_back(static_cast<std::uint64_t>(st.st_size));
      }
    }
  }
  return found;
}

// Sorting a permutation keeps the parallel vectors aligned.
std::vector<std::size_t> sorted_order(const Found& found) {
  std::vector<std::size_t> order(found.files.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return found.files[a] < found.files[b]; });
  return order;
}

// Renames the files whose paths hold a key; what could not be renamed is
// reported unfixed.
void rename_key_named(const fs::path& root, store::Index* index, const std::vector<std::string>& named,
                      AuditReport& report) {
  if (!index) {
    for (const auto& rel : named) {
      // Without the index no rename is tried; every such path is reported unfixed.
      report.unfixed.push_back({secrets::shown(util::to_valid_utf8(rel)),
                                "its name holds a key, and the index, which says which "
                                "notes link to it, cannot be opened"});
    }
    return;
  }
  for (auto& r : rename_key_names(root, *index, named)) {
    // A result can carry both a new name and a problem, and each goes to its own list.
    if (!r.to.empty()) report.renamed.push_back({r.from, r.to});
    if (!r.problem.empty()) report.unfixed.push_back({std::move(r.from), std::move(r.problem)});
  }
}

}  // namespace

notefile::Result<AuditReport> audit_vault(const fs::path& root, bool fix, store::Index* index) {
  struct stat rst{};
  if (::stat(root.c_str(), &rst) != 0 || !S_ISDIR(rst.st_mode)) {
    return std::unexpected(notefile::VaultError::no_vault(util::display_path(root)));
  }
  AuditReport report;
  Found found = walk_vault(root);
  std::vector<std::string> named;  // paths holding a key, as spelt on disk
  for (const std::size_t k : sorted_order(found)) {
    if (!secrets::holds_key(found.files[k])) continue;
    named.push_back(found.files[k]);
    report.key_names.push_back(secrets::shown(util::to_valid_utf8(found.files[k])));
  }
  if (fix && !named.empty()) {
    rename_key_named(root, index, named, report);
    // Walking again lets the scan below see the files under their new names.
    found = walk_vault(root);
  }

  const secrets::SecretRedactor redactor;
  for (const std::size_t k : sorted_order(found)) {
    const std::string& rel_raw = found.files[k];
    const std::string rel = util::to_valid_utf8(rel_raw);
    const bool markdown = found.markdown[k];
    // Only non-Markdown files are skipped for size; a note is read whatever its size.
    if (!markdown && found.sizes[k] > kMaxAuditedBytes) continue;
    const std::string why = markdown ? left_out_because(rel, found.hidden[k]) : std::string();
    if (!why.empty()) report.not_indexed.push_back({rel, why});
    auto bytes = util::read_file_bytes(root / rel_raw);
    if (!bytes) continue;
    // A Markdown file is scanned even if it looks binary.
    if (!markdown && !is_text(*bytes)) continue;  // binary: nothing to redact
    ++(markdown ? report.scanned : report.others_scanned);
    const bool utf8 = util::valid_utf8(*bytes);
    // "not UTF-8" is given only when no other reason applies, so each file gets at most one of
    // these two reasons.
    if (!utf8 && why.empty()) report.not_indexed.push_back({rel, "not UTF-8 text"});
    if (markdown && why.empty() && utf8 && secrets::holds_key(rel)) {
      report.not_indexed.push_back({rel, "its name holds a key — `vorna quelm audit --fix` renames it"});
    }
    // Invalid bytes become U+FFFD per byte so the redactor gets valid text; line numbers refer to
    // this repaired text.
    const std::string text = utf8 ? std::move(*bytes) : util::to_valid_utf8(*bytes);
    auto redacted = redactor.redact(text);
    if (redacted.hits.empty()) continue;
    for (auto& [line, rule] : secret_lines(text, redacted.text)) {
      report.secrets.push_back({rel, line, std::move(rule)});
    }
    if (!fix) continue;
    // Writing back the repaired text would also rewrite the invalid bytes, and a path with invalid
    // bytes would be written under its repaired spelling, so both cases are left for the user.
    if (!utf8 || rel != rel_raw) {
      report.unfixed.push_back({rel, "not UTF-8 — fix it by hand"});
      continue;
    }
    if (auto w = write_atomic(root / rel_raw, redacted.text); !w) {
      report.unfixed.push_back({rel, w.error().display()});
    } else {
      report.fixed.push_back(rel);
    }
  }
  return report;
}

}  // namespace vault
