#include "app/doctor.h"

namespace app {

DoctorResult doctor(const Context& context) {
  const auto& places = context.places;
  return {places.vault_root, places.index_path, store::check_health(places.vault_root, places.index_path)};
}

}  // namespace app
