/*
 * Builds menu labels from folder paths, preferring the last path component and falling back to the
 * whole path text, shortened from the front when it is too long.
 */
#include "app/recent_project_label.hpp"

#include <fmt/format.h>

#include "support/paths.hpp"

namespace zarovadav2::app {
namespace {

// Leaves three bytes for the "..." so a shortened name stays within the limit.
constexpr std::size_t kTailBytes = kRecentNameMaxBytes - 3;

bool continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The last component as a folder names itself: "/a/b/" names b; "/", "." and ".." name nothing.
std::filesystem::path last_component(const std::filesystem::path& folder) {
  std::filesystem::path name = folder.filename();
  if (name.empty() && folder.has_relative_path())
    name = folder.parent_path().filename();
  if (name == "." || name == "..")
    return {};
  return name;
}

}  // namespace

std::string recent_project_name(const std::filesystem::path& folder) {
  const std::filesystem::path name = last_component(folder);
  if (!name.empty())
    return support::path_to_text_lossy(name);
  const std::string display = support::path_to_text_lossy(folder);
  if (display.size() <= kRecentNameMaxBytes)
    return display;
  // With 50 bytes the cut starts at 13; if that is inside a UTF-8 character, the loop skips its
  // remaining bytes.
  std::size_t cut = display.size() - kTailBytes;
  while (cut < display.size() && continuation_byte(display[cut]))
    ++cut;
  return "..." + display.substr(cut);
}

std::string recent_project_label(std::size_t position, const std::filesystem::path& folder) {
  // Position 0 gives 1 and position 9 gives 0.
  return fmt::format("{}. {}", (position + 1) % 10, recent_project_name(folder));
}

}  // namespace zarovadav2::app
