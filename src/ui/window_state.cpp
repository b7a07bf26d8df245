/*
 * Converts the window's position, size and left panel width to and from JSON, and keeps them in a
 * file in the settings folder. Loading reports no error: an unreadable file or text that is not a
 * JSON object gives a default WindowState, and a field that is absent or not a number is passed
 * over. Saving creates the folder first and returns the error of the step that failed.
 */
#include "ui/window_state.hpp"

#include <nlohmann/json.hpp>

#include "support/atomic_file.hpp"

namespace zarovadav2::ui {
namespace {

template <typename T>
std::optional<T> number(const nlohmann::json& value, const char* key) {
  const auto found = value.find(key);
  if (found == value.end() || !found->is_number())
    return std::nullopt;
  // Any JSON number is converted to the type asked for: 12.7 read as an int gives 12.
  return found->get<T>();
}

}  // namespace

std::string serialize_window_state(const WindowState& state) {
  nlohmann::ordered_json value;
  // The position is written only when both coordinates are known, matching the parser, which drops
  // a lone one.
  if (state.x && state.y) {
    value["x"] = *state.x;
    value["y"] = *state.y;
  }
  value["width"] = state.width;
  value["height"] = state.height;
  if (state.left_panel_width)
    value["left_panel_width"] = *state.left_panel_width;
  return value.dump(2);
}

WindowState parse_window_state(std::string_view text) {
  WindowState state;
  // The last argument turns exceptions off: malformed text gives a discarded value, which is no
  // object and so ends at the next check.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_object())
    return state;
  state.x = number<int>(value, "x");
  state.y = number<int>(value, "y");
  if (!state.x || !state.y)
    state.x = state.y = std::nullopt;
  // A width or height of zero or less is ignored, which leaves the default in place.
  if (std::optional<int> width = number<int>(value, "width"); width && *width > 0)
    state.width = *width;
  if (std::optional<int> height = number<int>(value, "height"); height && *height > 0)
    state.height = *height;
  state.left_panel_width = number<float>(value, "left_panel_width");
  return state;
}

std::filesystem::path window_state_path(const std::filesystem::path& settings_folder) {
  return settings_folder / "window-state.json";
}

std::filesystem::path imgui_ini_path(const std::filesystem::path& settings_folder) {
  return settings_folder / "imgui.ini";
}

WindowState load_window_state(const std::filesystem::path& settings_folder) {
  support::Result<std::string> text =
      support::read_stored_record(window_state_path(settings_folder));
  return text.ok() ? parse_window_state(*text) : WindowState{};
}

support::Result<void> save_window_state(const std::filesystem::path& settings_folder,
                                        const WindowState& state) {
  support::Result<support::WriteFolder> folder =
      support::create_folder_for_writing(settings_folder);
  if (!folder.ok())
    return std::move(folder).error();
  return support::write_file_atomically(*folder,
                                        window_state_path(settings_folder).filename().native(),
                                        serialize_window_state(state));
}

}  // namespace zarovadav2::ui
