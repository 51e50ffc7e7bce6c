#include "gitsync/staged_keys.h"

#include <set>

#include "secrets/redact.h"

namespace gitsync {

namespace {

std::expected<std::vector<std::string>, std::string> changed(const Git& git, const std::string& against) {
  std::vector<std::string> args{"diff", "--cached", "--name-only", "-z", "--no-renames", "--diff-filter=AMT"};
  if (!against.empty()) args.push_back(against);
  auto out = git.ok(args);
  if (!out) return std::unexpected(out.error());
  return split_nul(*out);
}

}  // namespace

std::expected<std::vector<StagedKey>, std::string> staged_keys(const Git& git, bool merging) {
  auto paths = changed(git, "");
  if (!paths) return std::unexpected(paths.error());
  if (merging) {
    auto from_them = changed(git, "MERGE_HEAD");
    if (!from_them) return std::unexpected(from_them.error());
    const std::set<std::string> differ(from_them->begin(), from_them->end());
    std::erase_if(*paths, [&](const std::string& p) { return !differ.contains(p); });
  }
  const secrets::SecretRedactor redactor;
  std::vector<StagedKey> found;
  for (const auto& path : *paths) {
    if (auto named = redactor.redact(path); !named.hits.empty()) {
      found.push_back({path, named.hits.front().name});
      continue;
    }
    auto text = git.ok({"cat-file", "blob", ":" + path});
    if (!text) return std::unexpected(text.error());
    if (text->find('\0') != std::string::npos) continue;
    if (auto r = redactor.redact(*text); !r.hits.empty()) found.push_back({path, r.hits.front().name});
  }
  return found;
}

}  // namespace gitsync
