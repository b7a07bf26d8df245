/*
 * Picks the syntax theme in two steps: a setting becomes one of two fixed names, and a name
 * becomes a theme. The second step never returns a null theme: a missing name falls back to a
 * fixed one, then to an empty theme.
 */
#include "highlight/theme_choice.hpp"

#include "support/log.hpp"

namespace zarovadav2::highlight {
namespace {

constexpr support::log::Logger kLog("zarovadav2::preview");

// Allocated once and never freed, so the reference stays valid even during static destruction.
const Theme& empty_theme() {
  static const Theme* theme = new Theme(Theme::parse("{\"settings\": []}").value());
  return *theme;
}

}  // namespace

std::string syntax_theme_name(std::string_view theme, const SystemModeQuery& system_mode) {
  if (theme == "light")
    return std::string(kLightThemeName);
  if (theme == "dark")
    return std::string(kDarkThemeName);
  // Calling an empty std::function throws, so a missing query counts as a failed one and gives the
  // light theme.
  SystemMode mode = system_mode ? system_mode() : SystemMode::QueryFailed;
  return std::string(mode == SystemMode::Dark ? kDarkThemeName : kLightThemeName);
}

ThemeChoice choose_theme(const ThemeSet& themes, const std::string& name) {
  if (const Theme* theme = themes.find(name))
    return ThemeChoice{theme, name};
  kLog.warn("Theme '{}' not found. Falling back.", name);
  std::string fallback(name.find("dark") != std::string::npos ? kDarkThemeName : kLightThemeName);
  const Theme* theme = themes.find(fallback);
  return ThemeChoice{theme != nullptr ? theme : &empty_theme(), fallback};
}

}  // namespace zarovadav2::highlight
