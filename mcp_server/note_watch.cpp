/*
 * Polls a vault directory tree and reports to an MCP server when a subscribed note's file changes
 * or when a folder's listing changes. A thread started by start scans the tree once as a baseline,
 * then wakes on each interval or poke, rescans directories whose modification time moved and
 * compares subscribed notes' time, size and, for very recent writes, a content hash. offer wires
 * subscribe, unsubscribe and after_change handlers to one shared watch. mutex_ guards the scanned
 * state, subscriptions and the poke flag; notifications are sent with it released.
 */
#include "mcp_server/note_watch.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "mcp_server/tools.h"

namespace mcp_server {

namespace {

namespace fs = std::filesystem;

// A path inside the vault: relative, without `..` or empty parts.
bool inside(std::string_view rel) {
  if (rel.empty() || rel.front() == '/') return false;
  std::size_t at = 0;
  // The at <= size condition makes a trailing slash yield an empty last part, so "a/" and "a//b"
  // are refused, as is "a/../b".
  while (at <= rel.size()) {
    const auto slash = std::min(rel.find('/', at), rel.size());
    const auto part = rel.substr(at, slash - at);
    if (part.empty() || part == "..") return false;
    at = slash + 1;
  }
  return true;
}

// A time so close to now that another change may yet keep it.
bool too_recent(fs::file_time_type time) {
  // Example: a note written one second ago is recent and gets a content hash in seen; one written
  // three seconds ago does not.
  return time > fs::file_time_type::clock::now() - std::chrono::seconds(2);
}

}  // namespace

NoteWatch::NoteWatch(fs::path root, std::chrono::milliseconds interval)
    : root_(std::move(root)), interval_(interval) {}

NoteWatch::~NoteWatch() { stop(); }

void NoteWatch::offer(mcp::Handlers& handlers, const std::shared_ptr<NoteWatch>& watch) {
  // Every handler captures the shared_ptr, so the watch lives as long as the handlers.
  handlers.subscribe = [watch](std::string_view uri) -> std::expected<void, mcp::CallError> {
    const auto rel = vault_path_of(uri);
    if (!rel || !watch->subscribe(*rel)) {
      return std::unexpected(mcp::CallError{mcp::kInvalidParams, "not a vault: URI of a note"});
    }
    return {};
  };
  handlers.unsubscribe = [watch](std::string_view uri) {
    if (const auto rel = vault_path_of(uri)) watch->unsubscribe(*rel);
  };
  handlers.after_change = [watch] { watch->poke(); };
}

void NoteWatch::start(mcp::Server& server) {
  // The server is captured by reference and must outlive the thread, which stop joins.
  thread_ = std::thread([this, &server] { run(server); });
}

void NoteWatch::stop() {
  stopping_ = true;
  {
    // Taken so that the thread, between its test and its wait, misses no
    // wake-up.
    const std::lock_guard guard(mutex_);
  }
  wake_.notify_all();
  // Joins only if start ran.
  if (thread_.joinable()) thread_.join();
}

void NoteWatch::poke() {
  {
    const std::lock_guard guard(mutex_);
    poked_ = true;
  }
  wake_.notify_all();
}

void NoteWatch::run(mcp::Server& server) {
  {
    const std::lock_guard guard(mutex_);
    // The baseline is built before the first wait, so the first check has a scan to compare
    // against.
    baseline();
  }
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // The wait also returns when the interval expires with poked_ false, so a check runs every
    // interval either way.
    wake_.wait_for(lock, interval_, [this] { return stopping_ || poked_; });
    if (stopping_) break;
    poked_ = false;
    // Released because check takes mutex_ itself and the server calls below run without it.
    lock.unlock();
    const Changes changes = check();
    for (const auto& rel : changes.updated) server.resource_updated(vault_uri(rel));
    if (changes.listed) server.resource_list_changed();
    lock.lock();
  }
}

bool NoteWatch::subscribe(const std::string& rel) {
  if (!inside(rel)) return false;
  const std::lock_guard guard(mutex_);
  baseline();
  // try_emplace keeps the earlier snapshot on a repeated subscribe; a missing file records
  // nothing, so its later creation is reported as an update.
  subscribed_.try_emplace(rel, seen(rel));
  return true;
}

