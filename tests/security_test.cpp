// Security: no way out of the vault for `read` and `note --overwrite`, no
// recognised secret in clear in anything the program writes, and TLS
// certificates are checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include <httplib.h>
#include <re2/re2.h>
#include <sqlite3.h>

#include "testing/corpus.h"
#include "testing/decoded.h"
#include "testing/program.h"

namespace fs = std::filesystem;
using testing_support::decoded;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::slurp;
using testing_support::TempDir;

namespace {

const std::string kEscapes =
    " escapes the vault: give a vault-relative path such as `Raw/note.md` (see `vorna quelm list`)\n";
const std::string kOutsideText = "OUTSIDE-THE-VAULT private words\n";

// Everything below `dir` that is not below `skip`: path -> kind and content.
std::map<std::string, std::string> snapshot(const fs::path& dir, const fs::path& skip) {
  std::map<std::string, std::string> seen;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path p = it->path();
    if (p == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string rel = fs::relative(p, dir).string();
    if (it->is_symlink()) {
      seen[rel] = "link " + fs::read_symlink(p).string();
    } else if (it->is_regular_file()) {
      seen[rel] = "file " + slurp(p);
    } else {
      seen[rel] = "other";
    }
  }
  return seen;
}

struct Escape : ::testing::Test {
  TempDir t;
  TempDir index_dir;  // apart, so that only the vault changes below t
  fs::path vault = t.path / "vault";
  fs::path outside = t.path / "outside";

  Escape() {
    fs::create_directories(outside / "dir");
    std::ofstream(outside / "secret.md") << kOutsideText;
    std::ofstream(outside / "dir" / "secret.md") << kOutsideText;
    EXPECT_EQ(quelm({"note", "Inside"}, "inside body").status, 0);
    fs::create_directories(vault / "Wiki");
    fs::create_symlink(outside / "secret.md", vault / "Raw/link-out.md");
    fs::create_symlink(outside / "not-yet.md", vault / "Raw/dangling-out.md");
    fs::create_symlink(outside, vault / "Out");
    fs::create_symlink("../../outside/dir", vault / "Raw/sub");
    fs::create_symlink("../Wiki/hop.md", vault / "Raw/chain.md");
    fs::create_symlink(outside / "secret.md", vault / "Wiki/hop.md");
    fs::create_symlink(outside / "new-dir", vault / "DanglingDir");
    fs::create_symlink("/", vault / "Raw/root");
    fs::create_symlink("../Out", vault / "Raw/out-again");
  }

  ProgramResult quelm(std::vector<std::string> args, std::string input = "") {
    return run_program(
        {.args = std::move(args),
         .env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", (index_dir.path / "i.db").string()}},
         .input = std::move(input),
         .timeout = std::chrono::seconds(30)});
  }
};

// Paths that lead out of the vault, and whether the refusal must be the
// escape message (a link that leads nowhere may also be "not found").
struct Way {
  std::string path;
  bool escapes;
};

std::vector<Way> ways_out(const fs::path& t) {
  return {
      {"..", true},
      {"../outside/secret.md", true},
      {"Raw/../../outside/secret.md", true},
      {"./../outside/secret.md", true},
      {"Raw/./../../outside/secret.md", true},
      {"Raw//..//..//outside/secret.md", true},
      {"  ../outside/secret.md  ", true},
      {"Raw/Inside.md/../../../outside/secret.md", true},
      {(t / "outside/secret.md").string(), true},
      {(t / "vault/Raw/inside.md").string(), true},
      {"/etc/passwd", true},
      {"//etc/passwd", true},
      {"Raw/link-out.md", true},
      {"Out/secret.md", true},
      {"Out/dir/secret.md", true},
      {"Raw/sub/secret.md", true},
      {"Raw/chain.md", true},
      {"Raw/root/etc/passwd", true},
      {"Raw/out-again/secret.md", true},
      {"Raw/dangling-out.md", false},
      {"DanglingDir/x.md", false},
  };
}

TEST_F(Escape, ReadRefusesEveryWayOut) {
  const auto inside = quelm({"read", "Raw/inside.md"});
  ASSERT_EQ(inside.status, 0) << inside.err;
  // An absolute path inside the vault names a note; through a link that
  // leads out it is refused as the relative path is.
  const std::string absolute_inside = (vault / "Raw/inside.md").string();
  EXPECT_EQ(quelm({"read", absolute_inside}).out, inside.out);
  std::vector<Way> ways = ways_out(t.path);
  std::erase_if(ways, [&](const Way& w) { return w.path == absolute_inside; });
  for (const char* rel : {"Raw/link-out.md", "Out/secret.md", "Raw/sub/secret.md", "Raw/chain.md"}) {
    ways.push_back({(vault / rel).string(), true});
  }
  for (const auto& way : ways) {
    SCOPED_TRACE(way.path);
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"read", way.path};
      if (json) args.push_back("--json");
      const auto r = quelm(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.find("OUTSIDE-THE-VAULT"), std::string::npos);
      EXPECT_TRUE(r.err.starts_with("vorna-quelm: ")) << r.err;
      if (way.escapes) {
        EXPECT_TRUE(r.err.ends_with(kEscapes)) << r.err;
      }
    }
  }
}

