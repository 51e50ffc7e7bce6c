/*
 * GoogleTest cases for descriptor parsing and loading, plain names, statuses and home-relative
 * display. Most cases compare the exact one-line message, so any change to message text or roster
 * order shows up here.
 */
#include "core/descriptor.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "util/fs.h"

namespace {

namespace fs = std::filesystem;
using core::DescriptorError;
using testing_support::TempDir;

constexpr std::string_view kPath = "/p/x/project.toml";

// A parse that wrongly succeeds yields a "<parsed name>" marker, so it shows as a mismatch instead
// of a crash.
std::string error_of(std::string_view text) {
  auto d = core::parse(text, kPath);
  if (d) return "<parsed " + d->name + ">";
  return d.error().message();
}

// Covers trimming and dropped blanks in lists; it also covers top-level keys and other tables
// being ignored, and blank kind, status and repo falling back to their defaults.
TEST(ParseDescriptor, ReadsEveryFieldTrimmedWithDefaults) {
  auto d = core::parse(R"(
top = "ignored"
[project]
name = "  vorna  "
domain = "fleet-infra"
kind = ""
status = ""
langs = [" rust ", "", "go"]
roots = ["~/work/vorna", "/abs/dir"]
repo = "  "
provides = ["cli", "  "]
depends_on = ["core", "util"]
[other]
x = 1
)",
                       kPath);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->name, "vorna");
  EXPECT_EQ(d->domain, "fleet-infra");
  EXPECT_FALSE(d->kind);
  EXPECT_EQ(d->status, core::Status::Active);
  EXPECT_EQ(d->langs, (std::vector<std::string>{"rust", "go"}));
  EXPECT_EQ(d->roots, (std::vector<std::string>{"~/work/vorna", "/abs/dir"}));
  EXPECT_FALSE(d->repo);
  EXPECT_EQ(d->provides, (std::vector<std::string>{"cli"}));
  EXPECT_EQ(d->depends_on, (std::vector<std::string>{"core", "util"}));

  // Covers the other branches: a trimmed kind, a status set explicitly, a repo, and a missing list
  // left empty.
  auto e = core::parse("[project]\nname='x'\ndomain='ops'\nkind=' cli '\nstatus='paused'\nrepo='git@h:x'\n",
                       kPath);
  ASSERT_TRUE(e) << e.error().message();
  EXPECT_EQ(e->kind, "cli");
  EXPECT_EQ(e->status, core::Status::Paused);
  EXPECT_EQ(e->repo, "git@h:x");
  EXPECT_TRUE(e->langs.empty());
}

