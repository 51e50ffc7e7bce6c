// Hostile input, one test per case: huge or deeply nested markup, huge
// bodies and lines, NUL bytes and invalid UTF-8 everywhere they can enter,
// link loops, a vault or index that is not what it should be, a full disk
// and servers that stall or never stop sending.
//
// Every case must end with its specified result or one clear line on
// standard error: never a signal, never a hang, never a torn file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "testing/program.h"
#include "testing/servers.h"

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::slurp;
using testing_support::spit;
using testing_support::TempDir;

namespace {

// Servers shared by the cases: a page that stalls in the middle of its
// body, and bodies that never end.
testing_support::LocalServer& server() {
  // Builds the shared server once, on the first call, as a function-local static, and registers
  // its three routes. Every case reaches it through `server()`, and `fill` calls `server().base()`
  // for each argument it expands, so the server is started before the first case runs its program.
  static testing_support::LocalServer s([](httplib::Server& srv) {
    srv.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", [](std::size_t offset, httplib::DataSink& sink) {
        // The chunked provider is called again with the growing offset. The first call, at offset
        // 0, sends the page head and about 4 KiB of filler inside an open paragraph, so the client
        // holds a partial body. Each later call waits and then returns false, so no further byte
        // is ever sent.
        if (offset == 0) {
          const std::string head =
              "<html><head><title>Stalled</title></head><body><article><p>" + std::string(4096, 'x');
          // Returning the result of `sink.write` ends the response when the client has already
          // gone away.
          return sink.write(head.data(), head.size());
        }
        // Hold the connection open without sending anything more.
        testing_support::stall(server().stopping(), std::chrono::seconds(40));
        // Returning false tells the library to stop calling the provider. It runs only after the
        // wait, which is given `server().stopping()` and a bound of 40 seconds.
        return false;
      });
    });
    // Ignores the offset and writes the same paragraph on every call. It returns true for as long
    // as writes succeed, so neither route that uses it ever reaches an end of its own.
    const auto endless = [](std::size_t, httplib::DataSink& sink) {
      // Built once and shared by both endless routes: about 64 KiB of 'y' inside one paragraph.
      static const std::string chunk = "<p>" + std::string(65536, 'y') + "</p>";
      return sink.write(chunk.data(), chunk.size());
    };
    // Chunked transfer declares no length, so only the client's own limits can stop the read.
    srv.Get("/endless-chunked", [endless](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", endless);
    });
    srv.Get("/endless-length", [endless](const httplib::Request&, httplib::Response& res) {
      // Declares a length of 2^40 bytes (1,099,511,627,776), so a client that trusts
      // Content-Length sees a finite but enormous body. The provider ignores the requested length
      // and keeps writing 64 KiB chunks.
      res.set_content_provider(std::size_t{1} << 40, "text/html",
                               [endless](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return endless(offset, sink);
                               });
    });
  });
  return s;
}

// Paths of one case's temporary directory: the root, the vault below it, and the index at
// cache/index.db. Setups and checks receive it.
struct World {
  fs::path dir;
  fs::path vault;
  fs::path index;
};

// One parametrised run of the program. Only `name` and `args` must be set; a null `setup`, `input`
// or `check` is simply skipped by `EndsCleanly`.
struct Case {
  std::string name;
  std::vector<std::string> args;  // "{dir}", "{vault}" and "{server}" are filled in
  // Prepares files in the World before the program starts.
  std::function<void(const World&)> setup = nullptr;
  // Called only inside the test, never in `cases()`, so bodies of many megabytes are built only
  // for the case that needs them.
  std::function<std::string()> input = nullptr;
  // Exit statuses the case accepts. The default accepts any of 0, 1 and 2; the shared checks then
  // apply either the failure rules or the success rules.
  std::set<int> statuses = {0, 1, 2};
  // Runs after all the shared checks, with the same result.
  std::function<void(const World&, const ProgramResult&)> check = nullptr;
  // Handed to the run as its file size limit; the full-disk cases use it to make writes fail past
  // a few kilobytes.
  std::optional<rlim_t> file_size_limit = std::nullopt;
  // Overrides of the default environment, by key. Values get the same placeholder filling as
  // arguments.
  std::map<std::string, std::string> env = {};
  // Harness timeout. Going past it counts as a hang and fails the case.
  int timeout_seconds = 60;
  bool older_clip_mode = false;  // run as quelm-clip
};

