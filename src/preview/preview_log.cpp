#include "preview/preview_log.hpp"

namespace zarovadav2::preview {

// Never destroyed: pool threads may log while static destructors run.
const log::Logger& preview_logger() {
  static const log::Logger* instance = new log::Logger("zarovadav2::preview");
  return *instance;
}

const log::Logger& helpers_logger() {
  static const log::Logger* instance = new log::Logger("zarovadav2::app::helpers");
  return *instance;
}

}  // namespace zarovadav2::preview
