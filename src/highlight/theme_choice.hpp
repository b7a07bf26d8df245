#pragma once

// Which highlighting theme a preview uses. `syntax_theme_name` is pure apart from the system
// query it is given, which it calls on every call for any setting but "light" and "dark" (nothing
// is cached); callable from any thread as long as the query is.

#include <functional>
#include <string>
#include <string_view>

#include "highlight/grammar_set.hpp"
#include "highlight/theme.hpp"

namespace zarovadav2::highlight {

// The system's answer for the apps' light or dark mode.
enum class SystemMode { Dark, Light, Unspecified, QueryFailed };
using SystemModeQuery = std::function<SystemMode()>;

inline constexpr std::string_view kDarkThemeName = "base16-ocean.dark";
inline constexpr std::string_view kLightThemeName = "base16-ocean.light";

// "light" -> "base16-ocean.light", "dark" -> "base16-ocean.dark" (exact, case-sensitive); any
// other setting asks the system: only a reported dark mode gives the dark theme.
std::string syntax_theme_name(std::string_view theme, const SystemModeQuery& system_mode);

struct ThemeChoice {
  const Theme* theme = nullptr;
  std::string name;  // the name used, the preview's theme name
};

// Looks `name` up in the set. A missing name logs the warning "Theme '{}' not found. Falling
// back." and uses "base16-ocean.dark" when the name contains "dark", else "base16-ocean.light".
// With a set that lacks the fallback too, an empty theme (the default colours) is used.
ThemeChoice choose_theme(const ThemeSet& themes, const std::string& name);

}  // namespace zarovadav2::highlight