TEST(ParseDescriptor, ReportsTheFirstProblemWithItsMessage) {
  const std::string p(kPath);
  // This literal must match the domain roster, which is not built in this file.
  const std::string domains = "fleet-infra, driver, channel, gen-suite, product, research, website, ops";
  // Cases run in check order: table shape, then keys in byte order, then values in field order;
  // each text is built so that its expected error is the first one hit.
  const std::pair<const char*, std::string> cases[] = {
      {"name = 'x'\n", p + ": missing the [project] table"},
      {"project = 3\n", p + ": missing the [project] table"},
      {"[[project]]\nname = 'x'\n", p + ": missing the [project] table"},
      // Keys are checked in byte order before any value.
      {"[project]\nzeta = 1\nsummary = 's'\n",
       p + ": 'summary' is never stored here \u2014 the summary is MINED prose and lives in "
           "overview.md; project.toml is declared-only"},
      {"[project]\nzeta = 1\nName = 'x'\n",
       p + ": unknown key 'Name' \u2014 allowed: name, domain, kind, status, langs, roots, repo, "
           "provides, depends_on"},
      {"[project]\n\"\u00e9\" = 1\nzzz = 1\n",  // bytes compare unsigned: 'z' < 0xC3
       p + ": unknown key 'zzz' \u2014 allowed: name, domain, kind, status, langs, roots, repo, provides, "
           "depends_on"},
      {"[project]\nname = 3\nzzz = 1\n", p + ": unknown key 'zzz' \u2014 allowed: name, domain, kind, "
                                             "status, langs, roots, repo, provides, depends_on"},
      {"[project]\ncolour = 'red'\n",
       p + ": 'colour' is never stored here \u2014 it is DERIVED from `domain` via vorna's domain legend "
           "(`vorna fleet domains`)"},
      {"[project]\nlast_commit = 'x'\n",
       p + ": 'last_commit' is never stored here \u2014 mined activity is not declared structure \u2014 it "
           "belongs to the miner's log"},
      {"[project]\nconsumed_by = []\n",
       p + ": 'consumed_by' is never stored here \u2014 it is DERIVED by inverting depends_on across the "
           "fleet index (two stored directions drift)"},
      // Values, in field order.
      {"[project]\ndomain = 'nope'\n", p + ": missing required key 'name'"},
      {"[project]\nname = ''\n", p + ": missing required key 'name'"},
      {"[project]\nname = 5\n", p + ": 'name' must be a string"},
      {"[project]\nname = 'a b'\ndomain = 'nope'\n", p + ": 'name' must be a plain project name, got 'a b'"},
      {"[project]\nname = '../x'\n", p + ": 'name' must be a plain project name, got '../x'"},
      {"[project]\nname = 'x'\n", p + ": missing required key 'domain'"},
      {"[project]\nname = 'x'\ndomain = 'Research'\n",
       p + ": unknown domain 'Research' \u2014 one of: " + domains},
      {"[project]\nname = 'x'\ndomain = 'ops'\nkind = 'CLI'\n",
       p + ": unknown kind 'CLI' \u2014 one of: engine, library, service, cli, app, site, experiment"},
      {"[project]\nname = 'x'\ndomain = 'ops'\nstatus = 'Active'\n",
       p + ": unknown status 'Active' \u2014 one of: active, maintained, paused, idea, archived"},
      {"[project]\nname = 'x'\ndomain = 'ops'\nstatus = true\n", p + ": 'status' must be a string"},
      {"[project]\nname = 'x'\ndomain = 'ops'\nlangs = 'rust'\n",
       p + ": 'langs' must be an array of strings"},
      {"[project]\nname = 'x'\ndomain = 'ops'\nroots = ['a', 1]\n",
       p + ": 'roots' must be an array of strings"},
      {"[project]\nname = 'x'\ndomain = 'ops'\nrepo = 1\n", p + ": 'repo' must be a string"},
      {"[project]\nname = 'x'\ndomain = 'ops'\ndepends_on = ['a', 'b c', 'd e']\n",
       p + ": 'depends_on' must be a plain project name, got 'b c'"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(error_of(text), want) << text;
  }
}

TEST(ParseDescriptor, NotTomlNamesThePathOnOneLine) {
  // The three bad texts are an unclosed table header, a newline inside a basic string and a
  // duplicate key.
  for (const char* bad : {"[project\nname = 'x'\n", "[project]\nname = \"x\ny\"\n", "a = 1\na = 2\n"}) {
    auto d = core::parse(bad, kPath);
    ASSERT_FALSE(d) << bad;
    EXPECT_EQ(d.error().kind, DescriptorError::Kind::NotToml);
    const std::string msg = d.error().message();
    EXPECT_TRUE(msg.starts_with(std::string(kPath) + ": not valid TOML \u2014 ")) << msg;
    // The prefix ": not valid TOML — " is 21 bytes (the dash takes three in UTF-8), so this
    // demands a detail of at least two bytes.
    EXPECT_GT(msg.size(), kPath.size() + 22) << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
  }
}

TEST(LoadDescriptor, MissingIsNothingAndUnreadableIsAnError) {
  TempDir t;
  auto missing = core::load(t.path / "project.toml");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  // A directory where the file should be gives the EISDIR system text, not "missing".
  t.mkdir("dir/project.toml");
  auto dir = core::load(t.path / "dir/project.toml");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message(),
            "cannot read " + (t.path / "dir/project.toml").string() + ": " + util::system_error_text(EISDIR));

  // Invalid UTF-8 fails at reading, so it is Unreadable with the reader's text, not NotToml.
  const fs::path bad = t.write("bad/project.toml", "[project]\nname = \"\xff\"\n");
  EXPECT_EQ(core::load(bad).error().message(),
            "cannot read " + bad.string() + ": stream did not contain valid UTF-8");

  const fs::path good = t.write("good/project.toml", "[project]\nname = 'g'\ndomain = 'ops'\n");
  auto ok = core::load(good);
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ((*ok)->name, "g");
  // A file that reads but fails parsing keeps parse's message, which starts with the path.
  EXPECT_EQ(core::load(t.write("b2/project.toml", "[project]\n")).error().message(),
            (t.path / "b2/project.toml").string() + ": missing required key 'name'");
}

TEST(PlainName, RefusesPathsAndWhiteSpace) {
  // "..a" and non-ASCII letters pass; the failing cases include non-breaking, ideographic and
  // line-separator spaces.
  for (const char* ok : {"a", "a.b", "..a", "caf\u00e9", "x-y_z"}) EXPECT_TRUE(core::is_plain_name(ok)) << ok;
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a b", "a\tb", "a\u00a0b", "a\u3000", "\u2028"}) {
    EXPECT_FALSE(core::is_plain_name(bad)) << bad;
  }
  EXPECT_TRUE(core::check_plain_name("ok", "depends_on", kPath));
  EXPECT_EQ(core::check_plain_name("a/b", "depends_on", kPath).error().message(),
            std::string(kPath) + ": 'depends_on' must be a plain project name, got 'a/b'");
}

TEST(Status, ParsesExactlyAndListsItsRoster) {
  EXPECT_EQ(core::parse_status("archived"), core::Status::Archived);
  EXPECT_FALSE(core::parse_status("Archived"));
  EXPECT_FALSE(core::parse_status(" idea"));
  EXPECT_EQ(core::status_text(core::Status::Maintained), "maintained");
  EXPECT_EQ(core::status_roster(), "active, maintained, paused, idea, archived");
}

TEST(CollapseHome, ShowsPathsRelativeToTheHomeDirectory) {
  // The cases cover a trailing slash, doubled slashes and "." segments, a backslash, and invalid
  // UTF-8. They also cover "/Users/meat", which shares the text prefix yet lies outside home, and
  // a relative path left as is.
  const std::optional<fs::path> home = fs::path("/Users/me");
  const std::pair<const char*, const char*> cases[] = {
      {"/Users/me", "~"},
      {"/Users/me/", "~"},
      {"/Users/me/work/x", "~/work/x"},
      {"/Users/me//work/./x/", "~/work/x"},
      {"/Users/me/a\\b", "~/a/b"},
      {"/Users/me/\xff", "~/\uFFFD"},
      {"/Users/meat/x", "/Users/meat/x"},
      {"/Users", "/Users"},
      {"work/x", "work/x"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(core::collapse_home(path, home), want) << path;
  EXPECT_EQ(core::collapse_home("/Users/me/x", std::nullopt), "/Users/me/x");
  // Even with no home directory, invalid UTF-8 in the path is still shown repaired.
  EXPECT_EQ(core::collapse_home("/Users/me/\xff", std::nullopt), "/Users/me/\uFFFD");
}

}  // namespace
