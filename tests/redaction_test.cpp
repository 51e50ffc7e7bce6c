// Redaction from end to end: keys in clipped pages, however they are
// formatted or disguised, and in notes placed in the vault by hand never
// reach a written byte in clear, and the text of deleted or rewritten notes
// does not stay behind in the index file or its write-ahead log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <sqlite3.h>

#include "testing/decoded.h"
#include "testing/program.h"

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::searchable;
using testing_support::slurp;
using testing_support::TempDir;

namespace {

// One secret: how it is written into a page or note, and the part of it
// that must never be readable (lower-cased; every disguise sits before it).
struct Secret {
  std::string what;
  std::string written;
  std::string tell;
};

// Shapes of one key in a page: where it stands and how it is disguised.
std::vector<std::string> page_placements(const std::string& s) {
  return {"<p>My key is " + s + ".</p>",
          "<h2>" + s + "</h2>",
          "<ul><li>item " + s + "</li></ul>",
          "<table><tr><th>k</th></tr><tr><td>" + s + "</td></tr></table>",
          "<blockquote>" + s + "</blockquote>",
          "<p><em>" + s + "</em> and <strong>" + s + "</strong></p>",
          "<p><a href=\"https://x.test/?k=" + s + "\">" + s + "</a></p>",
          "<p><img alt=\"" + s + "\" src=\"https://x.test/a.png\"></p>",
          "<pre><code>" + s + "</code></pre>"};
}

// Token keys, each with the disguises a page or a hand-written note may
// carry: split by inline tags or a line break, a soft hyphen or a
// zero-width space inside, full-width letters.
std::vector<Secret> secrets() {
  const std::string gh_tail = "Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4";
  const std::string aws_tail = "Z7Q4XK2MP8VL3NR5";
  const std::string pat = "github_pat_11AZQ9XK2M0_Pq8Lm3Nv7Rt2Wy6Zb4Cd9Fg1Hj5Kl0Mn";
  const std::string stripe = "sk_live_51Hq9xK2mP4vL8nR3tY6wB1cD";
  std::vector<Secret> out = {
      {"github token", "ghp_" + gh_tail, "l8nr3ty6wb1cd5fg7hj0kq2sw4"},
      {"github token split by bold", "ghp_Zq9x<b>K2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4</b>",
       "l8nr3ty6wb1cd5fg7hj0kq2sw4"},
      {"github token split by a line break", "ghp_Zq9x<br>K2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4",
       "l8nr3ty6wb1cd5fg7hj0kq2sw4"},
      {"aws key split by bold", "AKIA<b>" + aws_tail + "</b>", "z7q4xk2mp8vl3nr5"},
      {"aws key with a soft hyphen", "AKIA&shy;" + aws_tail, "z7q4xk2mp8vl3nr5"},
      {"aws key in full-width letters", "\xEF\xBC\xA1\xEF\xBC\xAB\xEF\xBC\xA9\xEF\xBC\xA1" + aws_tail,
       "z7q4xk2mp8vl3nr5"},
      {"github token with a zero-width space", "ghp_Zq9x&#x200B;K2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4",
       "l8nr3ty6wb1cd5fg7hj0kq2sw4"},
      {"fine-grained github token", pat, "pq8lm3nv7rt2wy6zb4cd9fg1hj5kl0mn"},
      {"stripe live key", stripe, "51hq9xk2mp4vl8nr3ty6wb1cd"},
  };
  return out;
}

// Assignments and URLs, which only make sense in running text.
std::vector<Secret> text_secrets() {
  return {
      {"JSON-quoted assignment", "{&quot;api_key&quot;: &quot;Vb7Nq2Lx9Kp4Wm8Rz3Ty&quot;}",
       "vb7nq2lx9kp4wm8rz3ty"},
      {"password in a URL", "https://deploy:Hx4Lq9Zw2Np7Vr5Kt@git.example.test/repo", "hx4lq9zw2np7vr5kt"}};
}

struct Redaction : ::testing::Test {
  TempDir t;
  fs::path vault = t.path / "vault", index = t.path / "index" / "vault.db";
  std::map<std::string, std::optional<std::string>> env;
  std::string printed;  // standard output and error of every run
  sqlite3* keep = nullptr;

