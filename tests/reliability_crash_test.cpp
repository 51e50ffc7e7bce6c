// The program killed (SIGKILL) at random moments while it captures large
// notes or rebuilds the index: a note file is either absent or whole, and
// the next runs repair the index.
//
// QUELM_STRESS_KILLS sets the number of kills per test and
// QUELM_STRESS_VAULT the size of the vault the rebuild test uses
// (scripts/stress.sh runs the long form); QUELM_STRESS_SEED replays a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "testing/program.h"

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::slurp;
using testing_support::TempDir;

namespace {

struct Crash : ::testing::Test {
  TempDir dir;
  fs::path vault = dir.path / "vault";
  fs::path index = dir.path / "cache" / "index.db";
  std::mt19937_64 rng;
  unsigned long seed = 0;

  Crash() {
    seed = static_cast<unsigned long>(
        testing_support::env_count("QUELM_STRESS_SEED", static_cast<long>(std::random_device{}() >> 1)));
    rng.seed(seed);
  }

  ProgramResult quelm(std::vector<std::string> args, std::string input = "",
                      std::chrono::microseconds limit = std::chrono::seconds(120)) {
    testing_support::ProgramRun r;
    r.args = std::move(args);
    r.env = {{"VORNA_VAULT", vault.string()}, {"VORNA_VAULT_INDEX", index.string()}};
    r.input = std::move(input);
    r.timeout = limit;
    return run_program(r);
  }

  std::chrono::microseconds random_delay(double full_seconds) {
    std::uniform_real_distribution<double> d(0.0, full_seconds);
    return std::chrono::microseconds(static_cast<long>(d(rng) * 1e6));
  }

