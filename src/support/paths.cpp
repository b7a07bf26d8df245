#include "support/paths.hpp"

#include "support/utf8.hpp"

namespace zarovadav2::support {

std::string path_to_text_lossy(const std::filesystem::path& path) {
  return to_utf8_lossy(path.native());
}

}  // namespace zarovadav2::support
