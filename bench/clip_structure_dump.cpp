// For bench/structure.mjs: each corpus page's chosen content element (as
// the converter receives it) and the Markdown made from it, one JSON line
// per page: {"page", "html", "markdown"}. Links resolve against the address
// the corpus suite gives its pages.
//
// usage: bench_clip_structure_dump [CORPUS_DIR]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clip/extract_content.h"
#include "clip/markdown.h"
#include "testing/corpus.h"
#include "util/fs.h"
#include "util/json.h"

int main(int argc, char** argv) {
  const auto corpus =
      argc > 1 ? std::optional<std::filesystem::path>(argv[1]) : testing_support::corpus_path();
  if (!corpus) {
    std::fprintf(stderr, "%s\n", std::string(testing_support::kNoCorpus).c_str());
    return 1;
  }
  constexpr std::string_view kBase = "http://fakehost/test/page.html";
  for (const char* set : {"web-pages", "readability-pages"}) {
    std::vector<std::filesystem::path> dirs;
    for (const auto& entry : std::filesystem::directory_iterator(*corpus / set)) {
      if (entry.is_directory()) dirs.push_back(entry.path());
    }
    std::sort(dirs.begin(), dirs.end());
    for (const auto& dir : dirs) {
      const auto html = util::read_file_bytes(dir / "source.html");
      if (!html) continue;
      const clip::MainContent content = clip::extract_main_content(*html);
      util::Json line;
      line["page"] = dir.filename().string();
      line["html"] = content.html;
      line["markdown"] = clip::html_to_markdown(content.html, kBase);
      std::printf("%s\n", util::dump(line).c_str());
    }
  }
  return 0;
}
