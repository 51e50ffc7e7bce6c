// The progress line's text, and that a line not shown writes nothing.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Progress, LineGivesCountRateAndTimeLeft) {
  struct Case {
    std::size_t done, total;
    double elapsed;
    const char* line;
  };
  // Each row traces line: 1 of 10000 in 1 s is 1/s, leaving 9999 s, shown as 2:46:39. A total of 0
  // drops both the fraction and the time left.
  const Case cases[] = {
      {0, 100, 0.0, "0/100 notes"},
      {50, 100, 2.0, "50/100 notes, 25/s, 0:02 left"},
      {500, 0, 1.0, "500 notes, 500/s"},
      {100, 100, 4.0, "100/100 notes, 25/s"},
      {1, 10000, 1.0, "1/10000 notes, 1/s, 2:46:39 left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::Progress::line("notes", c.done, c.total, c.elapsed), c.line) << c.done << "/" << c.total;
  }
}

TEST(Progress, HiddenLineWritesNothing) {
  testing::internal::CaptureStderr();
  {
    cli::Progress p("notes", 10, false);
    for (std::size_t i = 0; i <= 10; ++i) p.update(i);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Progress, ShownLineIsErasedAtTheEnd) {
  testing::internal::CaptureStderr();
  {
    cli::Progress p("notes", 10, true);
    p.update(3);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // The first update always draws, and the destructor's finish then erases it with a carriage
  // return and the erase code.
  EXPECT_EQ(err, "\r3/10 notes\x1b[K\r\x1b[K");
}

}  // namespace