// Replaces every occurrence of each placeholder in turn. `subs` is rebuilt on each call, which is
// what starts the shared server even for arguments without "{server}".
std::string fill(std::string s, const World& w) {
  const std::pair<std::string, std::string> subs[] = {
      {"{dir}", w.dir.string()}, {"{vault}", w.vault.string()}, {"{server}", server().base()}};
  for (const auto& [from, to] : subs) {
    // The next search starts after the inserted text (`at + to.size()`), so a replacement that
    // itself contains a placeholder is not expanded again and the loop cannot run forever.
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
      s.replace(at, from.size(), to);
  }
  return s;
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  // Reserves the final size up front. For example, "<div>" taken 100,000 times is 500,000 bytes.
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A page whose article holds `open` repeated 100,000 times, then `close`
// repeated as often (`close` may be empty: never closed).
std::function<void(const World&)> nested_page(const std::string& open, const std::string& close,
                                              const std::string& head = "") {
  // Captures its strings by value, because the returned setup outlives the `cases()` call that
  // built it.
  return [=](const World& w) {
    // Always 100,000 repeats. "<ul><li>" becomes 800,000 bytes of opening tags before the deep
    // text.
    const std::size_t n = 100000;
    // `head` goes inside <head>; the JSON-LD cases use it to place their script there. The article
    // always starts with an ordinary "Intro." paragraph.
    spit(w.dir / "page.html", "<html><head><title>Deep page</title>" + head +
                                  "</head><body><article><p>Intro.</p>" + repeat(open, n) + "deep text" +
                                  repeat(close, n) + "</article></body></html>");
  };
}

// The JSON is inserted verbatim, with no escaping, so the nested brackets reach the parser exactly
// as written.
std::string json_ld(const std::string& json) {
  return "<script type=\"application/ld+json\">" + json + "</script>";
}

// A vault with a few ordinary notes.
void small_vault(const World& w) {
  // Writes Raw/ok-0.md to Raw/ok-2.md, each holding "plain words". These three notes are the three
  // hits and lines that later search checks count.
  for (int i = 0; i < 3; ++i)
    spit(w.vault / ("Raw/ok-" + std::to_string(i) + ".md"), "# Ok " + std::to_string(i) + "\nplain words\n");
}

// Creates the parent directories first, then stores the target exactly as given. A relative target
// resolves from the link's own directory, so "Raw/a" to "b" and "Raw/b" to "a" point at each
// other.
void link(const fs::path& target, const fs::path& at) {
  fs::create_directories(at.parent_path());
  fs::create_symlink(target, at);
}

// Notes in the vault (not hidden, under the six folders).
std::vector<fs::path> notes_in(const fs::path& vault) {
  std::vector<fs::path> notes;
  for (const auto& f : testing_support::files_under(vault)) {
    // Skips VAULT.md and any name starting with '.', which the capture checks treat as hidden
    // temporary files. No folder is checked here.
    if (f.filename() != "VAULT.md" && f.filename().string().front() != '.') notes.push_back(f);
  }
  return notes;
}

// The note the run reported on standard output, which must hold `tail` at
// its very end (it was written whole).
void expect_note_ends_with(const World& w, const ProgramResult& r, const std::string& tail) {
  // Failed runs are judged by the shared failure rules, so only a successful capture is opened.
  if (r.status != 0) return;
  ASSERT_FALSE(r.out.empty());
  // Output is either a JSON object with "path" (under --json) or the vault-relative path plus one
  // trailing newline, which `substr` drops. For example, "Raw/big.md\n" becomes "Raw/big.md".
  const std::string rel = r.out.starts_with("{") ? nlohmann::json::parse(r.out)["path"].get<std::string>()
                                                 : r.out.substr(0, r.out.size() - 1);
  const std::string text = slurp(w.vault / rel);
  // The tail appears only at the very end of the input, so finding it at the end of the file shows
  // nothing was cut off.
  EXPECT_TRUE(text.ends_with(tail)) << "note is " << text.size() << " bytes";
}

// Used for clips from misbehaving servers: a failed download must leave no note at all.
void expect_no_notes(const World& w, const ProgramResult&) { EXPECT_TRUE(notes_in(w.vault).empty()); }

// A full index of the small vault, to be damaged by the case.
void built_index(const World& w) {
  small_vault(w);
  // Builds the index with a plain reindex and ignores the result. The damage setups that follow
  // assume it produced a database file.
  run_program({.args = {"reindex"},
               .env = {{"VORNA_VAULT", w.vault.string()}, {"VORNA_VAULT_INDEX", w.index.string()}}});
}

// Runs SQL statements on a database file (created when missing).
void run_sql(const fs::path& db_path, const std::string& sql) {
  // SQLite creates a missing database file but not its directories, so the cache directory is made
  // first.
  fs::create_directories(db_path.parent_path());
  sqlite3* db = nullptr;
  // An ASSERT here returns only from this helper, not from the whole test.
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // The error text is shown only on failure. `sqlite3_free` accepts the null pointer left when
  // there is no error.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Checks look for this exact text at the end of a note as the sign that the body arrived whole.
const std::string kValidNote = "body of a capture that must arrive whole";

// Called once, when the suite is instantiated. Names must stay unique, because they become the
// test names.
std::vector<Case> cases() {
  std::vector<Case> c;
  // The page file is the one each setup writes into {dir}. The URL only gives the extraction a
  // source address.
  const std::vector<std::string> extract = {"extract", "--html-file", "{dir}/page.html", "--url",
                                            "https://example.com/deep"};
  // Extraction of hostile markup must succeed; failing cleanly with a message is not enough.
  auto extract_ok = std::set<int>{0};

  // Markup nested 100,000 deep.
  c.push_back({.name = "NestedDivsClosed",
               .args = extract,
               .setup = nested_page("<div>", "</div>"),
               .statuses = extract_ok});
  // The parser must cope with 100,000 elements that are still open at the end of the input.
  c.push_back({.name = "NestedDivsNeverClosed",
               .args = extract,
               .setup = nested_page("<div>", ""),
               .statuses = extract_ok});
  c.push_back({.name = "NestedBlockquotes",
               .args = extract,
               .setup = nested_page("<blockquote>", "</blockquote>"),
               .statuses = extract_ok});
  c.push_back({.name = "NestedLists",
               .args = extract,
               .setup = nested_page("<ul><li>", "</li></ul>"),
               .statuses = extract_ok});
  c.push_back({.name = "NestedInlineElements",
               .args = extract,
               .setup = nested_page("<span><em>", "</em></span>"),
               .statuses = extract_ok});
  c.push_back({.name = "NestedFormattingNeverClosed",
               .args = extract,
               .setup = nested_page("<b><i>", ""),
               .statuses = extract_ok});
  // Never closed: each level opens a table, a row and a cell.
  c.push_back({.name = "NestedTables",
               .args = extract,
               .setup = nested_page("<table><tr><td>", ""),
               .statuses = extract_ok});
  // Runs as clip with --markdown, so `EndsCleanly` does not expect JSON output.
  c.push_back({.name = "NestedMarkdownOnClip",
               .args = {"clip", "--html-file", "{dir}/page.html", "--markdown"},
               .setup = nested_page("<div><p>", "</p></div>"),
               .statuses = extract_ok});
  // Deeply nested JSON-LD.
  c.push_back({.name = "JsonLdNestedArrays",
               .args = extract,
               .setup = nested_page("<p>", "", json_ld(repeat("[", 100000) + repeat("]", 100000))),
               .statuses = extract_ok});
  // An Article wrapped in 100,000 "@graph" objects, so the only useful value sits 100,001 levels
  // deep.
  c.push_back(
      {.name = "JsonLdNestedObjects",
       .args = extract,
       .setup = nested_page("<p>", "",
                            json_ld(repeat("{\"@graph\":", 100000) +
                                    "{\"@type\":\"Article\",\"headline\":\"H\"}" + repeat("}", 100000))),
       .statuses = extract_ok});
  // 50,000 levels, each an Article whose author array holds the next level. Each "]}" closes one
  // array and its object.
  c.push_back({.name = "JsonLdNestedAuthors",
               .args = extract,
               .setup = nested_page("<p>", "",
                                    json_ld(repeat("{\"@type\":\"Article\",\"author\":[", 50000) + "\"A\"" +
                                            repeat("]}", 50000))),
               .statuses = extract_ok});
  // Opens 100,000 object-and-array pairs and closes none, so the JSON-LD is invalid as well as
  // deep.
  c.push_back({.name = "JsonLdNestedUnterminated",
               .args = extract,
               .setup = nested_page("<p>", "", json_ld(repeat("{\"a\":[", 100000))),
               .statuses = extract_ok});

  // Huge bodies and lines.
  static const std::string big_tail = "\nthe last line of fifty megabytes";
  // Just over 50 MiB: one more repeat than fits exactly, then the tail. That stays under the 64
  // MiB note cap. Status 1 is allowed, and `expect_note_ends_with` skips failed runs.
  c.push_back({.name = "FiftyMegabyteNoteOnStdin",
               .args = {"note", "Big"},
               .input =
                   [] {
                     const std::string line = "a line of an enormous capture, words words words\n";
                     return repeat(line, (50u << 20) / line.size() + 1) + big_tail;
                   },
               .statuses = {0, 1},
               .check = [](const World& w, const ProgramResult& r) { expect_note_ends_with(w, r, big_tail); },
               .timeout_seconds = 240});
  // 2<<20 = 2,097,152 repeats of "word " gives 10,485,760 bytes on a single line, then "last". The
  // check also expects the note to come back from search under Raw/line.md.
  c.push_back({.name = "TenMegabyteSingleLine",
               .args = {"note", "Line"},
               .input = [] { return repeat("word ", 2u << 20) + "last"; },
               .statuses = {0},
               .check =
                   [](const World& w, const ProgramResult& r) {
                     expect_note_ends_with(w, r, " word last");
                     // Searches the same vault and index right after the capture, so the huge line
                     // must also have been indexed.
                     auto found = run_program({.args = {"search", "last"},
                                               .env = {{"VORNA_VAULT", w.vault.string()},
                                                       {"VORNA_VAULT_INDEX", w.index.string()}}});
                     EXPECT_EQ(found.status, 0);
                     EXPECT_TRUE(found.out.starts_with("Raw/line.md\t")) << found.out.substr(0, 200);
                   },
               .timeout_seconds = 120});
  // "a1" repeated 5<<20 times makes a 10 MiB value after "API_TOKEN=". The check expects the
  // stored note to hold a redacted placeholder and no twelve-character run of the raw value.
  c.push_back({.name = "TenMegabyteSecretValue",
               .args = {"note", "Secret line"},
               .input = [] { return "API_TOKEN=" + repeat("a1", 5u << 20); },
               .statuses = {0},
               .check =
                   [](const World& w, const ProgramResult& r) {
                     ASSERT_EQ(r.status, 0);
                     const std::string text = slurp(w.vault / "Raw/secret-line.md");
                     EXPECT_NE(text.find("API_TOKEN=<<SECRET:API_TOKEN#"), std::string::npos);
                     EXPECT_EQ(text.find("a1a1a1a1a1a1"), std::string::npos);
                   },
               .timeout_seconds = 120});
  // A 10 MiB paragraph on one line of page markup: 2<<20 repeats of "long ".
  c.push_back({.name = "TenMegabyteLineOfCapturedHtml",
               .args = extract,
               .setup =
                   [](const World& w) {
                     spit(w.dir / "page.html", "<article><p>" + repeat("long ", 2u << 20) + "</p></article>");
                   },
               .statuses = extract_ok,
               .timeout_seconds = 120});
  // 400 repeats of the 12-byte phrase make a title of 4,800 bytes. Any default status is accepted,
  // but a success must still hold the whole body.
  c.push_back(
      {.name = "VeryLongTitle",
       .args = {"note", repeat("Title words ", 400)},
       .input = [] { return kValidNote; },
       .check = [](const World& w, const ProgramResult& r) { expect_note_ends_with(w, r, kValidNote); }});
  // One argument of 100,000 bytes that is the same word again and again. It must succeed.
  c.push_back({.name = "HundredKilobyteQuery",
               .args = {"search", repeat("term ", 20000)},
               .setup = small_vault,
               .statuses = {0}});

  // NUL bytes and invalid UTF-8.
  c.push_back({.name = "NulInBody",
               .args = {"note", "Nul"},
               .input = [] { return std::string("before\0after the nul", 20); },
               .check = [](const World& w,
                           const ProgramResult& r) { expect_note_ends_with(w, r, "after the nul"); }});
  // No check of its own; only the shared rules apply.
  c.push_back({.name = "InvalidUtf8Body", .args = {"note", "Bad body"}, .input = [] {
                 return std::string("bad \xff\xfe bytes");
               }});
  c.push_back({.name = "InvalidUtf8BodyFile",
               .args = {"note", "Bad file", "--file", "{dir}/body.md"},
               .setup = [](const World& w) { spit(w.dir / "body.md", "\xc3\x28 broken \x80"); }});
  c.push_back(
      {.name = "InvalidUtf8Title",
       .args = {"note", "bad \xff\xfe title \xc0"},
       .input = [] { return kValidNote; },
       .check = [](const World& w, const ProgramResult& r) { expect_note_ends_with(w, r, kValidNote); }});
  // The title bytes are paired with --json, so `EndsCleanly` also requires the output to parse as
  // JSON.
  c.push_back({.name = "InvalidUtf8TitleAsJson",
               .args = {"note", "\xed\xa0\x80 surrogate", "--json"},
               .input = [] { return kValidNote; }});
  c.push_back({.name = "InvalidUtf8Tags",
               .args = {"note", "Tags", "--tags", "a,\xff,b", "--url", "https://x/\xfe"},
               .input = [] { return kValidNote; }});
  c.push_back({.name = "InvalidUtf8OverwritePath",
               .args = {"note", "Ow", "--overwrite", "Raw/\xff.md", "--json"},
               .input = [] { return kValidNote; }});
  // Reading a path with an invalid byte must fail with exactly one clear line.
  c.push_back({.name = "InvalidUtf8ReadPath",
               .args = {"read", "Raw/\xff.md", "--json"},
               .setup = small_vault,
               .statuses = {1}});
  // Must succeed. A "no hits for " line is the only non-warning text allowed on stderr.
  c.push_back({.name = "InvalidUtf8Query",
               .args = {"search", "\xff\xfe", "--json"},
               .setup = small_vault,
               .statuses = {0}});
  // Status 2 is the usage failure the shared rules expect for bad arguments.
  c.push_back({.name = "InvalidUtf8Folder", .args = {"list", "--folder", "\xff"}, .statuses = {2}});
  c.push_back({.name = "InvalidUtf8Verb", .args = {"\xff\xfe"}, .statuses = {2}});
  // The scan root lies under {dir} but is never created.
  c.push_back({.name = "InvalidUtf8ScanRoot",
               .args = {"graph", "--scan", "--root", "{dir}/\xff", "--json"},
               .statuses = {0, 1}});
  // Must fail with status 1 and one line, whatever the fetch does with the bad byte.
  c.push_back({.name = "InvalidUtf8ClipUrl", .args = {"clip", "http://127.0.0.1:1/\xff"}, .statuses = {1}});
  c.push_back({.name = "InvalidUtf8ExtractUrl",
               .args = {"extract", "--html-file", "{dir}/page.html", "--url", "\xff\xfe"},
               .setup = [](const World& w) { spit(w.dir / "page.html", "<article><p>x</p></article>"); },
               .statuses = {0}});
  c.push_back({.name = "NulAndInvalidUtf8InCapturedHtml", .args = extract, .setup = [](const World& w) {
                 spit(w.dir / "page.html", [] {
                   // Built from the array size minus its terminator, so the embedded NULs survive;
                   // a constructor that takes only a pointer would stop at the first NUL.
                   static const char page[] = "<title>T\0itle</title><article><p>a\0b \xff c</p></article>";
                   return std::string(page, sizeof page - 1);
                 }());
               }});
  // The override is filled, so the root becomes a not-yet-existing directory under {dir}. Capture
  // there must succeed.
  c.push_back({.name = "InvalidUtf8VaultRoot",
               .args = {"note", "In odd root", "--json"},
               .input = [] { return kValidNote; },
               .statuses = {0},
               .env = {{"VORNA_VAULT", "{dir}/vault-\xff"}}});
  const auto odd_vault = [](const World& w) {
    small_vault(w);
    spit(w.vault / "Raw/name-\xff\xfe.md", "# Odd name\nfindme\n");
    spit(w.vault / "Raw/bad-bytes.md", "# Bad \xff\nfindme \xc0\xaf\n");
    // The length of 32 covers the whole literal, both NUL bytes included: 4 + 9 + 3 + 4 + 7 + 5
    // bytes.
    spit(w.vault / "Raw/nul.md", std::string("---\ntitle: N\0ul\n---\nfindme\0 nul\n", 32));
  };
  // Five verbs share one setup: the odd files plus a reindex done beforehand, so each verb also
  // meets an index built from them.
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"OddFilesReindex", {"reindex", "--json"}},
           {"OddFilesDoctor", {"doctor", "--json"}},
           {"OddFilesList", {"list", "--json"}},
           {"OddFilesSearch", {"search", "findme", "--json"}},
           {"OddFilesReadNul", {"read", "Raw/nul.md", "--json"}},
       }) {
    c.push_back({.name = name,
                 .args = args,
                 .setup =
                     [odd_vault](const World& w) {
                       odd_vault(w);
                       // The result of this first reindex is ignored; only the verb under test is
                       // judged.
                       run_program({.args = {"reindex"},
                                    .env = {{"VORNA_VAULT", w.vault.string()},
                                            {"VORNA_VAULT_INDEX", w.index.string()}}});
                     },
                 .statuses = {0, 1}});
  }

  // Link loops.
  const auto loopy_vault = [](const World& w) {
    // Links: "up" leads to the vault root, "self" to itself, "a" and "b" to each other,
    // "Doctrine/root" to the vault by absolute path, "+Inbox/raw" to Raw, and "Raw/loop.md"
    // resolves to itself.
    small_vault(w);
    link("..", w.vault / "Raw/up");
    link("self", w.vault / "Raw/self");
    link("b", w.vault / "Raw/a");
    link("a", w.vault / "Raw/b");
    link(w.vault, w.vault / "Doctrine/root");
    link("../Raw", w.vault / "+Inbox/raw");
    link("../Raw/loop.md", w.vault / "Raw/loop.md");
  };
  // The looping link is named like a note, so it is counted, but it
  // cannot be read.
  const auto three_notes = [](const World&, const ProgramResult& r) {
    // The exact counts show that no directory link was followed: with "up", "root" or "raw"
    // walked, the three notes would be scanned more than once. Unchanged and pruned are 0 because
    // the index starts empty.
    EXPECT_EQ(r.out, "{\"scanned\":4,\"indexed\":3,\"unchanged\":0,\"pruned\":0}\n");
  };
  // A timeout of 30 s, tighter than the default, so a walk caught in a loop fails quickly.
  c.push_back({.name = "LinkLoopsInVaultReindex",
               .args = {"reindex", "--all", "--json"},
               .setup = loopy_vault,
               .statuses = {0},
               .check = three_notes,
               .timeout_seconds = 30});
  c.push_back({.name = "LinkLoopsInVaultDoctor",
               .args = {"doctor", "--json"},
               .setup = loopy_vault,
               .statuses = {0},
               .timeout_seconds = 30});
  // Reading the self-referring link must fail cleanly with status 1.
  c.push_back({.name = "LinkLoopsInVaultRead",
               .args = {"read", "Raw/loop.md"},
               .setup = loopy_vault,
               .statuses = {1},
               .timeout_seconds = 30});
  // Two manifests, where app names ../lib as a path dependency, beside many links back up the tree
  // and two loops.
  c.push_back({.name = "LinkLoopsInScannedTree",
               .args = {"graph", "--scan", "--root", "{dir}/tree", "--json"},
               .setup =
                   [](const World& w) {
                     spit(w.dir / "tree/app/Cargo.toml",
                          "[package]\nname = \"app\"\n[dependencies]\nlib = { path = \"../lib\" }\n");
                     spit(w.dir / "tree/lib/Cargo.toml", "[package]\nname = \"lib\"\n");
                     // Links "tree/app/up0" to "up7" point at tree. The "tree/lib/upup" links go
                     // two levels up, to the case's own directory.
                     for (int i = 0; i < 8; ++i) link("..", w.dir / ("tree/app/up" + std::to_string(i)));
                     for (int i = 0; i < 8; ++i) link("../..", w.dir / ("tree/lib/upup" + std::to_string(i)));
                     link("self", w.dir / "tree/self");
                     link("y", w.dir / "tree/x");
                     link("x", w.dir / "tree/y");
                   },
               .statuses = {0},
               .timeout_seconds = 30});

  // Files that never end or never answer, named like notes or manifests: a
  // named pipe nobody writes to, and a link to /dev/zero.
  // Walks read only regular files, without blocking on the open.
  const auto fifo_note = [](const World& w) {
    // A named pipe with no writer; opening it for reading would block.
    small_vault(w);
    ::mkfifo((w.vault / "Raw/fifo.md").c_str(), 0644);
  };
  const auto zero_note = [](const World& w) {
    small_vault(w);
    // Reading through this link never reaches an end.
    link("/dev/zero", w.vault / "Raw/zero.md");
  };
  // Either status is allowed, but 15 s is far less than any read of the pipe or of /dev/zero would
  // need.
  c.push_back({.name = "FifoNoteInVaultReindex",
               .args = {"reindex", "--json"},
               .setup = fifo_note,
               .statuses = {0, 1},
               .timeout_seconds = 15});
  c.push_back({.name = "DevZeroNoteInVaultReindex",
               .args = {"reindex", "--json"},
               .setup = zero_note,
               .statuses = {0, 1},
               .timeout_seconds = 15});
  // Doctor must still succeed with the pipe present.
  c.push_back({.name = "FifoNoteInVaultDoctor",
               .args = {"doctor", "--json"},
               .setup = fifo_note,
               .statuses = {0},
               .timeout_seconds = 15});
  c.push_back({.name = "FifoNoteInVaultRead",
               .args = {"read", "Raw/fifo.md"},
               .setup = fifo_note,
               .statuses = {1},
               .timeout_seconds = 15});
  // The read must give up with status 1 instead of reading forever.
  c.push_back({.name = "DevZeroNoteInVaultRead",
               .args = {"read", "Raw/zero.md"},
               .setup = zero_note,
               .statuses = {1},
               .timeout_seconds = 15});
  // The pipe takes the place of the manifest that the app directory holds in the loop case.
  c.push_back({.name = "FifoManifestInScannedTree",
               .args = {"graph", "--scan", "--root", "{dir}/tree", "--json"},
               .setup =
                   [](const World& w) {
                     fs::create_directories(w.dir / "tree/a");
                     ::mkfifo((w.dir / "tree/a/Cargo.toml").c_str(), 0644);
                   },
               .statuses = {0},
               .timeout_seconds = 15});
  // `link` creates tree/b first; the manifest name points at an endless device.
  c.push_back({.name = "DevZeroManifestInScannedTree",
               .args = {"graph", "--scan", "--root", "{dir}/tree", "--json"},
               .setup = [](const World& w) { link("/dev/zero", w.dir / "tree/b/package.json"); },
               .statuses = {0},
               .timeout_seconds = 15});
  // The index path is the case's directory itself, so no database file can be opened there. The
  // capture must still succeed with its whole body and say "not indexed" on stderr.
  c.push_back({.name = "IndexPathIsADirectoryNote",
               .args = {"note", "T"},
               .input = [] { return kValidNote; },
               .statuses = {0},
               .check =
                   [](const World& w, const ProgramResult& r) {
                     expect_note_ends_with(w, r, kValidNote);
                     EXPECT_NE(r.err.find("not indexed"), std::string::npos) << r.err;
                   },
               .env = {{"VORNA_VAULT_INDEX", "{dir}"}}});
  // Without a usable index path a rebuild has nothing to write to and must fail with status 1.
  c.push_back({.name = "IndexPathIsADirectoryReindex",
               .args = {"reindex"},
               .setup = small_vault,
               .statuses = {1},
               .env = {{"VORNA_VAULT_INDEX", "{dir}"}}});

  // A vault root that is a file, or lies below one; an unwritable vault.
  const auto root_file = [](const World& w) { spit(w.dir / "vault-file", "not a directory"); };
  // The first override uses the plain file as the root. The second puts the root below that file,
  // so no directory can be created on the way to it.
  const std::map<std::string, std::string> file_root = {{"VORNA_VAULT", "{dir}/vault-file"}};
  const std::map<std::string, std::string> under_file = {{"VORNA_VAULT", "{dir}/vault-file/vault"}};
  // The file must end with exactly its first content, so no run wrote into it or replaced it.
  const auto file_untouched = [](const World& w, const ProgramResult&) {
    EXPECT_EQ(slurp(w.dir / "vault-file"), "not a directory");
  };
  // Each entry gives a verb and its allowed statuses. Every entry produces one case for each of
  // the two roots, twelve in all.
  for (const auto& [name, args, statuses] :
       std::vector<std::tuple<std::string, std::vector<std::string>, std::set<int>>>{
           {"Note", {"note", "T"}, {1}},
           {"Read", {"read", "Raw/x.md"}, {1}},
           {"Reindex", {"reindex"}, {1}},
           {"Doctor", {"doctor", "--json"}, {0}},
           {"List", {"list"}, {0}},
           {"Graph", {"graph", "--json"}, {0, 1}},
       }) {
    c.push_back({.name = "VaultRootIsAFile" + name,
                 .args = args,
                 .setup = root_file,
                 .input = [] { return kValidNote; },
                 .statuses = statuses,
                 .check = file_untouched,
                 .env = file_root});
    c.push_back({.name = "VaultRootBelowAFile" + name,
                 .args = args,
                 .setup = root_file,
                 .input = [] { return kValidNote; },
                 .statuses = statuses,
                 .check = file_untouched,
                 .env = under_file});
  }
  // Only where /proc exists, because the case depends on it.
  if (fs::is_directory("/proc/self")) {
    // A directory in which nobody, not even root, can create anything.
    c.push_back({.name = "VaultOnReadOnlyFileSystem",
                 .args = {"note", "T"},
                 .input = [] { return kValidNote; },
                 .statuses = {1},
                 .env = {{"VORNA_VAULT", "/proc"}}});
  }

  // A damaged index.
  const auto garbage = [](const World& w) {
    small_vault(w);
    // A fixed seed of 7 makes the same 64 KiB of random bytes every run, and they take the place
    // of the index file.
    std::mt19937 rng(7);
    std::string junk(65536, '\0');
    for (char& ch : junk) ch = static_cast<char>(rng());
    spit(w.index, junk);
  };
  const auto header_then_garbage = [](const World& w) {
    built_index(w);
    std::string bytes = slurp(w.index);
    // Flips bytes every 7 positions starting at offset 100. The first 100 bytes, the size of an
    // SQLite file header, stay intact, so the file still opens as a database.
    for (std::size_t i = 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    spit(w.index, bytes);
  };
  const auto truncated = [](const World& w) {
    built_index(w);
    // Cuts the file to half its size plus 13 bytes. For a 40,960-byte index that is 20,493, which
    // falls in the middle of a page.
    fs::resize_file(w.index, fs::file_size(w.index) / 2 + 13);
  };
  const auto fts_shadow_corrupt = [](const World& w) {
    built_index(w);
    // Rows of the full-text table's data store with an id above 1 get six 0xFF bytes as their
    // block. The schema stays in place while the stored data is broken.
    run_sql(w.index, "UPDATE vault_fts_data SET block = X'FFFFFFFFFFFF' WHERE id > 1");
  };
  const auto other_columns = [](const World& w) {
    small_vault(w);
    // A fresh file with the expected table names but other columns and no full-text table, since
    // `small_vault` builds no index.
    run_sql(w.index,
            "CREATE TABLE vault_notes(path TEXT PRIMARY KEY, name TEXT); CREATE TABLE vault_links(a, b);");
  };
  const auto plain_fts_table = [](const World& w) {
    built_index(w);
    // Replaces the full-text table with an ordinary table of the same name and columns.
    run_sql(w.index, "DROP TABLE vault_fts; CREATE TABLE vault_fts(path, title, body)");
  };
  // A full rebuild sets the damaged file aside, says so in one line and
  // leaves a sound index that full-text search uses again.
  const auto rebuilt = [](const World& w, const ProgramResult& r) {
    // Stderr must hold "was damaged" and exactly one newline. The old file must sit beside the
    // index with a ".damaged" suffix, and the new index must pass the integrity check.
    EXPECT_NE(r.err.find("was damaged"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(fs::exists(w.index.string() + ".damaged"));
    EXPECT_EQ(testing_support::index_integrity(w.index), "ok");
    const std::map<std::string, std::optional<std::string>> env = {{"VORNA_VAULT", w.vault.string()},
                                                                   {"VORNA_VAULT_INDEX", w.index.string()}};
    const auto hits = run_program({.args = {"search", "plain", "--json"}, .env = env});
    ASSERT_EQ(hits.status, 0) << hits.err;
    const auto found = nlohmann::json::parse(hits.out);
    // Exactly the three ok notes match "plain".
    ASSERT_EQ(found.size(), 3u) << hits.out;
    EXPECT_NE(found[0]["snippet"], "") << "search fell back from the full-text table";
    // A second full rebuild of the repaired index must print nothing on stderr.
    const auto again = run_program({.args = {"reindex", "--all"}, .env = env});
    EXPECT_EQ(again.err, "");
  };
  // Doctor must succeed while reporting both an index error and nonzero drift.
  const auto doctor_disagrees = [](const World&, const ProgramResult& r) {
    const auto report = nlohmann::json::parse(r.out);
    EXPECT_FALSE(report["index_error"].is_null()) << r.out;
    EXPECT_NE(report["drift"], 0) << r.out;
  };
  // Six kinds of damage, five verbs each: thirty cases.
  for (const auto& [kind, setup] : std::vector<std::pair<std::string, std::function<void(const World&)>>>{
           {"Garbage", garbage},
           {"CorruptPages", header_then_garbage},
           {"Truncated", truncated},
           {"FtsShadowCorrupt", fts_shadow_corrupt},
           {"OtherColumns", other_columns},
           {"PlainFtsTable", plain_fts_table}}) {
    // Damage must never stop a capture; the whole note must arrive.
    c.push_back(
        {.name = kind + "IndexNote",
         .args = {"note", "Still written", "--json"},
         .setup = setup,
         .input = [] { return kValidNote; },
         .statuses = {0},
         .check = [](const World& w, const ProgramResult& r) { expect_note_ends_with(w, r, kValidNote); }});
    c.push_back({.name = kind + "IndexReindex",
                 .args = {"reindex", "--all"},
                 .setup = setup,
                 .statuses = {0},
                 .check = rebuilt});
    // Search and list may fail, but only with one clear line.
    c.push_back(
        {.name = kind + "IndexSearch", .args = {"search", "plain"}, .setup = setup, .statuses = {0, 1}});
    c.push_back({.name = kind + "IndexList", .args = {"list", "--json"}, .setup = setup, .statuses = {0, 1}});
    c.push_back({.name = kind + "IndexDoctor",
                 .args = {"doctor", "--json"},
                 .setup = setup,
                 .statuses = {0},
                 .check = doctor_disagrees});
  }

  // Bodies and page files past their caps, endless ones among them: one
  // line naming the cap, nothing written.
  const auto names_cap = [](const std::string& cap) {
    // The message must name the cap in the quoted wording, and the vault must hold no note
    // afterwards.
    return [cap](const World& w, const ProgramResult& r) {
      EXPECT_NE(r.err.find("larger than the " + cap), std::string::npos) << r.err;
      EXPECT_TRUE(notes_in(w.vault).empty());
    };
  };
  // An endless body file: the read must stop at the cap.
  c.push_back({.name = "NoteBodyFromDevZero",
               .args = {"note", "T", "--file", "/dev/zero"},
               .statuses = {1},
               .check = names_cap("64 MiB a note may hold")});
  // One byte over the cap: 64 MiB + 1 = 67,108,865 bytes.
  c.push_back({.name = "NoteBodyOnStdinPastTheCap",
               .args = {"note", "T"},
               .input = [] { return std::string((std::size_t{64} << 20) + 1, 'a'); },
               .statuses = {1},
               .check = names_cap("64 MiB a note may hold")});
  c.push_back({.name = "PageFileFromDevZero",
               .args = {"extract", "--html-file", "/dev/zero"},
               .statuses = {1},
               .check = names_cap("16 MiB a page file may hold")});
  // "<p>" plus exactly 16 MiB of 'x' is three bytes past the page-file cap.
  c.push_back({.name = "PageFilePastTheCapOnClip",
               .args = {"clip", "--html-file", "{dir}/big.html", "--write"},
               .setup =
                   [](const World& w) {
                     spit(w.dir / "big.html", "<p>" + std::string((std::size_t{16} << 20), 'x'));
                   },
               .statuses = {1},
               .check = names_cap("16 MiB a page file may hold")});

  // Pseudo file systems hold no work trees: a scan of them ends at once.
  for (const std::string pseudo : {"/proc", "/sys"}) {
    if (!fs::is_directory(pseudo)) continue;
    c.push_back({.name = "GraphScanOf" + pseudo.substr(1),
                 .args = {"graph", "--scan", "--root", pseudo, "--json"},
                 .statuses = {0},
                 .check =
                     [](const World&, const ProgramResult& r) {
                       // The scan must come back with an empty node list.
                       EXPECT_EQ(nlohmann::json::parse(r.out)["nodes"].size(), 0u) << r.out.substr(0, 500);
                     },
                 .timeout_seconds = 20});
  }

  // A note written where the index cannot see it is reported as such.
  c.push_back(
      {.name = "OverwriteWithTheFolderInTheWrongCase",
       .args = {"note", "Lower", "--overwrite", "raw/lower.md", "--json"},
       .input = [] { return kValidNote; },
       .statuses = {0},
       .check =
           [](const World& w, const ProgramResult& r) {
             // "raw" differs from "Raw" only in letter case. The note is still written whole, and
             // both the JSON warning and the stderr line must give the exact reason.
             expect_note_ends_with(w, r, kValidNote);
             const auto report = nlohmann::json::parse(r.out);
             EXPECT_EQ(report["index_warning"],
                       "raw/lower.md is outside the folders the index reads: +Inbox, Raw, "
                       "Wiki/Summaries, Wiki/Concepts, Wiki/Entities, Doctrine, spelt with this "
                       "letter case");
             EXPECT_NE(r.err.find("note written but not indexed (raw/lower.md is outside"), std::string::npos)
                 << r.err;
           }});

  // Long queries: a repeated word costs no more than the word once; more
  // different words than a search takes is a usage failure.
  std::vector<std::string> repeated = {"search"};
  // 1,000 arguments alternating "PLAIN" (even i) and "plain". The output must equal that of a
  // single "plain" search: three lines, one per ok note.
  for (int i = 0; i < 1000; ++i) repeated.push_back(i % 2 ? "plain" : "PLAIN");
  c.push_back({.name = "SearchWithOneWordRepeated",
               .args = repeated,
               .setup = built_index,
               .statuses = {0},
               .check =
                   [](const World& w, const ProgramResult& r) {
                     const auto once = run_program({.args = {"search", "plain"},
                                                    .env = {{"VORNA_VAULT", w.vault.string()},
                                                            {"VORNA_VAULT_INDEX", w.index.string()}}});
                     EXPECT_EQ(r.out, once.out);
                     EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
                   },
               .timeout_seconds = 20});
  std::vector<std::string> many = {"search"};
  // word0 through word64: 65 distinct words, one more than allowed, which must be a usage failure
  // with status 2.
  for (int i = 0; i < 65; ++i) many.push_back("word" + std::to_string(i));
  c.push_back(
      {.name = "SearchWithTooManyWords",
       .args = many,
       .setup = built_index,
       .statuses = {2},
       .check = [](const World&, const ProgramResult& r) {
         EXPECT_NE(r.err.find("too many search terms (65 different words; at most 64)"), std::string::npos)
             << r.err;
       }});
  // Dropping "word64" leaves exactly 64 distinct words, the most allowed, and the search must
  // succeed.
  many.pop_back();
  c.push_back(
      {.name = "SearchWithAsManyWordsAsAllowed", .args = many, .setup = built_index, .statuses = {0}});

  // A full disk, simulated with a limit on file size.
  const auto no_torn_note = [](const World& w, const ProgramResult& r) {
    // A failed write must leave no note behind; a success is not checked further.
    if (r.status != 0) {
      EXPECT_TRUE(notes_in(w.vault).empty());
    }
  };
  // 12 bytes times 90,000 is 1,080,000 bytes, far past the 262,144-byte limit, so the capture must
  // fail.
  c.push_back({.name = "FullDiskLargeNote",
               .args = {"note", "Too big"},
               .input = [] { return repeat("filler text ", 90000); },
               .statuses = {1},
               .check = no_torn_note,
               .file_size_limit = 256 * 1024});
  // With only 100 bytes allowed per file, even this short capture must fail with status 1 and
  // leave no note.
  c.push_back({.name = "FullDiskBeforeTheRulebook",
               .args = {"note", "Tiny"},
               .input = [] { return kValidNote; },
               .statuses = {1},
               .check = no_torn_note,
               .file_size_limit = 100});
  // The index file is created empty beforehand. 14 bytes times 3,000 is 42,000 bytes, under the
  // 49,152-byte limit, so the note fits while its indexing is expected to fail with "not indexed".
  c.push_back({.name = "FullDiskOnlyForTheIndex",
               .args = {"note", "Fits", "--json"},
               .setup = [](const World& w) { spit(w.index, ""); },
               .input = [] { return repeat("indexed words ", 3000); },
               .statuses = {0},
               .check =
                   [](const World& w, const ProgramResult& r) {
                     expect_note_ends_with(w, r, "indexed words ");
                     EXPECT_NE(r.err.find("not indexed"), std::string::npos) << r.err;
                   },
               .file_size_limit = 48 * 1024});
  c.push_back({.name = "FullDiskDuringReindex",
               .args = {"reindex", "--all"},
               .setup =
                   [](const World& w) {
                     // 300 notes of roughly 1.4 to 1.8 KB each. Indexing them all must go past the
                     // 96 KiB limit, so the rebuild fails with status 1.
                     for (int i = 0; i < 300; ++i)
                       spit(w.vault / ("Raw/n" + std::to_string(i) + ".md"),
                            "# N\n" + repeat("words " + std::to_string(i) + " ", 200));
                   },
               .statuses = {1},
               .check =
                   [](const World& w, const ProgramResult&) {
                     // Without the limit the next run repairs everything.
                     auto again = run_program({.args = {"reindex", "--json"},
                                               .env = {{"VORNA_VAULT", w.vault.string()},
                                                       {"VORNA_VAULT_INDEX", w.index.string()}}});
                     // The rerun in the check has no file size limit.
                     EXPECT_EQ(again.status, 0) << again.err;
                     EXPECT_EQ(testing_support::index_integrity(w.index), "ok");
                     auto doctor = run_program({.args = {"doctor", "--json"},
                                                .env = {{"VORNA_VAULT", w.vault.string()},
                                                        {"VORNA_VAULT_INDEX", w.index.string()}}});
                     // Matches the compact JSON text directly, so it relies on "drift" being
                     // followed by another key.
                     EXPECT_NE(doctor.out.find("\"drift\":0,"), std::string::npos) << doctor.out;
                   },
               .file_size_limit = 96 * 1024});

  // Control characters in user text and in stored fields: every failure
  // stays one line, and list and search print one line per note, with no
  // control byte reaching the terminal.
  const auto escaped_in_message = [](const World&, const ProgramResult& r) {
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\\u{1b}"), std::string::npos) << r.err;
  };
  // The file name holds a newline and an escape sequence. No such file exists, so the run fails
  // and must quote the name.
  c.push_back({.name = "ControlsInABodyFileName",
               .args = {"note", "T", "--file", "{dir}/no\nsuch\x1b[2J.md"},
               .statuses = {1},
               .check = escaped_in_message});
  // A vault root that does not exist, with a newline and an escape sequence in its path.
  c.push_back({.name = "ControlsInTheVaultRoot",
               .args = {"reindex"},
               .statuses = {1},
               .check = escaped_in_message,
               .env = {{"VORNA_VAULT", "{dir}/gone\n\x1b[31m"}}});
  // An unknown option given to the older clip binary must be a usage failure with status 2.
  c.push_back({.name = "ControlsInAnOlderClipArgument",
               .args = {"--bogus\n\x1b[31m"},
               .statuses = {2},
               .check = escaped_in_message,
               .older_clip_mode = true});
  // The environment used for the follow-up list and search runs in these checks.
  const auto env_of = [](const World& w) -> std::map<std::string, std::optional<std::string>> {
    return {{"VORNA_VAULT", w.vault.string()}, {"VORNA_VAULT_INDEX", w.index.string()}};
  };
  // Counts bytes 0x01 to 0x1f other than newline and tab, plus 0x7f. Where char is signed, bytes
  // from 0x80 up are negative and are not counted.
  const auto clean_lines = [](const ProgramResult& r, long lines) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), lines) << r.out;
    EXPECT_EQ(std::count_if(
                  r.out.begin(), r.out.end(),
                  [](char ch) { return (ch > 0 && ch < 0x20 && ch != '\n' && ch != '\t') || ch == 0x7f; }),
              0)
        << r.out;
    // Exactly two tabs per line, so each line keeps three tab-separated fields and no tab stored
    // in a name or body slips through.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\t'), 2 * lines) << r.out;
  };
  c.push_back({.name = "FileNamesForgingListAndSearchLines",
               .args = {"reindex"},
               .setup =
                   [](const World& w) {
                     spit(w.vault / "Raw/plain.md", "plain words\n");
                     // The '/' after the embedded newline makes "forged\nRaw" a directory inside
                     // Raw. One note thus sits under a name holding a newline, tabs and an escape
                     // sequence, yet list must print exactly two lines.
                     spit(w.vault / "Raw/forged\nRaw/evil.md\tRaw\tForged \x1b[2J.md",
                          "forged words\twith a tab\n");
                   },
               .statuses = {0},
               .check =
                   [=](const World& w, const ProgramResult&) {
                     clean_lines(run_program({.args = {"list"}, .env = env_of(w)}), 2);
                     clean_lines(run_program({.args = {"search", "forged"}, .env = env_of(w)}), 1);
                   }});
  c.push_back(
      {.name = "ClippedHeaderValuesWithEscapes",
       .args = {"clip", "--html-file", "{dir}/page.html", "--url", "https://example.com/x", "--write"},
       .setup =
           [](const World& w) {
             // The title and author carry escape sequences ended by BEL bytes, and the description
             // carries a newline and a clearing sequence. None of those bytes may reach the stored
             // note.
             spit(w.dir / "page.html",
                  "<html><head><title>Evil \x1b]52;c;aGk=\x07 page</title>"
                  "<meta name=\"author\" content=\"Mal\x1b]0;owned\x07lory\">"
                  "<meta name=\"description\" content=\"line\nbreak \x1b[2J\">"
                  "</head><body><article><p>Clipped article words.</p></article></body></html>");
           },
       .statuses = {0},
       .check =
           [=](const World& w, const ProgramResult& r) {
             // Clip without --json prints the note's path and a newline.
             const std::string rel = r.out.substr(0, r.out.size() - 1);
             const std::string note = slurp(w.vault / rel);
             EXPECT_EQ(note.find('\x1b'), std::string::npos) << note;
             EXPECT_EQ(note.find('\x07'), std::string::npos) << note;
             clean_lines(run_program({.args = {"list"}, .env = env_of(w)}), 1);
             clean_lines(run_program({.args = {"search", "clipped"}, .env = env_of(w)}), 1);
           }});

  // Servers that stall or never stop.
  c.push_back({.name = "ServerStallsMidBody",
               .args = {"clip", "{server}/stall", "--write"},
               .statuses = {1},
               .check = expect_no_notes,
               .timeout_seconds = 45});
  // The read must fail by the client's own limit within the 45-second timeout.
  c.push_back({.name = "ServerSendsEndlessChunkedBody",
               .args = {"clip", "{server}/endless-chunked", "--write"},
               .statuses = {1},
               .check = expect_no_notes,
               .timeout_seconds = 45});
  // The route declares 2^40 bytes; the clip must stop long before that.
  c.push_back({.name = "ServerSendsEndlessBodyOfHugeLength",
               .args = {"clip", "{server}/endless-length", "--write"},
               .statuses = {1},
               .check = expect_no_notes,
               .timeout_seconds = 45});
  // The older clip binary takes the URL as its only argument and must also fail with status 1.
  c.push_back({.name = "ServerEndlessBodyInOlderClipMode",
               .args = {"{server}/endless-chunked"},
               .statuses = {1},
               .timeout_seconds = 45,
               .older_clip_mode = true});
  return c;
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Hostile : ::testing::TestWithParam<Case> {};