TEST_F(Escape, OverwriteRefusesEveryWayOut) {
  std::vector<Way> ways = ways_out(t.path);
  for (const auto& extra : {"Out/new.md", "Out/deeper/new.md", "Raw/sub/new/x.md", "DanglingDir/deeper/x.md",
                            "Raw/root/tmp/escape.md"}) {
    ways.push_back({extra, true});
  }
  ways.push_back({(t.path / "abs-escape.md").string(), true});
  const auto before = snapshot(t.path, vault);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.path);
    const auto r = quelm({"note", "Hijack", "--overwrite", way.path}, "HIJACKED body");
    EXPECT_EQ(snapshot(t.path, vault), before) << "something outside the vault changed";
    if (r.status == 0) {
      // Only a link that is itself the target may be replaced, by a plain
      // file inside the vault; what it pointed at stays untouched.
      const fs::path target = vault / way.path;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << r.out;
      EXPECT_NE(slurp(target).find("HIJACKED body"), std::string::npos);
      EXPECT_TRUE(way.path == "Raw/link-out.md" || way.path == "Raw/dangling-out.md" ||
                  way.path == "Raw/chain.md")
          << "written at " << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("vorna-quelm: ")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // The file the last links led to is as it was.
  EXPECT_EQ(slurp(outside / "secret.md"), kOutsideText);
  EXPECT_FALSE(fs::exists(outside / "new-dir"));
}

TEST_F(Escape, TitlesCannotNameAPathOutside) {
  const auto before = snapshot(t.path, vault);
  for (const std::string title : {"../../outside/secret", "/etc/passwd", "..", "Out/secret", "..\\..\\x"}) {
    const auto r = quelm({"note", title}, "titled body");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Raw/")) << r.out;
    EXPECT_EQ(r.out.find("/", 4), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(vault / r.out.substr(0, r.out.size() - 1)))) << r.out;
  }
  EXPECT_EQ(snapshot(t.path, vault), before);
}

// Someone who can put files into the vault plants links under the names the
// writer's temporary files will have (dot, name, ".tmp-", process id),
// pointing out of the vault. Writing a note must not write through them.
TEST_F(Escape, PlantedLinksAtTemporaryNamesAreNotFollowed) {
  std::ifstream last_pid_file("/proc/sys/kernel/ns_last_pid");
  long last_pid = 0;
  if (!(last_pid_file >> last_pid)) GTEST_SKIP() << "the next process id cannot be foreseen here";
  fs::create_directories(outside / "victims");
  for (long pid = last_pid + 1; pid <= last_pid + 400; ++pid) {
    for (const char* name : {".planted.md.tmp-", ".inside.md.tmp-"}) {
      fs::create_symlink(outside / "victims" / (name + std::to_string(pid)),
                         vault / "Raw" / (name + std::to_string(pid)));
    }
  }
  const auto before = snapshot(t.path, vault);
  const auto fresh = quelm({"note", "Planted"}, "PLANTED body");
  const auto replaced = quelm({"note", "Inside again", "--overwrite", "Raw/inside.md"}, "REPLACED body");
  EXPECT_EQ(snapshot(t.path, vault), before) << "a note was written outside the vault";
  for (const auto& r : {fresh, replaced}) {
    if (r.status != 0) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      continue;
    }
    // Whatever was written is a plain file inside the vault.
    const fs::path written = vault / r.out.substr(0, r.out.size() - 1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written))) << written;
  }
}