  void SetUp() override {
    fs::create_directories(t.path / "tmp");
    fs::create_directories(t.path / "home");
    env = {{"VORNA_VAULT", vault.string()},
           {"VORNA_VAULT_INDEX", index.string()},
           {"TMPDIR", (t.path / "tmp").string()},
           {"HOME", (t.path / "home").string()},
           {"VORNA_HOME", (t.path / "home").string()}};
    // A connection held open keeps the write-ahead log on disk for the scan.
    ASSERT_EQ(quelm({"doctor"}).status, 0);
    ASSERT_EQ(sqlite3_open(index.c_str(), &keep), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(keep, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(keep); }

  // (Re)opens the held connection and reads through it, which makes it a
  // user of the log. Reading the index file in this process drops the
  // connection's lock (closing any descriptor of a file releases the
  // process's locks on it), hence the fresh connection after each scan.
  void hold_log() {
    sqlite3_close(keep);
    ASSERT_EQ(sqlite3_open(index.c_str(), &keep), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(keep, "SELECT count(*) FROM vault_notes", nullptr, nullptr, nullptr), SQLITE_OK);
  }

  ProgramResult quelm(std::vector<std::string> args, std::string in = "") {
    auto r = run_program(
        {.args = std::move(args), .env = env, .input = std::move(in), .timeout = std::chrono::seconds(60)});
    printed += r.out + "\n" + r.err + "\n";
    return r;
  }

  // No file below the test directory and nothing printed holds a tell.
  void expect_nothing_readable(const std::vector<std::string>& tells, const fs::path& skip = {}) {
    std::size_t scanned = 0;
    for (const auto& f : testing_support::files_under(t.path)) {
      if (!skip.empty() && f.string().starts_with(skip.string() + "/")) continue;
      ++scanned;
      const std::string bytes = searchable(slurp(f));
      for (const auto& tell : tells) EXPECT_EQ(bytes.find(tell), std::string::npos) << f << " holds " << tell;
    }
    EXPECT_GE(scanned, 3u);
    const std::string out = searchable(printed);
    for (const auto& tell : tells) EXPECT_EQ(out.find(tell), std::string::npos) << "printed: " << tell;
  }
};

TEST_F(Redaction, ClippedPagesHoldNoKeyInAnyPlacement) {
  std::vector<std::string> pages;
  std::vector<std::string> tells;
  for (const auto& s : secrets()) {
    std::string body;
    for (const auto& placed : page_placements(s.written)) body += placed + "\n";
    pages.push_back("<html><head><title>Page about " + s.what +
                    "</title></head><body><article><h1>Keys</h1>" + body + "</article></body></html>");
    tells.push_back(s.tell);
  }
  for (const auto& s : text_secrets()) {
    pages.push_back("<html><head><title>Config</title></head><body><article><p>Config: " + s.written +
                    "</p><ul><li>" + s.written + "</li></ul><pre>" + s.written +
                    "</pre></article></body></html>");
    tells.push_back(s.tell);
  }
  pages.push_back(
      "<html><head><title>Link</title></head><body><article><p>Clone <a "
      "href=\"https://deploy:Hx4Lq9Zw2Np7Vr5Kt@git.example.test/repo\">the "
      "repository</a>.</p></article></body>"
      "</html>");

  httplib::Server server;
  server.Get(R"(/page/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(pages.at(std::stoul(req.matches[1])), "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto r =
        quelm({"clip", "http://127.0.0.1:" + std::to_string(port) + "/page/" + std::to_string(i), "--write"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("redacted "), std::string::npos) << "page " << i << ": " << r.err;
  }
  server.stop();
  serving.join();
  for (const char* word : {"key", "keys", "config", "clone", "item"}) quelm({"search", word});
  quelm({"list", "--json"});
  expect_nothing_readable(tells);
}

// A note file written by hand keeps its text; the index, search snippets,
// list and read never show its keys.
TEST_F(Redaction, HandPlacedNotesReachNoOutputInClear) {
  std::string text =
      "---\ntitle: Keys ghp_Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4\ntags: [ops]\n---\n# Keys\n\n";
  std::vector<std::string> tells;
  for (const auto& s : secrets()) {
    text += "- " + s.what + ": " + s.written + "\n";
    tells.push_back(s.tell);
  }
  text +=
      "\n```json\n{\"api_key\": \"Vb7Nq2Lx9Kp4Wm8Rz3Ty\"}\n```\n\nRemote "
      "https://deploy:Hx4Lq9Zw2Np7Vr5Kt@git.example.test/r\n";
  tells.push_back("vb7nq2lx9kp4wm8rz3ty");
  tells.push_back("hx4lq9zw2np7vr5kt");

  const std::vector<std::string> folders = {"+Inbox",        "Raw",           "Wiki/Summaries",
                                            "Wiki/Concepts", "Wiki/Entities", "Doctrine"};
  // The scan skips the notes themselves: it covers the index, its log,
  // temporary files and everything printed.
  for (const auto& folder : folders) {
    fs::create_directories(vault / folder);
    std::ofstream(vault / folder / "hand-keys.md") << text;
  }
  const auto r = quelm({"reindex"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "scanned 6 \xC2\xB7 indexed 6 \xC2\xB7 unchanged 0 \xC2\xB7 pruned 0\n");
  const auto found = quelm({"search", "keys", "--json"});
  EXPECT_NE(found.out.find("<<SECRET:"), std::string::npos) << found.out;
  for (const char* word : {"keys", "fine", "remote", "json", "stripe", "token"}) quelm({"search", word});
  quelm({"list", "--json"});
  quelm({"list"});
  for (const auto& folder : folders) {
    quelm({"read", folder + "/hand-keys.md"});
    quelm({"read", folder + "/hand-keys.md", "--json"});
  }
  // The files are the user's: they still hold what was written.
  EXPECT_EQ(slurp(vault / "Raw" / "hand-keys.md"), text);
  expect_nothing_readable(tells, vault);
}

// A failure names what it was given (an option's value, a path, an
// address); a key among it is shown only as its placeholder.
TEST_F(Redaction, FailuresNeverEchoAKey) {
  const std::string key = "ghp_Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4";
  ASSERT_EQ(quelm({"note", "Start"}, "a body\n").status, 0);
  const std::vector<std::vector<std::string>> runs = {{"list", "--folder", key},
                                                      {"read", "Raw/" + key + ".md"},
                                                      {"search", "x", "--tag", " ", "--folder", key},
                                                      {"clip", "http://127.0.0.1:9/?token=" + key}};
  for (const auto& args : runs) {
    const auto r = quelm(args);
    EXPECT_NE(r.status, 0) << args[0];
    EXPECT_NE(r.err.find("<<SECRET:github-token#"), std::string::npos) << args[0] << ": " << r.err;
  }
  EXPECT_EQ(printed.find(key), std::string::npos) << printed;
}

// Text of a note that was edited, then deleted, is gone from the index
// file and its log, read as raw bytes.
TEST_F(Redaction, DeletedTextLeavesNoTraceInTheIndexFile) {
  fs::create_directories(vault / "Raw");
  const fs::path note = vault / "Raw" / "marker.md";
  // The CJK sentence puts the text in the index's CJK table as well.
  std::ofstream(note) << "# Marker\n\nquokkazebra7731 first words, AKIA"
                      << "Z7Q4XK2MP8VL3NR5\n明日は東京で会議があります。\n";
  ASSERT_EQ(quelm({"reindex"}).status, 0);
  hold_log();
  const bool held = slurp(index).find("quokkazebra7731") != std::string::npos ||
                    slurp(index.string() + "-wal").find("quokkazebra7731") != std::string::npos;
  ASSERT_TRUE(held) << "the index holds the word while the note does";
  hold_log();
  std::ofstream(note) << "# Marker\n\nplatypuswombat5512 replaced the words\n";
  fs::last_write_time(note, fs::last_write_time(note) + std::chrono::seconds(5));
  // The word left every note with the rewrite: it is gone once the
  // incremental run returns, and stays gone through a full one.
  const std::vector<std::vector<std::string>> runs = {{"reindex"}, {"reindex", "--all"}};
  for (const auto& run : runs) {
    ASSERT_EQ(quelm(run).status, 0);
    for (const auto& f : {index.string(), index.string() + "-wal"}) {
      const std::string bytes = slurp(f);
      EXPECT_EQ(bytes.find("quokkazebra7731"), std::string::npos) << f << " after " << run.back();
    }
  }
  hold_log();
  fs::remove(note);
  const auto pruned = quelm({"reindex"});
  ASSERT_EQ(pruned.status, 0);
  EXPECT_NE(pruned.out.find("pruned 1"), std::string::npos) << pruned.out;
  ASSERT_TRUE(fs::exists(index.string() + "-wal"));
  for (const auto& f : {index.string(), index.string() + "-wal"}) {
    const std::string bytes = slurp(f);
    for (const char* gone : {"quokkazebra7731", "platypuswombat5512", "replaced the words",
                             "z7q4xk2mp8vl3nr5", "Z7Q4XK2MP8VL3NR5"}) {
      EXPECT_EQ(bytes.find(gone), std::string::npos) << f << " holds " << gone;
    }
  }
  EXPECT_EQ(testing_support::index_integrity(index), "ok");
}

// Ordinary hyphenated words that hold a key prefix (task-, risk-, disk-,
// ask-) come back unchanged, in the file name the title gives, in links
// and in the body, while a real key beside them is still replaced.
TEST_F(Redaction, OrdinaryWordsComeBackUnchanged) {
  const std::string body =
      "See [[task-management-workflow-demos]] and [[ask-me-anything-session-notes]].\n"
      "Files: Raw/disk-usage-report-for-all-servers.md, risk_live_dashboard_for_the_team.\n"
      "https://example.com/2024/05/risk-assessment-framework-for-teams-v2.html\n";
  const auto r = quelm({"note", "Risk assessment framework for small teams"}, body);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Raw/risk-assessment-framework-for-small-teams.md\n");
  EXPECT_EQ(r.err.find("redacted"), std::string::npos) << r.err;
  const std::string written = slurp(vault / "Raw" / "risk-assessment-framework-for-small-teams.md");
  EXPECT_NE(written.find(body), std::string::npos) << written;

  const std::string key = "sk-proj-Zq9xK2mP4vL8nR3tY6wB1cD5fG7hJ0kQ2sW4";
  const auto k = quelm({"note", "Keys"}, "[[task-management-workflow-demos]] " + key + "\n");
  ASSERT_EQ(k.status, 0) << k.err;
  EXPECT_NE(k.err.find("redacted 1 secret(s) before writing (openai-key)"), std::string::npos) << k.err;
  const std::string keys = slurp(vault / "Raw" / "keys.md");
  EXPECT_NE(keys.find("[[task-management-workflow-demos]] <<SECRET:openai-key#"), std::string::npos) << keys;
}

// A body with thousands of secrets gets a report of bounded length.
TEST_F(Redaction, ReportsStayShort) {
  std::string body;
  for (int i = 0; i < 20000; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "AKIA%016d ", i);
    body += key;
  }
  const auto text = quelm({"note", "Many"}, body);
  ASSERT_EQ(text.status, 0) << text.err.substr(0, 200);
  EXPECT_LT(text.err.size(), 4000u);
  EXPECT_NE(text.err.find("redacted 20000 secret(s) before writing (aws-key-id, "), std::string::npos);
  EXPECT_NE(text.err.find(" and 19900 more) \xE2\x80\x94 the note records"), std::string::npos) << text.err;
  const auto json = quelm({"note", "Many again", "--json"}, body);
  ASSERT_EQ(json.status, 0);
  EXPECT_LT(json.out.size(), 12000u);
  EXPECT_NE(json.out.find(",\"redactions_more\":19900,"), std::string::npos) << json.out.substr(0, 300);
}

}  // namespace
