// What the note watch reports after each kind of change to a vault: which
// subscribed notes changed and whether the list of notes did, once.
#include "mcp_server/note_watch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "testing/temp_dir.h"

namespace mcp_server {
namespace {

namespace fs = std::filesystem;

// Missing folders are made first, so a case can add a note in a folder that does not exist yet;
// binary mode keeps the text's bytes exactly as given, so sizes are predictable.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Written as editors and the server do: a new file renamed over the old.
void replace(const fs::path& path, const std::string& text) {
  write(path.string() + ".new", text);
  // The rename moves the directory's time, but its entries end up as they were, which is why the
  // case that edits a note nobody subscribed to expects listed to stay false.
  fs::rename(path.string() + ".new", path);
}

// Changes `path` by `change` and gives it back its time: two changes within
// one tick of the file system's clock.
void within_one_tick(const fs::path& path, const std::function<void()>& change) {
  // Putting the old time back leaves only the content (a note's text, a directory's entries) to
  // show the change, which the watch can only find by looking behind a time that is too recent to
  // trust.
  const auto time = fs::last_write_time(path);
  change();
  fs::last_write_time(path, time);
}

// Each case gets a fresh vault with the same files and two subscriptions, applies one change, and
// expects the first check to report exactly that change and a second check to report nothing.
TEST(NoteWatch, ReportsEachChangeOnce) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::vector<std::string> updated;
    bool listed;
  };
  const std::vector<Case> cases{
      {"nothing", [](const fs::path&) {}, {}, false},
      {"a subscribed note replaced, same size",
       [](const fs::path& v) { replace(v / "Raw/a.md", "A2\n"); },
       {"Raw/a.md"},
       false},
      {"a subscribed note appended in place",
       [](const fs::path& v) { std::ofstream(v / "Raw/sub/c.md", std::ios::app) << "more\n"; },
       {"Raw/sub/c.md"},
       false},
      {"a note not subscribed edited",
       [](const fs::path& v) { replace(v / "Raw/b.md", "other text\n"); },
       {},
       false},
      {"a note added", [](const fs::path& v) { write(v / "Inbox/new.md", "n\n"); }, {}, true},
      {"a note added in a new folder",
       [](const fs::path& v) { write(v / "Raw/deep/er/d.md", "d\n"); },
       {},
       true},
      {"a note renamed", [](const fs::path& v) { fs::rename(v / "Raw/b.md", v / "Raw/b2.md"); }, {}, true},
      {"a subscribed note removed",
       [](const fs::path& v) { fs::remove(v / "Raw/a.md"); },
       {"Raw/a.md"},
       true},
      {"a folder removed", [](const fs::path& v) { fs::remove_all(v / "Raw/sub"); }, {"Raw/sub/c.md"}, true},
      {"a subscribed note changed within its time's tick",
       [](const fs::path& v) {
         // "A1\n" and "A9\n" are both three bytes and the time is put back, so neither time nor
         // size differs; only comparing the text can find this edit.
         within_one_tick(v / "Raw/a.md", [&] { std::ofstream(v / "Raw/a.md") << "A9\n"; });
       },
       {"Raw/a.md"},
       false},
      {"a note added within its folder's time's tick",
       [](const fs::path& v) { within_one_tick(v / "Raw", [&] { write(v / "Raw/e.md", "e\n"); }); },
       {},
       true},
      {"a picture added", [](const fs::path& v) { write(v / "Raw/pic.png", "png"); }, {}, false},
      {"a hidden file added", [](const fs::path& v) { write(v / "Raw/.draft.md", "x"); }, {}, false},
  };
  for (const auto& c : cases) {
    testing_support::TempDir t;
    const fs::path vault = t.path;
    write(vault / "Raw/a.md", "A1\n");
    write(vault / "Raw/b.md", "B\n");
    write(vault / "Raw/sub/c.md", "C\n");
    // Inbox exists from the start with no note in it, so the case that adds Inbox/new.md adds to a
    // folder the watch already knew.
    write(vault / "Inbox/.keep", "");
    // The watch is made after the files are written and the subscriptions take the vault as it is
    // now as their baseline, so writing these files is never reported as a change.
    NoteWatch watch(vault);
    ASSERT_TRUE(watch.subscribe("Raw/a.md"));
    ASSERT_TRUE(watch.subscribe("Raw/sub/c.md"));
    c.change(vault);
    const auto first = watch.check();
    EXPECT_EQ(first.updated, c.updated) << c.what;
    EXPECT_EQ(first.listed, c.listed) << c.what;
    const auto again = watch.check();
    EXPECT_TRUE(again.updated.empty() && !again.listed) << c.what << ": reported twice";
  }
}

// A folder that appeared is watched from then on; one unsubscribed is not.
TEST(NoteWatch, WatchesNewFoldersAndForgetsUnsubscribedNotes) {
  testing_support::TempDir t;
  write(t.path / "Raw/a.md", "A\n");
  NoteWatch watch(t.path);
  ASSERT_TRUE(watch.subscribe("Raw/a.md"));
  write(t.path / "Raw/new/x.md", "x\n");
  // The first check learns the new folder; the second shows that it is watched from then on, since
  // a note added inside it is reported as well.
  EXPECT_TRUE(watch.check().listed);
  write(t.path / "Raw/new/y.md", "y\n");
  EXPECT_TRUE(watch.check().listed);
  watch.unsubscribe("Raw/a.md");
  replace(t.path / "Raw/a.md", "changed\n");
  // After unsubscribe, an edit to the note is no longer reported.
  EXPECT_TRUE(watch.check().updated.empty());
}

TEST(NoteWatch, RefusesPathsOutsideTheVault) {
  testing_support::TempDir t;
  NoteWatch watch(t.path);
  // In order: empty, climbing above the root, absolute, climbing above the root through a folder,
  // and an empty path segment.
  for (const char* rel : {"", "../x.md", "/etc/passwd", "Raw/../../x.md", "Raw//a.md"}) {
    EXPECT_FALSE(watch.subscribe(rel)) << rel;
  }
  // A note that does not exist yet can still be subscribed; its absence is the baseline, so
  // creating it is reported as an update.
  EXPECT_TRUE(watch.subscribe("Raw/not-yet.md"));
  write(t.path / "Raw/not-yet.md", "now\n");
  EXPECT_EQ(watch.check().updated, std::vector<std::string>{"Raw/not-yet.md"});
}

}  // namespace
}  // namespace mcp_server