// Builds a fresh World, runs the setup, fills the arguments and environment, runs the program
// once, then applies the shared rules before the case's own check.
TEST_P(Hostile, EndsCleanly) {
  const Case& c = GetParam();
  TempDir t;
  // Paths only: nothing is created here, so the setup or the program makes the vault and cache
  // directories.
  const World w{t.path, t.path / "vault", t.path / "cache" / "index.db"};
  if (c.setup) c.setup(w);
  testing_support::ProgramRun run;
  for (const auto& a : c.args) run.args.push_back(fill(a, w));
  // HOME, VORNA_HOME and TMPDIR all point inside the case directory, so nothing the program writes
  // there lands outside it.
  run.env = {{"VORNA_VAULT", w.vault.string()},
             {"VORNA_VAULT_INDEX", w.index.string()},
             {"HOME", w.dir.string()},
             {"VORNA_HOME", (w.dir / "home").string()},
             {"TMPDIR", w.dir.string()}};
  // Overrides replace defaults by key after filling. For example, a VORNA_VAULT_INDEX of "{dir}"
  // becomes the case directory itself.
  for (const auto& [k, v] : c.env) run.env[k] = fill(v, w);
  // Runs the binary named quelm-clip that sits beside the main one. Setting argv0 also switches
  // the expected message prefix.
  if (c.older_clip_mode) run.argv0 = (fs::path(QUELM_BINARY).parent_path() / "quelm-clip").string();
  if (c.input) run.input = c.input();
  run.timeout = std::chrono::seconds(c.timeout_seconds);
  run.file_size_limit = c.file_size_limit;
  const ProgramResult r = run_program(run);

  // A hang or a signal ends the case at once, because the status checks that follow would mean
  // nothing.
  ASSERT_FALSE(r.timed_out) << "hung for " << r.seconds << " s";
  ASSERT_EQ(r.signal, 0) << "killed by signal " << r.signal << "; stderr: " << r.err.substr(0, 500);
  EXPECT_TRUE(c.statuses.contains(r.status)) << "status " << r.status << "; stderr: " << r.err.substr(0, 500);
  const std::string prefix = run.argv0 ? "quelm-clip: " : "vorna-quelm: ";
  // Failure rules: stderr holds exactly one line, with the program's prefix, and stdout stays
  // empty.
  if (r.status != 0) {
    // One clear line.
    EXPECT_TRUE(r.err.starts_with(prefix)) << r.err.substr(0, 500);
    EXPECT_TRUE(r.err.ends_with("\n")) << r.err.substr(0, 500);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 500);
    EXPECT_EQ(r.out, "");
  } else {
    // Warnings only (and search's note that nothing was found), each a
    // line of its own.
    std::istringstream lines(r.err);
    // On success stderr may hold only prefixed warnings and search's "no hits for " line.
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.starts_with(prefix) || line.starts_with("no hits for ")) << line.substr(0, 500);
    }
    // JSON is expected under --json anywhere, or from extract unless --markdown is given. The
    // arguments are checked before filling; neither flag has a placeholder.
    const bool json_out =
        std::find(c.args.begin(), c.args.end(), "--json") != c.args.end() ||
        (c.args[0] == "extract" && std::find(c.args.begin(), c.args.end(), "--markdown") == c.args.end());
    if (json_out) {
      // `accept` validates the text without throwing on bad input.
      EXPECT_TRUE(nlohmann::json::accept(r.out)) << r.out.substr(0, 500);
    }
  }
  // No temporary file is left behind in the vault.
  for (const auto& f : testing_support::files_under(w.vault)) {
    // Applies to failed cases as well: no name in the vault may contain ".tmp-".
    EXPECT_EQ(f.filename().string().find(".tmp-"), std::string::npos) << "left behind: " << f;
  }
  // Last, so a case's own check can rely on the shared rules having passed.
  if (c.check) c.check(w, r);
}

