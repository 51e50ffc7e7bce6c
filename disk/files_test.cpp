/*
 * Tests the disk helpers in real temporary directories, with a `DiskDouble` posing as file systems
 * that lack exclusive rename or hard links, or as disks whose writes or flushes fail. The
 * `NameClaim` test repeats its checks for each row of `kKinds`, with a fresh directory and double
 * per row. The other tests cover link handling in `write_file`, cleanup after failures, temporary
 * names and the flush fallbacks.
 */
#include "disk/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "testing/disk_double.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::DiskDouble;
using testing_support::slurp;
using testing_support::TempDir;

// The three ways a file system may offer to claim a name.
struct Kind {
  const char* name;
  bool exclusive_rename;
  bool hard_links;
};
// Each row switches off one more means, so in the last row `move` has to use the placeholder file
// and a rename.
constexpr Kind kKinds[] = {
    {"exclusive rename", true, true},
    {"hard links only", false, true},
    {"neither", false, false},
};

TEST(NameClaim, MovesToAFreeNameAndNeverReplacesOnAnyFileSystem) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempDir t;
    DiskDouble d;
    d.no_exclusive_rename = !kind.exclusive_rename;
    d.no_hard_links = !kind.hard_links;
    // One `NameClaim` serves all three moves of a row, so a means it found unsupported stays off
    // for the later cases.
    disk::NameClaim claim(d);

    t.write("a.tmp", "mine");
    EXPECT_EQ(claim.move(AT_FDCWD, t.path / "a.tmp", AT_FDCWD, t.path / "a.md"), 0);
    EXPECT_EQ(slurp(t.path / "a.md"), "mine");
    EXPECT_FALSE(fs::exists(t.path / "a.tmp"));

    // A link that leads nowhere still holds its name.
    t.write("b.tmp", "mine");
    fs::create_symlink(t.path / "nowhere", t.path / "b.md");
    // EEXIST, with the link still there and its target still missing, shows the move neither
    // followed the link nor replaced it.
    EXPECT_EQ(claim.move(AT_FDCWD, t.path / "b.tmp", AT_FDCWD, t.path / "b.md"), EEXIST);
    EXPECT_TRUE(fs::is_symlink(t.path / "b.md"));
    EXPECT_FALSE(fs::exists(t.path / "nowhere"));
    EXPECT_EQ(slurp(t.path / "b.tmp"), "mine");

    // Another writer gets there between the caller's check and the claim.
    t.write("c.tmp", "mine");
    // The hook writes c.md only when nothing stands there, so a second call leaves the rival's
    // contents as they are.
    d.before_claim = [&](const fs::path& name) {
      if (name.filename() == "c.md" && !fs::exists(t.path / "c.md")) t.write("c.md", "theirs");
    };
    EXPECT_EQ(claim.move(AT_FDCWD, t.path / "c.tmp", AT_FDCWD, t.path / "c.md"), EEXIST);
    EXPECT_EQ(slurp(t.path / "c.md"), "theirs");
    EXPECT_EQ(slurp(t.path / "c.tmp"), "mine");
  }
}

TEST(WriteFile, ReplacesWhatStandsAtTheNameWithoutFollowingIt) {
  TempDir t;
  const fs::path outside = t.write("outside.txt", "keep");
  fs::create_symlink(outside, t.path / "note.tmp");
  // A symlink to outside.txt stands at the target name; the test expects `write_file` to remove
  // the link itself and write a regular file, leaving outside.txt unchanged.
  ASSERT_EQ(disk::write_file(disk::real(), AT_FDCWD, t.path / "note.tmp", "new", disk::Flush::yes), 0);
  EXPECT_FALSE(fs::is_symlink(t.path / "note.tmp"));
  EXPECT_EQ(slurp(t.path / "note.tmp"), "new");
  EXPECT_EQ(slurp(outside), "keep");

  // Relative to a directory descriptor, as the note writer uses it.
  const disk::Fd dir = disk::open_directory(t.path);
  ASSERT_TRUE(dir);
  // The embedded NUL checks that every byte of the view is written, with no stop at a zero byte.
  ASSERT_EQ(disk::write_file(disk::real(), dir.get(), "at.md", std::string("a\0b", 3), disk::Flush::no), 0);
  EXPECT_EQ(slurp(t.path / "at.md"), std::string("a\0b", 3));
}

