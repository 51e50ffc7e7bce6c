// The everyday verbs, end to end: the day's note, templates, rm to the
// trash, help for one verb, and clipping a page a note already holds.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/program.h"

using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::slurp;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

class EverydayVerbs : public ::testing::Test {
 protected:
  TempDir t;
  fs::path vault = t.path / "vault";
  fs::path index = t.path / "cache" / "index.db";

  ProgramResult run(std::vector<std::string> args, std::string input = "") {
    return run_program({.args = std::move(args),
                        .env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}},
                        .input = std::move(input)});
  }
  void put(const std::string& rel, const std::string& text) {
    fs::create_directories((vault / rel).parent_path());
    std::ofstream(vault / rel, std::ios::binary) << text;
  }
};

TEST_F(EverydayVerbs, DailyCreatesTheDaysNoteThenAppendsUnderTimeHeadings) {
  auto first = run({"daily", "--date", "2026-03-01"}, "Standup notes\n");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "+Inbox/2026-03-01.md\n");
  auto second = run({"daily", "--date", "2026-03-01", "--json"}, "Lunch with the platform team\n");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out,
            "{\"path\":\"+Inbox/2026-03-01.md\",\"created\":false,\"appended\":true,\"redactions\":0}\n");
  const std::string text = slurp(vault / "+Inbox/2026-03-01.md");
  EXPECT_NE(text.find("title: '2026-03-01'\n"), std::string::npos) << text;
  const auto standup = text.find("Standup notes\n");
  const auto lunch = text.find("Lunch with the platform team\n");
  ASSERT_NE(standup, std::string::npos) << text;
  ASSERT_NE(lunch, std::string::npos) << text;
  EXPECT_LT(standup, lunch);
  // Each addition sits under its own "## HH:MM" heading.
  std::size_t headings = 0;
  for (std::size_t at = text.find("\n## "); at != std::string::npos; at = text.find("\n## ", at + 1))
    ++headings;
  EXPECT_EQ(headings, 2u) << text;
  // The note is indexed: both additions are found.
  EXPECT_EQ(run({"search", "platform"}).out.rfind("+Inbox/2026-03-01.md\t", 0), 0u);
  // Another folder, and a day with no input gets its note, header alone.
  auto other = run({"daily", "--date", "2026-03-02", "--folder", "raw"});
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(other.out, "Raw/2026-03-02.md\n");
}

