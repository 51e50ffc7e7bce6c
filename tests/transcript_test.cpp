// Runs every case of tests/transcripts/*.txt: the command with its
// environment and standard input must give exactly the recorded standard
// output, standard error and exit status. A new case is a new text file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/program.h"
#include "testing/transcript.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TranscriptCase;

// Every "{tmp}" in `text` replaced by `tmp`.
std::string fill(std::string text, const std::string& tmp) {
  for (std::size_t at = text.find("{tmp}"); at != std::string::npos;
       at = text.find("{tmp}", at + tmp.size())) {
    text.replace(at, 5, tmp);
  }
  return text;
}

std::vector<fs::path> transcript_files() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(QUELM_SOURCE_DIR "/tests/transcripts")) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void run_case(const TranscriptCase& c) {
  testing_support::TempDir t;
  const std::string tmp = t.path.string();
  fs::create_directories(t.path / "home");
  testing_support::ProgramRun run;
  // Nothing reaches the real home or vault unless a case says so.
  run.env = {{"HOME", tmp + "/home"},
             {"VORNA_HOME", std::nullopt},
             {"VORNA_VAULT", tmp + "/vault"},
             {"VORNA_VAULT_INDEX", tmp + "/index/vault.db"}};
  for (const auto& [name, value] : c.env) {
    run.env[name] = value ? std::optional(fill(*value, tmp)) : std::nullopt;
  }
  for (const auto& a : c.args) run.args.push_back(fill(a, tmp));
  run.input = c.input;
  const auto r = testing_support::run_program(run);
  EXPECT_EQ(r.out, fill(c.out, tmp));
  EXPECT_EQ(r.err, fill(c.err, tmp));
  EXPECT_EQ(r.status, c.status);
}

TEST(Transcripts, EveryCaseGivesItsRecordedOutput) {
  const auto files = transcript_files();
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const auto cases = testing_support::read_transcript(testing_support::slurp(file));
    ASSERT_TRUE(cases) << file << ": " << cases.error();
    EXPECT_FALSE(cases->empty()) << file;
    for (const TranscriptCase& c : *cases) {
      SCOPED_TRACE(file.filename().string() + ":" + std::to_string(c.line));
      run_case(c);
    }
  }
}

// The reader itself: quoting, escapes, sections, a missing final line feed.
TEST(Transcripts, ReaderTakesTheDocumentedForm) {
  const auto cases = testing_support::read_transcript(
      "# comment\n"
      "$ vorna-quelm a \"b c\" \"\\x01\\u{a0}\\t\\\"\" \"\"\n"
      "env X=1\n"
      "unset Y\n"
      "--- stdin\n"
      "in\n"
      "--- stdout -n\n"
      "no lf\n"
      "--- stderr\n"
      "\n"
      "two\n"
      "--- status 2\n"
      "\n"
      "$ vorna-quelm\n"
      "--- status 0\n");
  ASSERT_TRUE(cases) << cases.error();
  ASSERT_EQ(cases->size(), 2u);
  const TranscriptCase& c = cases->front();
  EXPECT_EQ(c.args, (std::vector<std::string>{"a", "b c", "\x01\xc2\xa0\t\"", ""}));
  EXPECT_EQ(c.env.at("X"), "1");
  EXPECT_EQ(c.env.at("Y"), std::nullopt);
  EXPECT_EQ(c.input, "in\n");
  EXPECT_EQ(c.out, "no lf");
  EXPECT_EQ(c.err, "\ntwo\n");
  EXPECT_EQ(c.status, 2);
  EXPECT_EQ(cases->back().line, 14);
  EXPECT_TRUE(cases->back().args.empty());

  for (const char* bad :
       {"--- stdout\n", "$ vorna-quelm\n", "$ vorna-quelm \"open\n--- status 0\n", "$ other\n--- status 0\n",
        "$ vorna-quelm\n--- stdot\n--- status 0\n", "$ vorna-quelm\nstray\n--- status 0\n"}) {
    EXPECT_FALSE(testing_support::read_transcript(bad)) << bad;
  }
}

}  // namespace
