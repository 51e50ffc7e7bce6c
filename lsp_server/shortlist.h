#pragma once
// The best few of many scored candidates, chosen before anything is built
// for them: a completion over a large vault scores every note but makes an
// item for the few it returns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lsp_server {

struct Candidate {
  int score = 0;
  std::uint32_t source = 0;  // what the caller builds the item from: an index into its list
  std::uint32_t part = 0;  // which of the source's names matched
  std::uint32_t seq = 0;  // the order considered, which breaks ties
};

class Shortlist {
 public:
  explicit Shortlist(std::size_t wanted) : wanted_(wanted) {}

  void consider(int score, std::uint32_t source, std::uint32_t part = 0) {
    all_.push_back({score, source, part, static_cast<std::uint32_t>(all_.size())});
  }
  // Whether more candidates matched than are kept.
  bool cut() const { return all_.size() > wanted_; }
  // The best, best first; among equal scores, the first considered first.
  std::vector<Candidate> best() {
    const auto keep = static_cast<std::ptrdiff_t>(std::min(wanted_, all_.size()));
    std::partial_sort(all_.begin(), all_.begin() + keep, all_.end(),
                      [](const Candidate& a, const Candidate& b) {
                        return a.score != b.score ? a.score > b.score : a.seq < b.seq;
                      });
    return {all_.begin(), all_.begin() + keep};
  }

 private:
  std::size_t wanted_;
  std::vector<Candidate> all_;
};

}  // namespace lsp_server
