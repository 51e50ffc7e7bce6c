// The clip and extract verbs and the older quelm-clip command, run as a
// user would run them.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "testing/program.h"
#include "testing/servers.h"

using testing_support::LocalServer;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::slurp;
using testing_support::TempDir;

namespace {

const std::string kPage =
    "<!doctype html><html><head><title>Fixture page | Example</title>"
    "<meta property=\"og:description\" content=\"A short summary\">"
    "<meta name=\"author\" content=\"Ann Author\">"
    "<meta property=\"article:published_time\" content=\"2024-05-01T08:30:00Z\">"
    "<meta property=\"og:site_name\" content=\"Example Site\">"
    "</head><body><nav>menu</nav><article><p>First paragraph.</p><p>Second one.</p></article></body></html>";
const std::string kBody = "First paragraph.\n\nSecond one.";

std::string json_for(const std::string& source_url, const std::string& credibility) {
  return R"({"title":"Fixture page","markdown":"First paragraph.\n\nSecond one.","source_url":")" +
         source_url +
         R"(","description":"A short summary","author":"Ann Author","published":"2024-05-01","image":"",)"
         R"("site_name":"Example Site","credibility":)" +
         credibility + "}\n";
}

std::string today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char buf[16];
  strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

struct Fixture : ::testing::Test {
  TempDir dir;
  std::filesystem::path page_file = dir.path / "page.html";
  std::filesystem::path vault = dir.path / "vault";
  std::atomic<int> hits{0};
  LocalServer server{[this](httplib::Server& s) {
    s.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(kPage, "text/html; charset=utf-8");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html><body>no</body></html>", "text/html");
    });
  }};

  Fixture() { std::ofstream(page_file, std::ios::binary) << kPage; }

  ProgramResult quelm(std::vector<std::string> args, std::string input = "") {
    testing_support::ProgramRun run;
    run.args = std::move(args);
    run.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", (dir.path / "index.db").string()}};
    run.input = std::move(input);
    return run_program(run);
  }
  ProgramResult quelm_clip(std::vector<std::string> args, std::string input = "") {
    const std::string link = (std::filesystem::path(QUELM_BINARY).parent_path() / "quelm-clip").string();
    testing_support::ProgramRun run;
    run.args = std::move(args);
    run.input = std::move(input);
    run.program = link;
    return run_program(run);
  }
};

using ExtractVerb = Fixture;
using ClipVerb = Fixture;
using QuelmClip = Fixture;