// Test names come from `Case::name`, so each must be unique and made only of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, Hostile, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Permission bits do not stop root, so this case runs only for other users.
TEST(HostileReadOnly, VaultWithoutWritePermission) {
  // Root ignores permission bits, so the run cannot fail as expected and the case is skipped.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  TempDir t;
  // The index lies outside the vault, so it stays writable after the vault loses its write bits.
  const fs::path vault = t.path / "vault", index = t.path / "index.db";
  const std::map<std::string, std::optional<std::string>> env = {{"VORNA_VAULT", vault.string()},
                                                                 {"VORNA_VAULT_INDEX", index.string()}};
  // The title "Existing" gives Raw/existing.md, the note the overwrite below targets.
  ASSERT_EQ(run_program({.args = {"note", "Existing"}, .env = env, .input = kValidNote}).status, 0);
  // Only directories lose their write bits. Raw/existing.md keeps its own, yet the overwrite below
  // must still fail and leave the old body.
  for (const auto& e : fs::recursive_directory_iterator(vault)) {
    if (e.is_directory())
      fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
  }
  // The vault root loses its write bits last, after the walk below it is done.
  fs::permissions(vault, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // A new note must fail with one prefixed line and leave no Raw/new.md.
  const auto r = run_program({.args = {"note", "New"}, .env = env, .input = kValidNote});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with("vorna-quelm: ")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(vault / "Raw/new.md"));
  const auto over =
      run_program({.args = {"note", "Over", "--overwrite", "Raw/existing.md"}, .env = env, .input = "other"});
  EXPECT_EQ(over.status, 1);
  EXPECT_TRUE(slurp(vault / "Raw/existing.md").ends_with(kValidNote));
  // Reads and searches need no writes to the vault, so they must still succeed.
  const auto read = run_program({.args = {"read", "Raw/existing.md"}, .env = env});
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(run_program({.args = {"search", "capture"}, .env = env}).status, 0);
}

