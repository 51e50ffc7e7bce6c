// The message reader: lines split across reads, the size cap, and input
// that ends without a line feed.
#include "mcp/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using mcp::LineReader;

// A source handing out `text` at most `step` bytes per read.
mcp::Source chunks(std::string text, std::size_t step) {
  auto pos = std::make_shared<std::size_t>(0);
  return [text = std::move(text), step, pos](char* buffer, std::size_t size) -> ssize_t {
    const std::size_t n = std::min({step, size, text.size() - *pos});
    std::memcpy(buffer, text.data() + *pos, n);
    *pos += n;
    return static_cast<ssize_t>(n);
  };
}

// Every line read, with "<too long>" for a refused one.
std::vector<std::string> read_all(std::string text, std::size_t step, std::size_t cap) {
  LineReader reader(chunks(std::move(text), step), cap);
  std::vector<std::string> got;
  for (;;) {
    auto next = reader.next();
    if (next.status == LineReader::Status::End) break;
    got.push_back(next.status == LineReader::Status::TooLong ? "<too long>" : next.line);
  }
  return got;
}

TEST(LineReader, SplitsLinesWhateverTheReadSize) {
  struct Case {
    std::string input;
    std::size_t cap;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"a\nbb\r\n\nccc", 10, {"a", "bb", "", "ccc"}},
      {"short\n0123456789ab\nok\n", 10, {"short", "<too long>", "ok"}},
      {"0123456789abcdef", 10, {"<too long>"}},
      {"0123456789\n", 10, {"0123456789"}},
      {"", 10, {}},
  };
  for (const auto& c : cases) {
    for (std::size_t step : {1u, 3u, 7u, 65536u}) {
      EXPECT_EQ(read_all(c.input, step, c.cap), c.expected) << c.input << " step " << step;
    }
  }
}

TEST(LineReader, AnOverlongLineIsNotHeldWhole) {
  // 8 MiB of one line with a 1 KiB cap: refused, and the line after it
  // still comes through intact.
  std::string big(8u << 20, 'x');
  big += "\nnext\n";
  EXPECT_EQ(read_all(std::move(big), 65536, 1024), (std::vector<std::string>{"<too long>", "next"}));
}

}  // namespace