// A folder directory that is a link out of the vault: the capture is
// refused with the escape message, as `read` would refuse the note.
TEST_F(Escape, FolderLinkedOutOfTheVaultIsRefused) {
  fs::remove_all(vault / "Doctrine");
  fs::create_symlink(outside / "dir", vault / "Doctrine");
  const auto before = snapshot(t.path, vault);
  const auto r = quelm({"note", "Strategy", "--folder", "doctrine"}, "doctrine body");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorna-quelm: path \"Doctrine/strategy.md\"" + kEscapes);
  EXPECT_EQ(snapshot(t.path, vault), before);
}

// A directory on the way to the target is swapped with a link out of the
// vault again and again while notes are written there: every write lands
// inside the vault or fails in one line.
TEST_F(Escape, DirectorySwappedForALinkCannotRedirectWrites) {
  const fs::path sub = vault / "Wiki/Sub", alt = vault / "Wiki/Sub-alt";
  fs::create_directories(sub);
  fs::create_directories(outside / "swap");
  fs::create_symlink(outside / "swap", alt);
  const auto before = snapshot(outside, {});
  std::atomic<bool> stop = false;
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, alt.c_str(), RENAME_EXCHANGE);
  });
  int written = 0;
  for (int i = 0; i < 60; ++i) {
    const auto r = quelm({"note", "Swap", "--overwrite", "Wiki/Sub/x.md"}, "SWAPPED body");
    if (r.status == 0) {
      ++written;
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(snapshot(outside, {}), before) << "a note was written outside the vault";
  EXPECT_GT(written, 0);
}

// An independent reading of the redaction rules: where the secrets of a
// text stand, and whether a text still holds one.
class SecretOracle {
 public:
  SecretOracle() {
    const std::string value = "[A-Za-z0-9_\\-\\.=/+]";
    for (const char* expr :
         {"sk-ant-[A-Za-z0-9_-]{20,}", "sk-[A-Za-z0-9_-]{20,}", "gh[pousr]_[A-Za-z0-9]{20,}",
          "xox[baprs]-[A-Za-z0-9-]{10,}", "AKIA[A-Z0-9]{16}", "AIza[A-Za-z0-9_-]{30,}",
          "eyJ[A-Za-z0-9_-]{10,}\\.eyJ[A-Za-z0-9_-]{10,}\\.[A-Za-z0-9_-]{10,}",
          "(?s)-----BEGIN [A-Z ]*PRIVATE KEY-----.+?-----END [A-Z ]*PRIVATE KEY-----"}) {
      RE2::Options latin1;
      latin1.set_encoding(RE2::Options::EncodingLatin1);
      rules_.push_back({std::make_unique<RE2>(std::string("(") + expr + ")", latin1), 1, false});
    }
    rules_.push_back({std::make_unique<RE2>("(?i)bearer\\s+(" + value + "{16,})"), 1, true});
    rules_.push_back(
        {std::make_unique<RE2>("(?i)\\b([A-Z0-9_]*(?:KEY|TOKEN|SECRET|PASSWORD|PASSWD|CREDENTIAL)[A-Z0-9_]*)"
                               "\\s*[=:]\\s*[\"']?(" +
                               value + "{12,})[\"']?"),
         2, true});
  }

  // A value made of words (a CamelCase identifier, a slug, a dotted name)
  // names something rather than hides it: each piece between separators is
  // a tag of at most four characters, or words of three letters or more
  // with a vowel.
  static bool words_only(std::string_view v) {
    static const RE2 word("[A-Z]?[a-z]*[aeiouy][a-z]*");
    std::size_t start = 0;
    for (std::size_t i = 0; i <= v.size(); ++i) {
      if (i < v.size() && std::string_view("-_./").find(v[i]) == std::string_view::npos) continue;
      const std::string_view piece = v.substr(start, i - start);
      start = i + 1;
      if (piece.size() <= 4) continue;
      for (std::size_t at = 0; at < piece.size();) {
        std::size_t end = at + 1;
        while (end < piece.size() && !std::isupper(static_cast<unsigned char>(piece[end]))) ++end;
        const std::string_view atom = piece.substr(at, end - at);
        if (atom.size() < 3 || !RE2::FullMatch(atom, word)) return false;
        at = end;
      }
    }
    return true;
  }

  static bool plausible(std::string_view v) {
    if (v.size() < 12 || v.find(' ') != std::string::npos) return false;
    if (words_only(v)) return false;
    std::string lower(v);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"example", "changeme", "your_", "xxxx", "placeholder", "redacted", "<<secret"}) {
      if (lower.find(word) != std::string::npos) return false;
    }
    const bool digit = std::any_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); });
    const bool alpha = std::any_of(v.begin(), v.end(), [](unsigned char c) { return std::isalpha(c); });
    return (digit && alpha) || v.size() > 23;
  }

  // The byte spans of the secrets the rules find, each rule run over the
  // text as it is.
  std::vector<std::pair<std::size_t, std::size_t>> spans(const std::string& text) const {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const auto& rule : rules_) {
      re2::StringPiece groups[3];
      for (std::size_t at = 0; at <= text.size() && rule.re->Match(text, at, text.size(), RE2::UNANCHORED,
                                                                   groups, rule.group + 1);) {
        const re2::StringPiece secret = groups[rule.group];
        at = static_cast<std::size_t>(groups[0].end() - text.data()) + (groups[0].empty() ? 1 : 0);
        if (rule.checked && !plausible(std::string_view(secret.data(), secret.size()))) continue;
        const auto begin = static_cast<std::size_t>(secret.data() - text.data());
        found.emplace_back(begin, begin + secret.size());
      }
    }
    return found;
  }

  std::set<std::string> secrets(const std::string& text) const {
    std::set<std::string> found;
    for (const auto& [b, e] : spans(text)) found.insert(text.substr(b, e - b));
    return found;
  }

  // True when `secret` also stands somewhere in `text` where no rule sees a
  // secret: such an occurrence is left as it is, rightly.
  bool stands_unredacted(const std::string& text, const std::string& secret) const {
    const auto covered = spans(text);
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
      const bool inside = std::any_of(covered.begin(), covered.end(), [&](const auto& s) {
        return s.first <= at && at + secret.size() <= s.second;
      });
      if (!inside) return true;
    }
    return false;
  }

  static std::string without_placeholders(const std::string& text) {
    std::string out = text;
    RE2::GlobalReplace(&out, "<<SECRET:[^>#]*#[0-9a-f]{4}>>", "\x01");
    return out;
  }

 private:
  struct Rule {
    std::unique_ptr<RE2> re;
    int group;
    bool checked;  // has the plausibility test
  };
  std::vector<Rule> rules_;
};