TEST_F(EverydayVerbs, DailyRefusesDatesThatDoNotExist) {
  for (const char* date : {"2026-02-30", "2026-13-01", "26-03-01", "2026-3-1", "yesterday"}) {
    auto r = run({"daily", "--date", date}, "x\n");
    EXPECT_EQ(r.status, 2) << date;
    EXPECT_NE(r.err.find("not a date"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(vault / "+Inbox"));
}

TEST_F(EverydayVerbs, TemplatesFillTheirPlaceholders) {
  put("Tools/templates/meeting.md",
      "Meeting: {{title}} on {{date}} at {{time}}\n\n## Notes\n{{body}}\n## Actions\n");
  auto r = run({"note", "Design review", "--template", "meeting"}, "We chose {{title}} as written.\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = slurp(vault / "Raw/design-review.md");
  EXPECT_NE(text.find("Meeting: Design review on 20"), std::string::npos) << text;
  // The body lands at {{body}}, and text in it is not filled again.
  EXPECT_NE(text.find("## Notes\nWe chose {{title}} as written.\n\n## Actions\n"), std::string::npos) << text;

  // Without {{body}} the body goes at the end; a template alone needs no input.
  put("Tools/templates/plain.md", "# {{title}}\n");
  ASSERT_EQ(run({"note", "Alone", "--template", "plain"}).status, 0);
  EXPECT_NE(slurp(vault / "Raw/alone.md").find("# Alone\n"), std::string::npos);
  ASSERT_EQ(run({"note", "More", "--template", "plain"}, "tail text\n").status, 0);
  EXPECT_NE(slurp(vault / "Raw/more.md").find("# More\n\ntail text\n"), std::string::npos);

  auto day = run({"daily", "--date", "2026-04-01", "--template", "plain"}, "first entry\n");
  ASSERT_EQ(day.status, 0) << day.err;
  EXPECT_NE(slurp(vault / "+Inbox/2026-04-01.md").find("# 2026-04-01\n\n## "), std::string::npos);

  auto missing = run({"note", "X", "--template", "nope"}, "b\n");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "vorna-quelm: no template \"nope\" — looked for Tools/templates/nope.md\n");
  auto escaping = run({"note", "X", "--template", "../VAULT"}, "b\n");
  EXPECT_EQ(escaping.status, 2) << escaping.err;
}

TEST_F(EverydayVerbs, RmMovesTheNoteToTheTrashAndNamesWhatNowDangles) {
  put("Raw/target.md", "---\ntitle: Target\n---\nbody\n");
  put("Raw/fan.md", "---\ntitle: Fan\n---\nsee [[Target]]\n");
  put("Raw/bystander.md", "---\ntitle: Bystander\n---\nnothing\n");
  ASSERT_EQ(run({"reindex"}).status, 0);

  auto dry = run({"rm", "Raw/target.md", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, "trash\tRaw/target.md\t.trash/Raw/target.md\ndangling\tRaw/fan.md\n");
  EXPECT_TRUE(fs::exists(vault / "Raw/target.md"));

  auto r = run({"rm", "Raw/target.md", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"path\":\"Raw/target.md\",\"trashed\":\".trash/Raw/target.md\",\"dangling\":[\"Raw/fan.md\"],"
            "\"dry_run\":false,\"index_warning\":null}\n");
  EXPECT_FALSE(fs::exists(vault / "Raw/target.md"));
  EXPECT_EQ(slurp(vault / ".trash/Raw/target.md"), "---\ntitle: Target\n---\nbody\n");
  EXPECT_EQ(run({"list"}).out.find("target"), std::string::npos);
  EXPECT_NE(run({"links", "--unresolved"}).out.find("Target"), std::string::npos);
  // The trash is never indexed, not even by a full rebuild.
  ASSERT_EQ(run({"reindex", "--all"}).status, 0);
  EXPECT_EQ(run({"search", "body"}).out, "");

  // A second note of that path goes beside the first in the trash.
  put("Raw/target.md", "again\n");
  auto again = run({"rm", "Raw/target.md"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "trashed\tRaw/target.md\t.trash/Raw/target 2.md\n");
  // audit tells what the trash holds.
  EXPECT_NE(run({"audit"}).out.find("trash\t.trash/\t2 file(s)\t"), std::string::npos);

  auto missing = run({"rm", "Raw/none.md"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(run({"rm"}).status, 2);
}

TEST_F(EverydayVerbs, HelpShowsOneVerb) {
  auto r = run({"help", "rm"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("  vorna-quelm rm <path> [--dry-run] [--json]", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("options:\n  --dry-run\n  --json\n"), std::string::npos) << r.out;
  // A verb with fixed help lines shows them, then what was added since.
  auto note = run({"help", "note"});
  EXPECT_NE(note.out.find("capture markdown (stdin by default) as a note"), std::string::npos);
  EXPECT_NE(note.out.find("  --template VALUE\n"), std::string::npos) << note.out;
  EXPECT_EQ(run({"help"}).out, run({"--help"}).err);
  auto unknown = run({"help", "frobnicate"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown verb \"frobnicate\""), std::string::npos);
}

TEST_F(EverydayVerbs, ClipNamesTheNoteThatAlreadyHoldsThePage) {
  std::ofstream(t.path / "page.html") << "<html><head><title>Kept page</title></head><body><article><p>"
                                         "Words worth keeping for later reading.</p></article></body></html>";
  const std::string page = (t.path / "page.html").string();
  const std::string url = "https://example.test/kept";
  auto first = run({"clip", url, "--html-file", page, "--write"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string first_path = first.out.substr(0, first.out.size() - 1);

  auto second = run({"clip", url, "--html-file", page, "--write"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out, first.out);  // still written, as asked
  EXPECT_EQ(second.err, "vorna-quelm: this page is already clipped in " + first_path + "\n");

  auto skipped = run({"clip", url, "--html-file", page, "--write", "--skip-existing"});
  ASSERT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_EQ(skipped.out, "");
  EXPECT_NE(skipped.err.find("nothing written (--skip-existing)"), std::string::npos) << skipped.err;
  std::size_t notes = 0;
  for (const auto& e : fs::directory_iterator(vault / "Raw")) notes += e.path().extension() == ".md" ? 1 : 0;
  EXPECT_EQ(notes, 2u);
}

}  // namespace