void NoteWatch::unsubscribe(const std::string& rel) {
  const std::lock_guard guard(mutex_);
  subscribed_.erase(rel);
}

void NoteWatch::baseline() {
  // scanned_ makes the scan of the whole tree happen once.
  if (scanned_) return;
  scanned_ = true;
  scan("");
}

std::optional<NoteWatch::Seen> NoteWatch::seen(const std::string& rel) const {
  std::error_code ec;
  const fs::path path = root_ / rel;
  const auto time = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  // Content is hashed only for recent writes, when time and size alone may miss a further change.
  Seen s{time, size, std::nullopt};
  if (too_recent(time)) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    s.recent_text = std::hash<std::string>{}(text);
  }
  return s;
}

bool NoteWatch::same(const std::optional<Seen>& a, const std::optional<Seen>& b) {
  // Two missing files count as the same; hashes are compared only when both snapshots have one.
  if (!a || !b) return !a && !b;
  if (a->time != b->time || a->size != b->size) return false;
  return !a->recent_text || !b->recent_text || *a->recent_text == *b->recent_text;
}

void NoteWatch::scan(const std::string& dir) {
  std::error_code ec;
  const fs::path path = dir.empty() ? root_ : root_ / dir;
  Dir d{fs::last_write_time(path, ec), false, {}};
  d.recent = !ec && too_recent(d.time);
  // A directory that cannot be read is forgotten with everything below it.
  if (ec) {
    forget(dir);
    return;
  }
  std::vector<std::string> below;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end && !stopping_; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Dot-named entries are skipped, only .md files and directories are listed, and symlink_status
    // keeps links to directories from being followed.
    if (name.empty() || name.front() == '.') continue;
    std::error_code kind_ec;
    const auto kind = it->symlink_status(kind_ec).type();
    if (kind == fs::file_type::directory) {
      d.entries.insert(name + "/");
      below.push_back(dir.empty() ? name : dir + "/" + name);
    } else if (name.ends_with(".md")) {
      d.entries.insert(name);
    }
  }
  dirs_[dir] = std::move(d);
  for (const auto& sub : below) {
    if (stopping_) return;
    // Subdirectories already known are not read again.
    if (!dirs_.contains(sub)) scan(sub);
  }
}

void NoteWatch::forget(const std::string& dir) {
  // An empty dir means the root, so everything goes; the trailing slash keeps "a" from also
  // dropping "ab".
  const std::string prefix = dir + "/";
  std::erase_if(dirs_, [&](const auto& entry) {
    return dir.empty() || entry.first == dir || entry.first.starts_with(prefix);
  });
}

NoteWatch::Changes NoteWatch::check() {
  const std::lock_guard guard(mutex_);
  Changes changes;
  if (!scanned_) {
    baseline();
    return changes;
  }
  std::vector<std::string> moved;
  for (const auto& [dir, known] : dirs_) {
    std::error_code ec;
    const auto time = fs::last_write_time(dir.empty() ? root_ : root_ / dir, ec);
    // Directories are collected first and rescanned afterwards, since scan rewrites dirs_; a
    // recent one is rescanned even when its time matches.
    if (ec || time != known.time || known.recent) moved.push_back(dir);
  }
  for (const auto& dir : moved) {
    const auto known = dirs_.find(dir);
    if (known == dirs_.end()) continue;  // gone with a directory above it
    // Moved out so the old listing survives scan overwriting the entry.
    const std::set<std::string> before = std::move(known->second.entries);
    // Read again; new subdirectories are read whole, those that went are
    // dropped.
    scan(dir);
    const auto now = dirs_.find(dir);
    for (const auto& entry : before) {
      // Subdirectories in the old listing but absent now are forgotten with their contents.
      if (!entry.ends_with('/') || (now != dirs_.end() && now->second.entries.contains(entry))) continue;
      const std::string name = entry.substr(0, entry.size() - 1);
      forget(dir.empty() ? name : dir + "/" + name);
    }
    if (now == dirs_.end() || now->second.entries != before) changes.listed = true;
  }
  for (auto& [rel, last] : subscribed_) {
    const auto current = seen(rel);
    if (!same(current, last)) changes.updated.push_back(rel);
    // The snapshot is replaced each time, so one change is reported once.
    last = current;
  }
  return changes;
}

}  // namespace mcp_server
