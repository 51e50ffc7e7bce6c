#include "vault/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "util/fs.h"
#include "util/unicode.h"
#include "vault/date.h"
#include "vault/location.h"
#include "vault/slug.h"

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
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

std::string system_error(int err) { return util::system_error_text(err); }

// Flushes a file's data to the storage device (F_FULLFSYNC where the
// platform has it, as fsync there may stop at the drive's cache).
int flush_fd(int fd) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

// Writes all of contents to a new or truncated file and flushes it to
// disk; the error number of the first failure, 0 on success.
int write_flushed(const fs::path& path, std::string_view contents) {
  // Whatever stands at the temporary name (a leftover of a killed run, or a
  // planted link) is removed first, and the file is created afresh without
  // following links, so the contents can only land in this directory.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int err = 0;
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err == 0 && flush_fd(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// Makes a rename in the directory durable. Some file systems cannot flush
// a directory (EINVAL, ENOTSUP); the rename itself has happened then.
int flush_dir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int err = 0;
  if (flush_fd(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF) err = errno;
  ::close(fd);
  return err;
}

Result<void> create_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(VaultError::io("create " + util::display_path(dir), util::error_text(ec)));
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

void append(std::vector<SecretHit>& to, std::vector<SecretHit>&& from) {
  for (auto& h : from) to.push_back(std::move(h));
}

}  // namespace

std::string_view rulebook() { return kRulebook; }

ComposedNote compose_for_write(Folder folder, std::string_view title, const Fields& extra,
                               std::string_view body) {
  const SecretRedactor redactor;
  ComposedNote note;
  auto redacted_title = redactor.redact(title);
  note.title = std::move(redacted_title.text);
  note.hits = std::move(redacted_title.hits);

  Fields fields;
  fields.emplace_back("type", std::string(type_word(folder)));
  fields.emplace_back("title", one_line(note.title));
  bool has_ingested = false;
  for (const auto& [key, value] : extra) {
    if (key == "type" || key == "title") continue;
    auto redacted = redactor.redact(value);
    append(note.hits, std::move(redacted.hits));
    fields.emplace_back(key, one_line(std::move(redacted.text)));
    if (key == "ingested") has_ingested = true;
  }
  if (!has_ingested) fields.emplace_back("ingested", today());

  auto redacted_body = redactor.redact(body);
  append(note.hits, std::move(redacted_body.hits));
  note.text = compose_note(fields, redacted_body.text);
  return note;
}

std::string available_path(const fs::path& root, Folder folder, std::string_view slug) {
  const std::string dir(folder_dir(folder));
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

fs::path temp_path_for(const fs::path& target) {
  std::string name = util::to_valid_utf8(target.filename().string());
  if (name.empty()) name = "note.md";
  return directory_of(target) / ("." + name + ".tmp-" + std::to_string(::getpid()));
}

Result<void> write_temp(const fs::path& temp, std::string_view contents) {
  if (const int err = write_flushed(temp, contents); err != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(VaultError::io("write " + util::display_path(temp), system_error(err)));
  }
  return {};
}

}  // namespace

Result<void> write_atomic(const fs::path& target, std::string_view contents) {
  const fs::path dir = directory_of(target);
  const fs::path temp = temp_path_for(target);
  if (auto r = write_temp(temp, contents); !r) return r;
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(VaultError::io("commit " + util::display_path(target), system_error(err)));
  }
  if (const int err = flush_dir(dir); err != 0) {
    return std::unexpected(VaultError::io("commit " + util::display_path(target), system_error(err)));
  }
  return {};
}

Result<std::string> write_new(const fs::path& root, Folder folder, std::string_view slug,
                              std::string_view contents) {
  std::string rel = available_path(root, folder, slug);
  fs::path target = root / rel;
  const fs::path dir = directory_of(target);
  if (auto r = create_dirs(dir); !r) return std::unexpected(r.error());
  const fs::path temp = temp_path_for(target);
  if (auto r = write_temp(temp, contents); !r) return std::unexpected(r.error());
  // A hard link claims the name only if nothing stands there, so two writers
  // that picked the same free name cannot replace each other's note: the
  // loser moves on to the next free name.
  for (;;) {
    if (::link(temp.c_str(), target.c_str()) == 0) break;
    const int err = errno;
    if (err == EEXIST) {
      rel = available_path(root, folder, slug);
      target = root / rel;
      continue;
    }
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV || err == EMLINK) {
      // No hard links here: fall back to a plain rename.
      if (::rename(temp.c_str(), target.c_str()) == 0) {
        if (const int ferr = flush_dir(dir); ferr != 0) {
          return std::unexpected(VaultError::io("commit " + util::display_path(target), system_error(ferr)));
        }
        return rel;
      }
    }
    const int final_err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(VaultError::io("commit " + util::display_path(target), system_error(final_err)));
  }
  ::unlink(temp.c_str());
  if (const int err = flush_dir(dir); err != 0) {
    return std::unexpected(VaultError::io("commit " + util::display_path(target), system_error(err)));
  }
  return rel;
}

Result<void> ensure_scaffold(const fs::path& root) {
  for (const Folder folder : kFolders) {
    if (auto r = create_dirs(root / std::string(folder_dir(folder))); !r) return r;
  }
  if (auto r = create_dirs(root / "Tools"); !r) return r;
  const fs::path book = root / "VAULT.md";
  if (occupied(book)) return {};
  return write_atomic(book, kRulebook);
}

Result<WriteOutcome> write_note(const fs::path& root, Folder folder, std::string_view title,
                                const Fields& extra, std::string_view body,
                                std::optional<std::string_view> overwrite) {
  ComposedNote note = compose_for_write(folder, title, extra, body);
  std::string rel;
  if (overwrite) {
    // A secret typed into the path would otherwise become a file name.
    auto redacted = SecretRedactor().redact(*overwrite);
    append(note.hits, std::move(redacted.hits));
    rel = std::string(util::trim(redacted.text));
    if (auto checked = resolve_new_note(root, rel); !checked) {
      return std::unexpected(checked.error());
    }
  } else {
    auto created = write_new(root, folder, slug(note.title), note.text);
    if (!created) return std::unexpected(created.error());
    return WriteOutcome{std::move(*created), std::move(note.hits)};
  }
  const fs::path target = root / rel;
  if (auto r = create_dirs(target.parent_path()); !r) return std::unexpected(r.error());
  if (auto r = write_atomic(target, note.text); !r) return std::unexpected(r.error());
  return WriteOutcome{std::move(rel), std::move(note.hits)};
}

}  // namespace vault
