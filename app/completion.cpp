#include "app/completion.h"

#include <filesystem>

#include "store/binding.h"
#include "store/index.h"

namespace app {

std::vector<std::string> note_paths_starting(const Context& context, std::string_view prefix) {
  const auto& path = context.places.index_path;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  auto index = store::Index::open(path);
  if (!index) return {};
  // A completion never rebuilds: an index not recorded as this vault's
  // offers nothing until a command binds it.
  auto binding = store::read_binding(*index);
  if (!binding || !*binding || !store::names_vault(**binding, context.places.vault_root)) return {};
  std::vector<std::string> paths;
  const auto visited = index->for_each_path_title([&](std::string_view p, std::string_view) {
    if (p.substr(0, prefix.size()) != prefix) return;
    if (p.find('\n') != std::string_view::npos) return;
    paths.emplace_back(p);
  });
  if (!visited) return {};
  return paths;
}

}  // namespace app