  // After the damage: the index is sound, a plain reindex repairs it, the
  // index lists exactly the notes on disk and doctor sees no drift.
  void expect_repaired(const std::set<std::string>& notes_on_disk) {
    const auto rebuilt = quelm({"reindex"});
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_EQ(testing_support::index_integrity(index), "ok");
    const auto listed = quelm({"list", "-n", "1000000", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto indexed = testing_support::listed_paths(listed.out);
    EXPECT_TRUE(indexed == notes_on_disk) << testing_support::set_difference_text(indexed, notes_on_disk);
    const auto doctor = quelm({"doctor", "--json"});
    const auto report = nlohmann::json::parse(doctor.out);
    EXPECT_EQ(report["drift"], 0) << doctor.out;
    EXPECT_EQ(report["index_error"], nullptr) << doctor.out;
    // Nothing is left for a second pass.
    const auto again = quelm({"reindex", "--json"});
    EXPECT_EQ(nlohmann::json::parse(again.out)["indexed"], 0) << again.out;
  }
};

// About one megabyte of text that shows where it was cut.
std::string big_body(int n) {
  std::string body = "BEGIN-" + std::to_string(n) + "\n";
  for (int line = 0; body.size() < (1u << 20); ++line) {
    body += "line " + std::to_string(line) + " of the large capture number " + std::to_string(n) +
            ", long enough to fill a megabyte quickly.\n";
  }
  return body + "END-" + std::to_string(n);
}

TEST_F(Crash, KilledCapturesLeaveNoTornNote) {
  SCOPED_TRACE("QUELM_STRESS_SEED=" + std::to_string(seed));
  const long kills = testing_support::env_count("QUELM_STRESS_KILLS", 24);
  // How long one whole capture takes (the quickest of three), to spread
  // the kills over it.
  double full = 1e9;
  for (int n = 100000; n < 100003; ++n) {
    const auto whole = quelm({"note", "Crash " + std::to_string(n)}, big_body(n));
    ASSERT_EQ(whole.status, 0) << whole.err;
    full = std::min(full, whole.seconds);
  }

  int killed = 0;
  for (int n = 1; n <= kills; ++n) {
    const auto r = quelm({"note", "Crash " + std::to_string(n)}, big_body(n), random_delay(full));
    if (r.timed_out) {
      ++killed;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
  RecordProperty("killed", killed);
  std::cout << "[ crash    ] " << killed << " of " << kills << " captures killed; a whole capture takes "
            << full << " s\n";

  // Every note that exists is the whole capture; leftovers are only hidden
  // temporary files, never notes.
  std::set<std::string> notes;
  int leftovers = 0;
  for (const auto& file : testing_support::files_under(vault)) {
    const std::string rel = fs::relative(file, vault).generic_string();
    const std::string name = file.filename().string();
    if (name == "VAULT.md") continue;
    if (name.front() == '.') {
      ++leftovers;
      continue;
    }
    notes.insert(rel);
    const std::string text = slurp(file);
    const auto begin = text.find("BEGIN-");
    ASSERT_NE(begin, std::string::npos) << rel << " has no body";
    const int n = std::stoi(text.substr(begin + 6));
    EXPECT_TRUE(text.ends_with(big_body(n))) << rel << " is torn (" << text.size() << " bytes)";
    EXPECT_EQ(rel, "Raw/crash-" + std::to_string(n) + ".md") << "the note of another capture";
  }
  std::cout << "[ crash    ] " << notes.size() << " notes whole, " << leftovers
            << " hidden temporary files left\n";

  // Later runs are not disturbed: the same titles capture again.
  const auto after = quelm({"note", "Crash 1"}, "after the crashes");
  ASSERT_EQ(after.status, 0) << after.err;
  notes.insert(after.out.substr(0, after.out.size() - 1));
  expect_repaired(notes);
}

// A vault of many small notes, written directly.
std::set<std::string> make_vault(const fs::path& vault, long count) {
  const char* folders[] = {"Raw", "+Inbox", "Wiki/Concepts", "Wiki/Entities", "Wiki/Summaries", "Doctrine"};
  std::set<std::string> notes;
  for (const char* f : folders) fs::create_directories(vault / f);
  for (long i = 0; i < count; ++i) {
    const std::string rel = std::string(folders[i % 6]) + "/note-" + std::to_string(i) + ".md";
    std::ofstream(vault / rel) << "---\ntitle: Note " << i << "\ntags: t" << i % 7 << "\n---\n\nBody " << i
                               << " links to [[note-" << (i * 7 + 3) % count << "]] and [[Missing " << i % 5
                               << "]].\n";
    notes.insert(rel);
  }
  return notes;
}

TEST_F(Crash, KilledRebuildsAreRepairedByTheNextReindex) {
  SCOPED_TRACE("QUELM_STRESS_SEED=" + std::to_string(seed));
  const long kills = testing_support::env_count("QUELM_STRESS_KILLS", 24);
  const long size = testing_support::env_count("QUELM_STRESS_VAULT", 2000);
  auto notes = make_vault(vault, size);
  double full = 1e9;
  for (int i = 0; i < 2; ++i) {
    const auto whole = quelm({"reindex", "--all"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    full = std::min(full, whole.seconds);
  }

  int killed = 0;
  for (long k = 0; k < kills; ++k) {
    // Give incremental runs something to do: new, changed and removed notes.
    const std::string added = "Raw/added-" + std::to_string(k) + ".md";
    std::ofstream(vault / added) << "# Added " << k << "\n";
    notes.insert(added);
    const std::string changed = "Raw/note-" + std::to_string(k * 6 % size) + ".md";
    std::ofstream(vault / changed, std::ios::app) << "\nchanged " << k;  // back again if it was removed
    notes.insert(changed);
    if (k % 3 == 0 && !notes.empty()) {
      const std::string gone = *std::next(notes.begin(), static_cast<long>(rng() % notes.size()));
      fs::remove(vault / gone);
      notes.erase(gone);
    }
    const auto r = quelm({"reindex", k % 4 ? "--all" : "--json"}, "", random_delay(full));
    if (r.timed_out) {
      ++killed;
      EXPECT_EQ(testing_support::index_integrity(index), "ok") << "after kill " << k;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
  }
  std::cout << "[ crash    ] " << killed << " of " << kills << " rebuilds of " << size
            << " notes killed; a full one takes " << full << " s\n";
  expect_repaired(notes);
}

}  // namespace
