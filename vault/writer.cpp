#include "vault/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "disk/files.h"
#include "notefile/date.h"
#include "notefile/location.h"
#include "notefile/slug.h"
#include "secrets/names.h"
#include "util/fs.h"
#include "util/unicode.h"

namespace vault {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRulebook = R"RULEBOOK(# VAULT.md — Second Brain rulebook

You are the **maintainer and librarian** of this vault — not a generic conversational partner. The vault is plain markdown; these files are the single source of truth.

## Vault map
- `+Inbox/` — quick captures awaiting processing. Process, then move content into the wiki.
- `Raw/` — immutable ground truth (web clips, transcripts). You may CREATE files here; NEVER edit or delete them.
- `Wiki/Summaries/` — condensed versions of `Raw/` documents.
- `Wiki/Concepts/` — abstract topics and ideas (e.g. "Scaling Laws").
- `Wiki/Entities/` — specific companies, people, products (e.g. "Anthropic").
- `Doctrine/` — distilled strategic answers, synthesized from the wiki.
- `Tools/` — scripts. Not notes; ignore for linking.

## Note format (strict)
Every note starts with YAML frontmatter:

```
---
type: raw | summary | concept | entity | doctrine | inbox
title: Human Title
source-url: https://…        # raw/summary notes
ingested: YYYY-MM-DD
published: YYYY-MM-DD        # when known
author: …                    # when known
tags: [a, b]
status: active               # or superseded
maintainer: librarian        # on notes YOU create/update
---
```

## Rules
1. **Cross-link aggressively.** When creating or updating a note, search the vault for related concepts/entities and link them with `[[Double Brackets]]`. A `[[link]]` to a note that doesn't exist yet is fine — it marks future work.
2. **Every claim traces to Raw/.** Anything you write in `Wiki/` or `Doctrine/` must be supported by a file in `Raw/` — cite it with a wikilink. No unsourced claims.
3. **Never delete; supersede.** When a note becomes stale, set `status: superseded` and add `supersedes: [[old-note]]` on its replacement.
4. **Never edit `Raw/`.** It is the immutable record.
5. **Post-ingestion ripple.** When a new file lands in `Raw/` or `+Inbox/`: (a) write/update a summary in `Wiki/Summaries/`, (b) extract key concepts and entities, updating or creating notes in `Wiki/Concepts/` and `Wiki/Entities/`, (c) cross-link everything you touched, (d) set `maintainer: librarian` in frontmatter you write.
6. Filenames are kebab-case slugs of the title. One note per idea.)RULEBOOK";

// True when any directory entry stands at the path. A link counts even
// when it leads nowhere, so that a new note never replaces it.
bool occupied(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

std::string system_error(int err) { return util::system_error_text(err); }

notefile::Result<void> create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec)
    return std::unexpected(
        notefile::VaultError::io("create " + util::display_path(dir), util::error_text(ec)));
  return {};
}

// A header value is one line: a line break inside a title or field value
// (a clipped page's description, say) would let the rest be read back as
// header fields of its own. Each line break becomes a space.
std::string one_line(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void append(std::vector<secrets::SecretHit>& to, std::vector<secrets::SecretHit>&& from) {
  for (auto& h : from) to.push_back(std::move(h));
}

}  // namespace

std::string_view rulebook() { return kRulebook; }

ComposedNote compose_for_write(notefile::Folder folder, std::string_view title, const notefile::Fields& extra,
                               std::string_view body) {
  const secrets::SecretRedactor redactor;
  ComposedNote note;
  auto redacted_title = redactor.redact(title);
  note.title = std::move(redacted_title.text);
  note.hits = std::move(redacted_title.hits);

  notefile::Fields fields;
  fields.emplace_back("type", std::string(notefile::type_word(folder)));
  fields.emplace_back("title", one_line(note.title));
  bool has_ingested = false;
  for (const auto& [key, value] : extra) {
    if (key == "type" || key == "title") continue;
    auto redacted = redactor.redact(value);
    append(note.hits, std::move(redacted.hits));
    fields.emplace_back(key, one_line(std::move(redacted.text)));
    if (key == "ingested") has_ingested = true;
  }
  if (!has_ingested) fields.emplace_back("ingested", notefile::today());

  auto redacted_body = redactor.redact(body);
  append(note.hits, std::move(redacted_body.hits));
  note.text = notefile::compose_note(fields, redacted_body.text);
  return note;
}