TEST_F(ExtractVerb, PrintsTheClipOfCapturedHtml) {
  auto r = quelm({"extract", "--html-file", page_file.string(), "--url", "https://www.reuters.com/x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, json_for("https://www.reuters.com/x", "0.85"));
  EXPECT_EQ(r.err, "");

  // From standard input, without a URL; --write is not an extract option.
  r = quelm({"extract", "--html-file", "-", "--write"}, kPage);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, json_for("", "0.0"));
  EXPECT_FALSE(std::filesystem::exists(vault));
}

TEST_F(ExtractVerb, MarkdownPrintsTheComposedRawNote) {
  // --markdown wins over --json when nothing is written.
  auto r = quelm({"extract", "--json", "--markdown", "--html-file", page_file.string(), "--url",
                  "https://www.reuters.com/x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "---\ntype: raw\ntitle: Fixture page\nsource-url: https://www.reuters.com/x\npublished: 2024-05-01\n"
      "author: Ann Author\ncredibility: 0.85\nexcerpt: A short summary\ntags: web, ingest\ningested: " +
          today() + "\n---\n\n" + kBody + "\n");
}

// Without a URL it is a usage failure (usage.txt); a file alone will do.
TEST_F(ClipVerb, AFileNeedsNoUrl) {
  auto r = quelm({"clip", "--html-file", page_file.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, json_for("", "0.0"));
}

TEST_F(ClipVerb, FetchesThePositionalUrl) {
  const std::string unused = "http://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/";
  auto r = quelm({"clip", server.url("/page"), "--url", unused, "--folder", "nope", "--tags", "x"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, json_for(server.url("/page"), "0.5"));
  r = quelm({"clip", "--url", server.url("/page"), "--markdown", "--tags", "ai"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\ncredibility: 0.50\nexcerpt: A short summary\ntags: web, ingest\ningested: "),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(vault));
}

TEST_F(ClipVerb, FetchFailuresExitWithOne) {
  auto r = quelm({"clip", server.url("/missing")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorna-quelm: server returned 404 Not Found for " + server.url("/missing") + "\n");
  r = quelm({"clip", "ftp://example.com/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorna-quelm: URL must start with http:// or https://\n");
}

TEST_F(ClipVerb, WriteFilesTheClipAsANote) {
  auto r = quelm({"clip", server.url("/page"), "--write", "--folder", "concept", "--tags", "ai, web"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.out.empty());
  const std::string rel = r.out.substr(0, r.out.size() - 1);
  const std::string note = slurp(vault / rel);
  EXPECT_TRUE(note.starts_with("---\ntype: concept\ntitle: Fixture page\nsource-url: " + server.url("/page") +
                               "\npublished: 2024-05-01\nauthor: Ann Author\ncredibility: 0.50\n"
                               "excerpt: A short summary\ntags: web, ingest, ai, web\n"))
      << note;
  EXPECT_NE(note.find("ingested: " + today() + "\n---\n\n" + kBody), std::string::npos) << note;
}

TEST_F(ClipVerb, WrittenClipsAreRedactedAndReportedAsJson) {
  std::ofstream(page_file, std::ios::binary)
      << "<html><head><title>Keys</title></head><body><article><p>key AKIAIOSFODNN7EXAMPLE here</p></article>"
         "</body></html>";
  auto r = quelm({"clip", "--html-file", page_file.string(), "--write", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto report = nlohmann::json::parse(r.out);
  const std::string rel = report.at("path");
  EXPECT_TRUE(rel.starts_with("Raw/")) << rel;
  ASSERT_EQ(report.at("redactions").size(), 1u);
  EXPECT_EQ(report["redactions"][0]["name"], "aws-key-id");
  const std::string note = slurp(vault / rel);
  EXPECT_EQ(note.find("AKIAIOSFODNN7EXAMPLE"), std::string::npos) << note;
  EXPECT_NE(note.find("<<SECRET:aws-key-id#"), std::string::npos) << note;
  EXPECT_NE(r.err.find("redacted 1 secret(s) before writing (aws-key-id)"), std::string::npos) << r.err;
}

TEST_F(ClipVerb, UnknownFolderFailsAfterTheFetch) {
  auto r = quelm({"clip", server.url("/page"), "--write", "--folder", "wiki"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err,
      "vorna-quelm: unknown folder \"wiki\" \xE2\x80\x94 use one of inbox, raw, summary, concept, entity, "
      "doctrine\n");
  EXPECT_EQ(hits, 1);
  EXPECT_FALSE(std::filesystem::exists(vault / "Wiki"));
}

TEST_F(QuelmClip, UsageAndArgumentErrors) {
  const std::string usage =
      "usage: quelm-clip <url> [--markdown]\n"
      "       quelm-clip --html-file <path> --url <original-url> [--markdown]\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{}, 2, usage},
      {{"--bogus", "--help"}, 0, usage},
      {{"a", "-h"}, 0, usage},
      {{"--bogus"}, 2, "quelm-clip: unknown argument --bogus\n"},
      {{"https://a.example/", "https://b.example/"}, 2, "quelm-clip: unknown argument https://b.example/\n"},
      {{"--url", "https://a.example/", "https://b.example/"},
       2,
       "quelm-clip: unknown argument https://b.example/\n"},
      {{"x", ""}, 2, "quelm-clip: unknown argument \n"},
      {{"--markdown"}, 2, "quelm-clip: a URL is required\n"},
      {{"--html-file"}, 2, "quelm-clip: a URL is required\n"},
      {{"-x"}, 1, "quelm-clip: URL must start with http:// or https://\n"},
      {{"--html-file", "/nonexistent/page.html"},
       1,
       "quelm-clip: cannot read /nonexistent/page.html: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    auto r = quelm_clip(c.args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
  }
  auto r = quelm_clip({"--html-file", "-"}, "caf\xE9");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quelm-clip: failed to read stdin\n");
}

TEST_F(QuelmClip, PrintsJsonOrItsOwnMarkdownForm) {
  // The later --url wins; the last of --markdown and --json decides.
  auto r = quelm_clip({"https://a.example/", "--url", server.url("/page"), "--markdown", "--json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, json_for(server.url("/page"), "0.5"));

  r = quelm_clip({"--json", "--html-file", page_file.string(), "--markdown"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "---\ntype: raw\ntitle: Fixture page\nsource-url: \npublished: 2024-05-01\nauthor: Ann Author\n"
            "credibility: 0.00\ntags: [web, clip]\n---\n\n" +
                kBody + "\n");

  r = quelm_clip({"--html-file", "-", "--url", "https://arxiv.org/abs/1", "--markdown"},
                 "<title>Ratio: 2</title><meta name=\"author\" content='\"Q\" Writer'><p>Text</p>");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "---\ntype: raw\ntitle: \"Ratio: 2\"\nsource-url: https://arxiv.org/abs/1\n"
            "author: \"\\\"Q\\\" Writer\"\ncredibility: 0.85\ntags: [web, clip]\n---\n\nText\n");
}

}  // namespace

namespace {

using ClipContent = Fixture;

TEST_F(ClipContent, DeclaredLatin1PageIsDecoded) {
  std::ofstream(page_file, std::ios::binary)
      << "<html><head><meta charset=\"iso-8859-1\"></head><body><article><p>Caf\xE9 "
         "cr\xE8me</p></article></body>"
         "</html>";
  const auto r = quelm({"extract", "--html-file", page_file.string(), "--markdown"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos) << r.out;
}

TEST_F(ClipContent, NoReadableContentFailsAndWritesNothing) {
  std::ofstream(page_file, std::ios::binary)
      << "<html><body><nav>menu</nav><script>x()</script></body></html>";
  const std::string message =
      "vorna-quelm: no readable content \xE2\x80\x94 the page has no article text to clip\n";
  auto r = quelm({"clip", "--html-file", page_file.string(), "--write"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message);
  EXPECT_FALSE(std::filesystem::exists(vault / "Raw"));
  r = quelm({"extract", "--html-file", page_file.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, message);
  EXPECT_EQ(r.out, "");
}

// A line break in a header value never starts a header line of its own, in
// every printed form.
TEST_F(ClipContent, HeaderValuesStayOnOneLine) {
  std::ofstream(page_file, std::ios::binary)
      << "<html><head><meta property=\"og:title\" content=\"Hi&#10;type: doctrine\">"
         "<meta name=\"author\" content=\"A&#13;&#10;status: x\"></head>"
         "<body><article><p>Body text.</p></article></body></html>";
  for (const auto& out : {quelm({"extract", "--markdown", "--html-file", page_file.string()}).out,
                          quelm_clip({"--markdown", "--html-file", page_file.string()}).out}) {
    EXPECT_EQ(out.find("\ntype: doctrine"), std::string::npos) << out;
    EXPECT_EQ(out.find("\nstatus: x"), std::string::npos) << out;
    EXPECT_NE(out.find("Hi type: doctrine"), std::string::npos) << out;
  }
}

}  // namespace
