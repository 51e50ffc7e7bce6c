/*
 * Reports the vault's health from store::check_health, and lists stray Markdown files only when
 * the vault root exists.
 */
#include "app/doctor.h"

#include "notefile/stray_markdown.h"

namespace app {

DoctorResult doctor(const Context& context) {
  const auto& places = context.places;
  DoctorResult result{
      places.vault_root, places.index_path, store::check_health(places.vault_root, places.index_path), {}};
  if (result.health.root_exists) result.stray = notefile::stray_markdown(places.vault_root);
  return result;
}

}  // namespace app