std::string available_path(const fs::path& root, notefile::Folder folder, std::string_view slug) {
  const std::string dir(notefile::folder_dir(folder));
  std::string candidate = dir + "/" + std::string(slug) + ".md";
  for (unsigned long long n = 2; occupied(root / candidate); ++n) {
    candidate = dir + "/" + std::string(slug) + "-" + std::to_string(n) + ".md";
  }
  return candidate;
}

namespace {

fs::path directory_of(const fs::path& target) {
  return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

using disk::Fd;

// A directory of the vault, opened for writing into it.
struct OpenDir {
  Fd fd;
  fs::path shown;  // the directory as the user's root spells it
};

// Opens the vault-relative directory `rel_dir` below the vault root one
// component at a time from the root's own descriptor, creating missing
// components and never following a link on the way. A link met on the way
// is resolved and the walk starts over along its real path, when that lies
// inside the vault; a link leading out is `Escapes` for `shown_rel`. The
// descriptor returned thus names a directory inside the vault however the
// tree is changed meanwhile: everything written through it stays there.
notefile::Result<OpenDir> open_vault_dir(const fs::path& root, const fs::path& rel_dir,
                                         std::string_view shown_rel) {
  auto croot = notefile::canonical_root(root);
  if (!croot) return std::unexpected(croot.error());
  const fs::path shown = rel_dir.empty() ? root : root / rel_dir;
  std::vector<std::string> parts;
  for (const auto& part : rel_dir) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    if (s == "..") return std::unexpected(notefile::VaultError::escapes(std::string(shown_rel)));
    parts.push_back(s);
  }
  const auto create_failed = [&](int err) {
    return std::unexpected(
        notefile::VaultError::io("create " + util::display_path(shown), system_error(err)));
  };
  // Each link met restarts the walk; a bound keeps links that keep
  // changing from looping for ever (the same bound the system puts on
  // links within one path).
  for (int restarts = 0; restarts <= 40; ++restarts) {
    Fd dir(::open(croot->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(notefile::VaultError::no_vault(util::display_path(root)));
    bool restart = false;
    for (std::size_t i = 0; i < parts.size() && !restart; ++i) {
      const char* name = parts[i].c_str();
      int next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT) {
        if (::mkdirat(dir.get(), name, 0777) != 0 && errno != EEXIST) return create_failed(errno);
        next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (next >= 0) {
        dir = Fd(next);
        continue;
      }
      const int err = errno;
      struct stat st{};
      if (::fstatat(dir.get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
        return create_failed(err == ELOOP ? ENOTDIR : err);
      }
      // A link: where does it lead now?
      fs::path here = *croot;
      for (std::size_t j = 0; j <= i; ++j) here /= parts[j];
      std::error_code ec;
      const fs::path real = fs::canonical(here, ec);
      if (ec) return create_failed(ENOENT);
      if (!notefile::lies_within(real, *croot))
        return std::unexpected(notefile::VaultError::escapes(std::string(shown_rel)));
      std::vector<std::string> rest;
      for (const auto& part : real.lexically_relative(*croot)) {
        if (!part.empty() && part != ".") rest.push_back(part.native());
      }
      rest.insert(rest.end(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1, parts.end());
      parts = std::move(rest);
      restart = true;
    }
    if (!restart) return OpenDir{std::move(dir), shown};
  }
  return create_failed(ELOOP);
}

notefile::Result<void> write_temp_at(disk::Disk& d, const OpenDir& dir, const std::string& temp,
                                     std::string_view contents) {
  if (const int err = disk::write_file(d, dir.fd.get(), temp, contents, disk::Flush::yes); err != 0) {
    return std::unexpected(
        notefile::VaultError::io("write " + util::display_path(dir.shown / temp), system_error(err)));
  }
  return {};
}

// Writes the contents beside `name` in the directory and renames them over
// it, then flushes the directory. `shown_target` is how errors name it.
notefile::Result<void> write_atomic_at(disk::Disk& d, const OpenDir& dir, const std::string& name,
                                       const fs::path& shown_target, std::string_view contents) {
  const std::string temp = disk::temp_name(name, disk::name_max(dir.fd.get()));
  if (auto r = write_temp_at(d, dir, temp, contents); !r) return r;
  if (const int err = d.rename(dir.fd.get(), temp, dir.fd.get(), name); err != 0) {
    (void)d.remove(dir.fd.get(), temp);
    return std::unexpected(
        notefile::VaultError::io("commit " + util::display_path(shown_target), system_error(err)));
  }
  if (const int err = disk::sync_directory(d, dir.fd.get()); err != 0) {
    return std::unexpected(
        notefile::VaultError::io("commit " + util::display_path(shown_target), system_error(err)));
  }
  return {};
}

}  // namespace

notefile::Result<void> write_atomic(const fs::path& target, std::string_view contents, disk::Disk& d) {
  const fs::path dir_path = directory_of(target);
  OpenDir dir{disk::open_directory(dir_path), dir_path};
  if (!dir.fd) {
    const int err = errno;
    const std::string temp = disk::temp_name(target.filename().string());
    return std::unexpected(
        notefile::VaultError::io("write " + util::display_path(dir_path / temp), system_error(err)));
  }
  const std::string name = target.has_filename() ? target.filename().string() : std::string("note.md");
  return write_atomic_at(d, dir, name, target, contents);
}

notefile::Result<std::string> write_new(const fs::path& root, notefile::Folder folder, std::string_view slug,
                                        std::string_view contents, disk::Disk& d) {
  const std::string dir_rel(notefile::folder_dir(folder));
  const auto name_for = [&](unsigned long long n) {
    return std::string(slug) + (n < 2 ? std::string() : "-" + std::to_string(n)) + ".md";
  };
  // The vault root itself is created on the way when missing; what lies
  // below it is opened from its descriptor.
  if (auto r = create_dirs(root); !r) return std::unexpected(r.error());
  auto dir = open_vault_dir(root, dir_rel, dir_rel + "/" + name_for(1));
  if (!dir) return std::unexpected(dir.error());
  const int dfd = dir->fd.get();
  const auto taken = [&](const std::string& name) {
    struct stat st{};
    return ::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  };
  unsigned long long n = 1;
  std::string name = name_for(n);
  while (taken(name)) name = name_for(++n);
  const std::string temp = disk::temp_name(name, disk::name_max(dfd));
  if (auto r = write_temp_at(d, *dir, temp, contents); !r) return std::unexpected(r.error());
  // The name is claimed only if nothing stands there, so two writers that
  // picked the same free name cannot replace each other's note: the loser
  // moves on to the next free name.
  disk::NameClaim claim(d);
  for (;;) {
    const int err = claim.move(dfd, temp, dfd, name);
    if (err == 0) break;
    if (err == EEXIST) {
      while (taken(name)) name = name_for(++n);
      continue;
    }
    (void)d.remove(dfd, temp);
    return std::unexpected(
        notefile::VaultError::io("commit " + util::display_path(dir->shown / name), system_error(err)));
  }
  if (const int err = disk::sync_directory(d, dfd); err != 0) {
    return std::unexpected(
        notefile::VaultError::io("commit " + util::display_path(dir->shown / name), system_error(err)));
  }
  return dir_rel + "/" + name;
}

notefile::Result<void> ensure_scaffold(const fs::path& root, disk::Disk& d) {
  for (const notefile::Folder folder : notefile::kFolders) {
    if (auto r = create_dirs(root / std::string(notefile::folder_dir(folder))); !r) return r;
  }
  if (auto r = create_dirs(root / "Tools"); !r) return r;
  const fs::path book = root / "VAULT.md";
  if (occupied(book)) return {};
  return write_atomic(book, kRulebook, d);
}

notefile::Result<WriteOutcome> write_note(const fs::path& root, notefile::Folder folder,
                                          std::string_view title, const notefile::Fields& extra,
                                          std::string_view body, std::optional<std::string_view> overwrite,
                                          disk::Disk& d) {
  ComposedNote note = compose_for_write(folder, title, extra, body);
  std::string rel;
  if (overwrite) {
    // A key typed into the path is refused there (resolve_new_note): no
    // file is named with a key or with the placeholder that would stand
    // for it.
    rel = std::string(util::trim(*overwrite));
    if (auto checked = notefile::resolve_new_note(root, rel); !checked) {
      return std::unexpected(checked.error());
    }
  } else {
    auto created = write_new(root, folder, secrets::neutral_name(notefile::slug(note.title)), note.text, d);
    if (!created) return std::unexpected(created.error());
    return WriteOutcome{std::move(*created), std::move(note.hits)};
  }
  // The target's directory is opened from the vault root without following
  // links out of the vault, and the file is written through it, so a link
  // swapped in after the check above cannot carry the note elsewhere.
  const fs::path normal = fs::path(rel).lexically_normal();
  auto dir = open_vault_dir(root, normal.parent_path(), rel);
  if (!dir) return std::unexpected(dir.error());
  if (auto r = write_atomic_at(d, *dir, normal.filename().string(), root / rel, note.text); !r) {
    return std::unexpected(r.error());
  }
  return WriteOutcome{std::move(rel), std::move(note.hits)};
}

}  // namespace vault
