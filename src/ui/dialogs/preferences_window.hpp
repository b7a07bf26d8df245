#pragma once

// The Preferences window's contents over the draft of the settings: the "General" grid (theme,
// UI size, UI contrast, anonymous metrics, auto-expand limit), a separator and the button row
// laid out from the right (Cancel, Save while the draft differs, the settings file's path).
// Clicks only set the frame's flags; PreferencesBody acts on them after drawing (app/preferences).

#include "app/state.hpp"
#include "records/config.hpp"

namespace zarovadav2::ui::dialogs {

struct PreferencesClicks {
  bool cancel = false;
  bool save = false;
};

void PreferencesWindow(records::AppConfig& draft, bool dirty, PreferencesClicks& clicks);
void PreferencesGrid(records::AppConfig& draft);
void PreferencesBody(records::AppConfig& draft);
void ThemeChoices(std::string& theme);
void UiSizeRow(std::uint16_t& percent);
void UiContrastRow(std::uint16_t& percent);
void MetricsOptIn(bool& enabled);
void PreferencesButtons(bool dirty, PreferencesClicks& clicks);

}  // namespace zarovadav2::ui::dialogs
