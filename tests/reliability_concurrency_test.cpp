// Many captures at once, with index rebuilds running all the while: every
// run succeeds, no note is lost or torn, and the index ends up agreeing
// with the files.
//
// QUELM_STRESS_NOTES sets the notes per writer (scripts/stress.sh runs the
// long form with 100).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "testing/program.h"

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::slurp;
using testing_support::TempDir;

namespace {

constexpr int kWriters = 16;
constexpr int kReindexers = 2;

struct Concurrency : ::testing::Test {
  TempDir dir;
  fs::path vault = dir.path / "vault";
  fs::path index = dir.path / "cache" / "index.db";

  ProgramResult quelm(std::vector<std::string> args, std::string input = "") {
    testing_support::ProgramRun r;
    r.args = std::move(args);
    r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}};
    r.input = std::move(input);
    r.timeout = std::chrono::seconds(120);
    return run_program(r);
  }

  static std::string body_for(int writer, int n) {
    const std::string tag = "w" + std::to_string(writer) + "n" + std::to_string(n);
    std::string body = "start-" + tag + "\n\n";
    for (int line = 0; line < 40; ++line) {
      body += "Line " + std::to_string(line) + " of capture " + tag + " written under load.\n";
    }
    return body + "end-" + tag;
  }

  // Runs the writers (each capturing `per_writer` notes, titled by
  // `title_for`) while the rebuilders loop; checks every run.
  void capture_under_load(int per_writer, const std::function<std::string(int, int)>& title_for) {
    ASSERT_EQ(quelm({"note", "Seed", "--folder", "inbox"}, "seed body").status, 0);
    std::atomic<bool> writing{true};
    std::vector<std::future<std::vector<ProgramResult>>> rebuilders;
    for (int r = 0; r < kReindexers; ++r) {
      rebuilders.push_back(std::async(std::launch::async, [this, r, &writing] {
        std::vector<ProgramResult> runs;
        for (int i = 0; writing || i < 2; ++i) {
          runs.push_back(quelm({"reindex", (i + r) % 2 ? "--all" : "--json"}));
        }
        return runs;
      }));
    }
    std::vector<std::future<std::vector<ProgramResult>>> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.push_back(std::async(std::launch::async, [this, w, per_writer, &title_for] {
        std::vector<ProgramResult> runs;
        for (int n = 0; n < per_writer; ++n) runs.push_back(quelm({"note", title_for(w, n)}, body_for(w, n)));
        return runs;
      }));
    }
    for (auto& w : writers) {
      for (const auto& r : w.get()) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // not even an index warning
      }
    }
    writing = false;
    for (auto& f : rebuilders) {
      const auto runs = f.get();
      EXPECT_GE(runs.size(), 2u);
      for (const auto& r : runs) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
      }
    }
  }

  // Every capture is on disk exactly once, whole, and after a final
  // reindex the index lists exactly the files on disk.
  void expect_all_captured_and_indexed(int per_writer) {
    std::map<std::string, std::string> by_tag;  // tag -> vault-relative path
    std::set<std::string> on_disk;
    for (const auto& file : testing_support::files_under(vault)) {
      const std::string rel = fs::relative(file, vault).generic_string();
      const std::string name = file.filename().string();
      if (name == "VAULT.md") continue;
      EXPECT_NE(name.front(), '.') << "left-over temporary file " << rel;
      on_disk.insert(rel);
      const std::string text = slurp(file);
      const auto start = text.find("start-w");
      if (start == std::string::npos) continue;  // the seed
      const std::string tag = text.substr(start + 6, text.find('\n', start) - start - 6);
      const int w = std::stoi(tag.substr(1)), n = std::stoi(tag.substr(tag.find('n') + 1));
      const std::string body = body_for(w, n);
      EXPECT_NE(text.find("\n" + body), std::string::npos) << rel << " is not the whole capture";
      EXPECT_TRUE(text.ends_with(body) || text.ends_with(body + "\n")) << rel;
      EXPECT_TRUE(by_tag.emplace(tag, rel).second) << tag << " captured twice: " << rel;
    }
    EXPECT_EQ(by_tag.size(), static_cast<std::size_t>(kWriters * per_writer)) << "captures lost";

    const auto final_run = quelm({"reindex"});
    ASSERT_EQ(final_run.status, 0) << final_run.err;
    const auto listed = quelm({"list", "-n", "1000000", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto indexed = testing_support::listed_paths(listed.out);
    EXPECT_TRUE(indexed == on_disk) << testing_support::set_difference_text(indexed, on_disk);

    const auto doctor = quelm({"doctor", "--json"});
    ASSERT_EQ(doctor.status, 0);
    const auto report = nlohmann::json::parse(doctor.out);
    EXPECT_EQ(report["drift"], 0);
    EXPECT_EQ(report["notes_on_disk"], on_disk.size());
    EXPECT_EQ(report["index_error"], nullptr);
  }
};

TEST_F(Concurrency, SixteenWritersAndTwoRebuildersLoseNothing) {
  const int per_writer = static_cast<int>(testing_support::env_count("QUELM_STRESS_NOTES", 12));
  capture_under_load(per_writer,
                     [](int w, int n) { return "Capture " + std::to_string(w) + "-" + std::to_string(n); });
  expect_all_captured_and_indexed(per_writer);
}

// All writers use the same few titles, so they race for the same free
// file names: a new note must never replace another process's note.
TEST_F(Concurrency, SameTitlesFromManyWritersNeverReplaceEachOther) {
  const int per_writer = static_cast<int>(testing_support::env_count("QUELM_STRESS_NOTES", 12) / 2 + 1);
  capture_under_load(per_writer, [](int, int n) { return "Shared title " + std::to_string(n % 2); });
  expect_all_captured_and_indexed(per_writer);
}

}  // namespace
