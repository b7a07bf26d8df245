#include "preview/preview_log.hpp"

namespace zarovadav2::preview {

// Never destroyed: pool threads may log while static destructors run.
const support::log::Logger& preview_logger() {
  static const support::log::Logger* instance = new support::log::Logger("zarovadav2::preview");
  return *instance;
}

const support::log::Logger& helpers_logger() {
  static const support::log::Logger* instance =
      new support::log::Logger("zarovadav2::app::helpers");
  return *instance;
}

}  // namespace zarovadav2::preview
