#pragma once

// The desktop's preferred colour scheme, asked of the desktop portal and GNOME's settings, with
// the parsing of their replies.

#include <optional>
#include <string_view>

namespace zarovadav2::platform {

// The desktop's preferred colour scheme.
enum class ColourSchemePreference { Dark, Light, NoPreference };

// Asks the desktop portal's `color-scheme` setting (through gdbus), then GNOME's gsettings key,
// each given a short time limit so a missing session bus never holds up the window; without a
// session bus neither is asked. Absent when neither answers. The answer of a query started with
// `start_colour_scheme_query` is taken when there is one.
std::optional<ColourSchemePreference> query_colour_scheme();

// Starts the query on a short-lived thread, so the window can open meanwhile; the next
// `query_colour_scheme` call waits for its answer instead of asking again.
void start_colour_scheme_query();

// The portal's reply text ("(<<uint32 1>>,)": 1 dark, 2 light, 0 none) and gsettings' reply
// ("'prefer-dark'"), parsed; absent when the text is neither form.
std::optional<ColourSchemePreference> parse_portal_reply(std::string_view reply);
std::optional<ColourSchemePreference> parse_gsettings_reply(std::string_view reply);

}  // namespace zarovadav2::platform
