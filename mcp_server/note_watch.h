#pragma once
// Watches the vault's notes for the MCP server's resource subscriptions:
// which subscribed notes changed, and whether notes were added, removed or
// renamed. Portable and cheap: it polls (on an interval, and at once after
// each of the server's own writes) the modification times of the vault's
// directories and of the subscribed notes only. A directory whose time
// moved is read again to see whether its notes changed; an edit written in
// place or by rename changes the note's time or size. A time too recent to
// trust (a second change within the file system's clock tick keeps it) is
// looked behind: such a directory is read again, such a note's text
// compared, until its time is old enough.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mcp/server.h"

namespace mcp_server {

// How often the vault is looked at for changes made by other programs.
inline constexpr std::chrono::milliseconds kNotePollInterval{1000};

class NoteWatch {
 public:
  struct Changes {
    // Subscribed notes (vault-relative paths) whose file changed or went.
    std::vector<std::string> updated;
    // Whether notes were added, removed or renamed.
    bool listed = false;
  };

  explicit NoteWatch(std::filesystem::path root, std::chrono::milliseconds interval = kNotePollInterval);
  // Stops.
  ~NoteWatch();
  NoteWatch(const NoteWatch&) = delete;
  NoteWatch& operator=(const NoteWatch&) = delete;

  // Sets the handlers' subscription hooks to this watch's (which `watch`
  // must keep alive as long as the handlers live).
  static void offer(mcp::Handlers& handlers, const std::shared_ptr<NoteWatch>& watch);
  // Looks at the vault on a thread of its own and tells `server` what
  // changed, until stopped. Call stop() before the server goes.
  void start(mcp::Server& server);
  void stop();

  // Watches a note from now on (the vault as it is now is the baseline);
  // false for a path that cannot name a note.
  bool subscribe(const std::string& rel);
  void unsubscribe(const std::string& rel);
  // Has the vault looked at soon, not at the next interval.
  void poke();
  // Compares the vault with the last look, and takes it as the new one.
  Changes check();

 private:
  struct Seen {
    std::filesystem::file_time_type time;
    std::uintmax_t size;
    // The text's hash while the time is too recent to trust.
    std::optional<std::size_t> recent_text;
  };
  static bool same(const std::optional<Seen>& a, const std::optional<Seen>& b);
  struct Dir {
    std::filesystem::file_time_type time;
    bool recent;
    // Its notes and subdirectories (with a trailing slash).
    std::set<std::string> entries;
  };
  // Reads `dir` (vault-relative, "" for the root) and the directories
  // below it into dirs_.
  void scan(const std::string& dir);
  void forget(const std::string& dir);
  std::optional<Seen> seen(const std::string& rel) const;
  void baseline();
  void run(mcp::Server& server);

  std::filesystem::path root_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  bool scanned_ = false;
  std::map<std::string, Dir> dirs_;
  std::map<std::string, std::optional<Seen>> subscribed_;
  std::condition_variable wake_;
  bool poked_ = false;
  // Also read without the lock: a first look at a large vault stops early.
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace mcp_server
