/*
 * Finds the staged files whose name or staged text matches a redaction rule, so they can be
 * reported before a commit. `changed` lists the added, modified or type-changed paths in the
 * index, and during a merge only those that also differ from MERGE_HEAD are kept. Names are
 * checked first, and only paths with clean names are read. Their contents come from one `git
 * cat-file --batch` run, and text holding a NUL byte is skipped. Any git failure ends the whole
 * call with git's error message.
 */
#include "gitsync/staged_keys.h"

#include <set>

#include "secrets/redact.h"

namespace gitsync {

namespace {

// An empty `against` compares the index with HEAD, and "MERGE_HEAD" compares it with the other
// side of the merge. `-z` with split_nul keeps names with spaces or line feeds whole.
// `--no-renames` lists a renamed file under its new name as an added path.
std::expected<std::vector<std::string>, std::string> changed(const Git& git, const std::string& against) {
  std::vector<std::string> args{"diff", "--cached", "--name-only", "-z", "--no-renames", "--diff-filter=AMT"};
  if (!against.empty()) args.push_back(against);
  auto out = git.ok(args);
  if (!out) return std::unexpected(out.error());
  return split_nul(*out);
}

// The staged text of each path, read by one `git cat-file --batch` (a path
// with a line feed in it, which that cannot name, by a run of its own).
std::expected<std::vector<std::string>, std::string> staged_texts(const Git& git,
                                                                  const std::vector<std::string>& paths) {
  // Each request line names an index entry as ":<path>". The batch input is split on line feeds,
  // so paths holding one are left out here and read one by one below.
  std::string request;
  for (const auto& p : paths) {
    if (p.find('\n') == std::string::npos) request += ":" + p + "\n";
  }
  std::string batch;
  if (!request.empty()) {
    auto out = git.ok({"cat-file", "--batch"}, request);
    if (!out) return std::unexpected(out.error());
    batch = std::move(*out);
  }
  std::vector<std::string> texts;
  // Texts are pushed in the order of `paths`, so text i belongs to path i; `at` walks the batch
  // output entry by entry.
  std::size_t at = 0;
  for (const auto& p : paths) {
    if (p.find('\n') != std::string::npos) {
      auto one = git.ok({"cat-file", "blob", ":" + p});
      if (!one) return std::unexpected(one.error());
      texts.push_back(std::move(*one));
      continue;
    }
    // "<sha> blob <size>\n<contents>\n", or "<name> missing\n".
    const auto eol = batch.find('\n', at);
    if (eol == std::string::npos) return std::unexpected(std::string("git cat-file: output cut short"));
    const std::string header = batch.substr(at, eol - at);
    const auto space = header.rfind(' ');
    // A missing or unparsable entry still gets an empty text so that the positions stay aligned
    // with `paths`.
    if (header.ends_with(" missing") || space == std::string::npos) {
      texts.emplace_back();
      at = eol + 1;
      continue;
    }
    const std::size_t size = std::stoull(header.substr(space + 1));
    texts.push_back(batch.substr(eol + 1, size));
    // Skips the contents and the line feed git writes after each object: for header "<sha> blob 5"
    // ending at eol, the next header starts at eol+1+5+1.
    at = eol + 1 + size + 1;
  }
  return texts;
}

}  // namespace

std::expected<std::vector<StagedKey>, std::string> staged_keys(const Git& git, bool merging) {
  auto paths = changed(git, "");
  if (!paths) return std::unexpected(paths.error());
  if (merging) {
    auto from_them = changed(git, "MERGE_HEAD");
    if (!from_them) return std::unexpected(from_them.error());
    const std::set<std::string> differ(from_them->begin(), from_them->end());
    // A path identical to their side came in with the merge, so it is dropped and only what
    // differs from both sides is scanned.
    std::erase_if(*paths, [&](const std::string& p) { return !differ.contains(p); });
  }
  const secrets::SecretRedactor redactor;
  std::vector<StagedKey> found;
  std::vector<std::string> to_read;
  for (const auto& path : *paths) {
    // A hit on the name alone reports the path without reading its contents; only the first hit's
    // rule is kept.
    if (auto named = redactor.redact(path); !named.hits.empty()) {
      found.push_back({path, named.hits.front().name});
    } else {
      to_read.push_back(path);
    }
  }
  auto texts = staged_texts(git, to_read);
  if (!texts) return std::unexpected(texts.error());
  for (std::size_t i = 0; i < to_read.size(); ++i) {
    const std::string& text = (*texts)[i];
    // A NUL byte marks the file as binary, and it is not scanned.
    if (text.find('\0') != std::string::npos) continue;
    if (auto r = redactor.redact(text); !r.hits.empty()) found.push_back({to_read[i], r.hits.front().name});
  }
  return found;
}

}  // namespace gitsync
