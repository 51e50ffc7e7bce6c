// One note file of arbitrary bytes turned into its index row and links; and
// the number reader used for header values.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fuzz/check.h"
#include "notefile/notes_parse.h"

namespace {

namespace fs = std::filesystem;

// The scratch directory is made once per process with mkdtemp, so every input reuses the same
// file; its Wiki/Concepts location matches the relative path handed to the parser below.
const fs::path& scratch_note() {
  static const fs::path note = [] {
    std::string tmpl = (fs::temp_directory_path() / "quelm-fuzz-XXXXXX").string();
    const char* dir = mkdtemp(tmpl.data());
    // Without a directory no input could be written, so the run stops at once.
    if (!dir) std::abort();
    fs::create_directories(fs::path(dir) / "Wiki" / "Concepts");
    return fs::path(dir) / "Wiki" / "Concepts" / "note.md";
  }();
  return note;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz_text(data, size);
  (void)notefile::parse_float(text);

  const fs::path& path = scratch_note();
  {
    // Binary and truncate make the file hold exactly this input's bytes, which the size check
    // relies on; the inner block closes the stream before parsing.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const auto parsed = notefile::parse_note_file(path, "Wiki/Concepts/note.md");
  if (parsed) {
    FUZZ_CHECK(parsed->note.path == "Wiki/Concepts/note.md");
    FUZZ_CHECK(parsed->note.size == static_cast<std::int64_t>(size));
    for (const auto& link : parsed->links) {
      FUZZ_CHECK(link.kind == "links_to" || link.kind == "supersedes");
      FUZZ_CHECK(!link.dst_name.empty());
    }
  }
  return 0;
}
