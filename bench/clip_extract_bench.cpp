// Extraction and Markdown conversion of the largest real pages, and of a
// hostile deeply nested page. Time should grow with the page size, not
// faster.
#include <benchmark/benchmark.h>

#include <string>

#include "clip/extract_content.h"
#include "clip/markdown.h"
#include "testing/corpus.h"
#include "util/fs.h"

namespace {

// A page of the shared corpus; empty when the corpus is absent.
std::string page(const char* name) {
  // Returns empty both when the corpus is absent and when this page cannot be read; callers treat
  // empty as a skip.
  const auto dir = testing_support::corpus_path("web-pages");
  if (!dir) return {};
  const auto text = util::read_file_text(*dir / name / "source.html");
  return text ? *text : std::string();
}

void extract(benchmark::State& state, const std::string& html) {
  for (auto _ : state) {
    auto content = clip::extract_main_content(html);
    benchmark::DoNotOptimize(content);
  }
  // Throughput counts the whole page once per iteration, so pages of different sizes show the same
  // bytes per second only if time grows linearly with size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

void convert(benchmark::State& state, const std::string& html) {
  // Extraction runs once, outside the timed loop. Only the conversion of the extracted element is
  // timed, and the bytes are counted from that element, not from the page.
  const std::string content = clip::extract_main_content(html).html;
  for (auto _ : state) {
    auto md = clip::html_to_markdown(content);
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}

void BM_Extract(benchmark::State& state, const char* name) {
  const std::string html = page(name);
  // An empty page, whether from an absent corpus or a missing page, skips the run with the
  // no-corpus message instead of timing nothing.
  if (html.empty()) return state.SkipWithError(std::string(testing_support::kNoCorpus).c_str());
  extract(state, html);
}
void BM_Markdown(benchmark::State& state, const char* name) {
  const std::string html = page(name);
  if (html.empty()) return state.SkipWithError(std::string(testing_support::kNoCorpus).c_str());
  convert(state, html);
}

void BM_ExtractNestedDivs(benchmark::State& state) {
  std::string html;
  // 100000 openers of 13 bytes each, about 1.3 MB, none of them closed. This case needs no corpus.
  for (int i = 0; i < 100000; ++i) html += "<div class=x>";
  extract(state, html + "end");
}

// Each capture names the corpus page directory that its benchmark reads.
BENCHMARK_CAPTURE(BM_Extract, yahoo_2, "yahoo-2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Extract, guardian_1, "guardian-1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Extract, wikipedia_2, "wikipedia-2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Markdown, wikipedia_2, "wikipedia-2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Markdown, archive_of_our_own, "archive-of-our-own")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractNestedDivs)->Unit(benchmark::kMillisecond);

}  // namespace