// On a file system without hard links (and without exclusive renames),
// concurrent captures of one title still each get a file of their own.
TEST(HostileFileSystem, CapturesWithoutHardLinksLoseNothing) {
  TempDir t;
  const fs::path vault = t.path / "vault";
  // LD_PRELOAD loads the shim the build names in QUELM_NO_HARD_LINKS_SHIM into every run.
  const std::map<std::string, std::optional<std::string>> env = {
      {"VORNA_VAULT", vault.string()},
      {"VORNA_VAULT_INDEX", (t.path / "index.db").string()},
      {"LD_PRELOAD", QUELM_NO_HARD_LINKS_SHIM}};
  // 8 writers times 15 captures of one title: 120 notes expected.
  constexpr int kWriters = 8, kEach = 15;
  std::vector<std::thread> writers;
  std::atomic<int> reported{0};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        // Each body is unique, for example "capture w3 n7", so lost or replaced notes show up as
        // missing bodies.
        const std::string body = "capture w" + std::to_string(w) + " n" + std::to_string(i);
        const auto r = run_program({.args = {"note", "Same title"}, .env = env, .input = body});
        EXPECT_EQ(r.status, 0) << r.err;
        // Atomic, because all eight threads increment it.
        if (r.status == 0) ++reported;
      }
    });
  }
  for (auto& w : writers) w.join();
  std::set<std::string> bodies;
  // Takes each note's text from its last "capture " onward. Bodies that repeat collapse in the
  // set, so a count of 120 means each capture has a file of its own.
  for (const auto& f : notes_in(vault)) {
    const std::string text = slurp(f);
    bodies.insert(text.substr(text.rfind("capture ")));
  }
  EXPECT_EQ(reported, kWriters * kEach);
  // The 120 successes reported must match 120 distinct bodies on disk.
  EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kWriters * kEach));
}

}  // namespace