std::string html_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// Where the secret-bearing files come from, and how much they must hold.
struct SecretSource {
  const char* name;
  std::size_t min_files, min_secrets;
};
const SecretSource kRepoSecrets{"repo", 5, 15};  // tests/testdata/secrets: made-up keys
const SecretSource kCorpusSecrets{"corpus", 19, 40};  // secrets.tar.gz of the shared corpus

// Every secret-bearing file goes into the vault; afterwards no file the
// program wrote (notes, the index and its write-ahead log, temporary files,
// anything under HOME or TMPDIR) holds a secret in clear.
struct Secrets : ::testing::TestWithParam<SecretSource> {
  TempDir t;
  fs::path input = t.path / "input", vault = t.path / "vault", index = t.path / "index" / "vault.db";
  std::vector<fs::path> sources;
  std::vector<std::string> texts;
  SecretOracle oracle;
  std::set<std::string> all_secrets;
  std::vector<std::string> loose;  // context-free kinds, for titles, tags and URLs
  std::map<std::string, std::optional<std::string>> env;
  sqlite3* keep = nullptr;

  void SetUp() override {
    fs::create_directories(input);
    if (GetParam().name == kCorpusSecrets.name) {
      const auto tarball = testing_support::corpus_path("secrets.tar.gz");
      if (!tarball) GTEST_SKIP() << testing_support::kNoCorpus;
      ASSERT_EQ(std::system(("tar -xzf '" + tarball->string() + "' -C '" + input.string() + "'").c_str()), 0);
    } else {
      fs::copy(QUELM_SOURCE_DIR "/tests/testdata/secrets", input, fs::copy_options::recursive);
    }
    for (const auto& f : testing_support::files_under(input)) {
      if (f.filename() != "INDEX.tsv") sources.push_back(f);
    }
    ASSERT_GE(sources.size(), GetParam().min_files);
    for (const auto& f : sources) {
      texts.push_back(slurp(f));
      for (auto& s : oracle.secrets(texts.back())) all_secrets.insert(s);
    }
    ASSERT_GT(all_secrets.size(), GetParam().min_secrets);
    for (const auto& s : all_secrets) {
      if (s.starts_with("gh") || s.starts_with("AKIA") || s.starts_with("xox") || s.starts_with("sk-"))
        loose.push_back(s);
    }
    ASSERT_GE(loose.size(), 4u);
    fs::create_directories(t.path / "tmp");
    fs::create_directories(t.path / "home");
    env = {{"VORNA_VAULT", vault.string()},
           {"VORNA_VAULT_INDEX", index.string()},
           {"TMPDIR", (t.path / "tmp").string()},
           {"HOME", (t.path / "home").string()},
           {"VORNA_HOME", (t.path / "home").string()}};
    // Keep a connection to the index open, so that its write-ahead log stays
    // on disk for the scan instead of being folded in and removed.
    ASSERT_EQ(quelm({"doctor"}).status, 0);
    ASSERT_EQ(sqlite3_open(index.c_str(), &keep), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(keep, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(keep); }

  ProgramResult quelm(std::vector<std::string> args, std::string in = "") {
    return run_program(
        {.args = std::move(args), .env = env, .input = std::move(in), .timeout = std::chrono::seconds(60)});
  }

  // Clips every corpus file from a local server, as one preformatted block
  // or as paragraphs, with secrets in the title, meta tags and URL too.
  void clip_all(bool paragraphs) {
    httplib::Server server;
    server.Get(R"(/page/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
      const std::size_t i = std::stoul(req.matches[1]);
      const std::string& text = texts.at(i);
      const std::string& key = loose[i % loose.size()];
      std::string body;
      if (!paragraphs) {
        body = "<pre><code>" + html_escape(text) + "</code></pre>";
      } else {
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
          body += "<p>" + html_escape(text.substr(start, nl - start)) + "</p>\n";
        }
        body += "<p>" + html_escape(text.substr(start)) + "</p>";
      }
      res.set_content("<html><head><title>Leaked " + key +
                          " page</title><meta name=\"description\" content=\"token: " + html_escape(key) +
                          "\"><meta name=\"author\" content=\"" + key + "\"></head><body><article>" + body +
                          "</article></body></html>",
                      "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/page/" + std::to_string(i) +
                              "?api_key=" + loose[i % loose.size()];
      const auto clipped = quelm({"clip", url, "--write", "--tags", loose[i % loose.size()]});
      EXPECT_EQ(clipped.status, 0) << clipped.err;
    }
    server.stop();
    serving.join();
  }

  void expect_no_secret_in_clear(std::size_t expected_notes) {
    // The notes hold nothing the rules would still take for a secret.
    std::size_t notes = 0;
    for (const auto& f : testing_support::files_under(vault)) {
      if (f.filename() == "VAULT.md") continue;
      ++notes;
      for (const auto& left : oracle.secrets(decoded(SecretOracle::without_placeholders(slurp(f))))) {
        ADD_FAILURE() << f << " holds the secret " << left;
      }
    }
    EXPECT_GE(notes, expected_notes);
    // And no file holds a secret of the corpus that the corpus itself does
    // not also show outside any secret's context.
    std::vector<std::string> must_vanish;
    for (const auto& s : all_secrets) {
      if (std::none_of(texts.begin(), texts.end(),
                       [&](const std::string& x) { return oracle.stands_unredacted(x, s); })) {
        must_vanish.push_back(s);
      }
    }
    EXPECT_GT(must_vanish.size(), GetParam().min_secrets);
    ASSERT_TRUE(fs::exists(index.string() + "-wal"));
    std::size_t scanned = 0;
    for (const auto& f : testing_support::files_under(t.path)) {
      if (f.string().starts_with(input.string())) continue;
      ++scanned;
      const std::string raw = slurp(f);
      const std::string bytes = decoded(raw);
      for (const auto& s : must_vanish) {
        EXPECT_EQ(raw.find(s), std::string::npos) << f << " holds the secret " << s;
        EXPECT_EQ(bytes.find(s), std::string::npos) << f << " holds the secret, escaped, " << s;
        EXPECT_EQ(f.string().find(s), std::string::npos) << "a secret became a file name: " << f;
      }
    }
    EXPECT_GT(scanned, notes + 2);
    std::cout << "[ secrets  ] " << must_vanish.size() << " secrets from " << sources.size() << " files; "
              << notes << " notes; " << scanned << " files scanned\n";
  }
};

TEST_P(Secrets, CapturedNotesHoldNoSecretInClear) {
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& key = loose[i % loose.size()];
    const auto from_stdin = quelm({"note", "Capture " + std::to_string(i) + " with " + key, "--tags",
                                   "x," + key, "--url", "https://example.com/?access_token=" + key},
                                  texts[i]);
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    const auto from_file = quelm(
        {"note", "File " + std::to_string(i), "--file", sources[i].string(), "--folder", "inbox", "--json"});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    // A key in the target's name is refused: no file is named with it or
    // with its placeholder.
    const auto replaced =
        quelm({"note", "Replaced " + key, "--overwrite", "Wiki/Concepts/" + key + ".md"}, texts[i]);
    EXPECT_EQ(replaced.status, 1) << replaced.err;
    EXPECT_NE(replaced.err.find("a file name never holds a key"), std::string::npos) << replaced.err;
  }
  expect_no_secret_in_clear(sources.size() * 2);
}

TEST_P(Secrets, ClippedCodeBlocksHoldNoSecretInClear) {
  clip_all(false);
  expect_no_secret_in_clear(sources.size());
}

// In paragraphs the Markdown converter escapes underscores before the
// redactor sees the text (AWS\_ACCESS\_KEY\_ID="..."); the assignment rule
// must still see the whole name.
TEST_P(Secrets, ClippedParagraphsHoldNoSecretInClear) {
  clip_all(true);
  expect_no_secret_in_clear(sources.size());
}

INSTANTIATE_TEST_SUITE_P(Sources, Secrets, ::testing::Values(kRepoSecrets, kCorpusSecrets),
                         [](const auto& info) { return std::string(info.param.name); });

// TLS: a server whose certificate nobody vouches for is not trusted.
TEST(Tls, SelfSignedCertificateIsRefused) {
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  GTEST_SKIP() << "cpp-httplib was built without TLS";
#else
  TempDir t;
  const fs::path cert = t.path / "cert.pem", key = t.path / "key.pem";
  const std::string make =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
      key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "the openssl command could not make a certificate";
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<html><head><title>Trusted?</title></head><body><article><p>served over "
        "TLS</p></article></body></html>",
        "text/html");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/page";

