// The frame reader: messages split across reads, headers it cannot use,
// bodies over the cap, and input cut inside a message.
#include "lsp_server/framing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using lsp_server::FrameReader;

// A source handing out `text` at most `step` bytes per read.
util::ByteSource chunks(std::string text, std::size_t step) {
  auto pos = std::make_shared<std::size_t>(0);
  return [text = std::move(text), step, pos](char* buffer, std::size_t size) -> ssize_t {
    const std::size_t n = std::min({step, size, text.size() - *pos});
    std::memcpy(buffer, text.data() + *pos, n);
    *pos += n;
    return static_cast<ssize_t>(n);
  };
}

// Every message read: its body, or what stood in its place.
std::vector<std::string> read_all(std::string text, std::size_t step, std::size_t cap) {
  FrameReader reader(chunks(std::move(text), step), cap);
  std::vector<std::string> got;
  for (;;) {
    auto next = reader.next();
    if (next.status == FrameReader::Status::End) break;
    got.push_back(next.status == FrameReader::Status::TooLong     ? "<too long>"
                  : next.status == FrameReader::Status::BadHeader ? "<bad header>"
                                                                  : next.body);
  }
  return got;
}

TEST(FrameReader, ReadsMessagesWhateverTheReadSize) {
  const std::string big(100, 'x');
  const std::string input =
      "Content-Length: 2\r\n\r\n{}"
      "\r\n"  // a stray blank line between messages
      "content-type: application/vscode-jsonrpc\r\nCONTENT-LENGTH:  7 \r\n\r\n[1,\n2 ]"
      "Content-Length: 100\r\n\r\n" +
      big +  // over the cap: skipped, the next one still read
      "Content-Length: x\r\n\r\n"  // no number
      "Content-Type: a\r\n\r\n"  // no length at all
      "Content-Length: 3\n\n\"a\""  // bare line feeds
      "Content-Length: 9\r\n\r\n{\"cut\":";  // input ends inside the body
  const std::vector<std::string> want = {"{}",           "[1,\n2 ]",     "<too long>",
                                         "<bad header>", "<bad header>", "\"a\""};
  for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{64 * 1024}})
    EXPECT_EQ(read_all(input, step, 50), want) << "reads of " << step;
}

}  // namespace