TEST(WriteFile, AFailedWriteLeavesNoFile) {
  struct FullDisk : DiskDouble {
    // Every write fails with ENOSPC, so `write_fresh` removes the file it created before returning
    // the error.
    int write_all(int, std::string_view) override { return ENOSPC; }
  } full;
  TempDir t;
  // Both flush modes pass through `write_fresh`, so the failed write leaves no file either way.
  for (const auto flush : {disk::Flush::no, disk::Flush::yes}) {
    EXPECT_EQ(disk::write_file(full, AT_FDCWD, t.path / "n.md", "text", flush), ENOSPC);
    EXPECT_FALSE(fs::exists(t.path / "n.md"));
  }
  struct NoFlushDisk : DiskDouble {
    // Here the write succeeds and the flush fails, so the file is removed by `write_file` itself
    // rather than by `write_fresh`.
    int flush(int) override { return EIO; }
  } unflushable;
  EXPECT_EQ(disk::write_file(unflushable, AT_FDCWD, t.path / "n.md", "text", disk::Flush::yes), EIO);
  EXPECT_FALSE(fs::exists(t.path / "n.md"));
}

TEST(TempName, BesideTheTargetAndWithinTheNameLimit) {
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(disk::temp_name("my-note.md"), ".my-note.md.tmp-" + pid);
  EXPECT_EQ(disk::temp_name(""), ".note.md.tmp-" + pid);
  // The invalid byte 0xFF becomes the replacement character U+FFFD, bytes EF BF BD, before the
  // suffix is added.
  EXPECT_EQ(disk::temp_name("bad\xff.md"), ".bad\xEF\xBF\xBD.md.tmp-" + pid);
  EXPECT_EQ(disk::temp_beside("dir/x.md"), fs::path("dir") / (".x.md.tmp-" + pid));

  // A name of 85 three-byte letters is cut before a letter, never inside one.
  std::string long_name;
  // 85 letters make 255 bytes. With a 4-digit pid the suffix takes 9 bytes and room is 245; byte
  // 245 lies inside the 82nd letter, so the cut backs up to 243, keeping 81 letters.
  for (int i = 0; i < 85; ++i) long_name += "漢";
  const std::string cut = disk::temp_name(long_name, 255);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(cut.ends_with(".tmp-" + pid));
  // `kept` is the target's name between the leading dot and the suffix.
  const std::string kept = cut.substr(1, cut.size() - 1 - (".tmp-" + pid).size());
  EXPECT_EQ(kept.size() % 3, 0u);
  EXPECT_TRUE(long_name.starts_with(kept));
}

TEST(Flushing, DirectoriesThatCannotBeFlushedAndFileSystemsWithoutSyncfs) {
  struct Flaky : DiskDouble {
    int flush_error = 0;
    int whole_error = 0;
    int flushed = 0;
    int flush(int) override {
      ++flushed;
      return flush_error;
    }
    int flush_file_system(int) override { return whole_error; }
  };
  const struct {
    int err;
    int want;
  } dir_cases[] = {{0, 0}, {EINVAL, 0}, {ENOTSUP, 0}, {EBADF, 0}, {EIO, EIO}};
  for (const auto& c : dir_cases) {
    Flaky d;
    d.flush_error = c.err;
    // Flushing the directory gives each listed error in turn; EINVAL, ENOTSUP and EBADF count as
    // success, while EIO is passed through.
    EXPECT_EQ(disk::sync_directory(d, 3), c.want) << c.err;
  }

  const int fds[] = {3, 4, 5};
  Flaky whole;
  EXPECT_EQ(disk::flush_together(whole, fds), 0);
  EXPECT_EQ(whole.flushed, 0);  // one flush of the file system did it
  Flaky each;
  each.whole_error = ENOSYS;
  // With ENOSYS from `flush_file_system`, `flush_together` flushes each descriptor, three calls
  // for three files.
  EXPECT_EQ(disk::flush_together(each, fds), 0);
  EXPECT_EQ(each.flushed, 3);
  each.flush_error = EIO;
  // A failing per-file flush ends the loop, and its error is returned.
  EXPECT_EQ(disk::flush_together(each, fds), EIO);
}

}  // namespace