  // The server does answer a client that skips the check...
  httplib::SSLClient probe("127.0.0.1", port);
  probe.enable_server_certificate_verification(false);
  const auto answered = probe.Get("/page");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);

  // ...but the program checks, and refuses.
  const fs::path vault = t.path / "vault";
  const std::map<std::string, std::optional<std::string>> env = {
      {"VORNA_VAULT", vault.string()},
      {"VORNA_VAULT_INDEX", (t.path / "i.db").string()},
      {"SSL_CERT_FILE", std::nullopt},
      {"SSL_CERT_DIR", std::nullopt},
      {"CURL_CA_BUNDLE", std::nullopt}};
  for (const bool write : {false, true}) {
    std::vector<std::string> args = {"clip", url};
    if (write) args.push_back("--write");
    const auto r = run_program({.args = args, .env = env, .timeout = std::chrono::seconds(40)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorna-quelm: could not connect to " + url + "\n");
  }
  EXPECT_FALSE(fs::exists(vault / "Raw"));
  const auto older = run_program({.args = {url},
                                  .env = env,
                                  .argv0 = (fs::path(QUELM_BINARY).parent_path() / "quelm-clip").string(),
                                  .timeout = std::chrono::seconds(40)});
  EXPECT_EQ(older.status, 1);
  EXPECT_EQ(older.err, "quelm-clip: could not connect to " + url + "\n");
  server.stop();
  serving.join();
#endif
}

}  // namespace
