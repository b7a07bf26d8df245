// The desktop's colour-scheme answers as gdbus and gsettings print them.

#include <gtest/gtest.h>

#include "platform/theme_query.hpp"

namespace zarovadav2::platform {
namespace {

using Preference = std::optional<ColourSchemePreference>;

TEST(ThemeQuery, RepliesOfThePortalAndOfGsettings) {
  // The number may sit inside two or three pairs of angle brackets. An unknown number, an empty
  // reply or one cut off before the number gives no value, which is distinct from NoPreference,
  // the answer for 0.
  const std::pair<std::string_view, Preference> portal[] = {
      {"(<<uint32 1>>,)\n", ColourSchemePreference::Dark},
      {"(<<<uint32 2>>>,)\n", ColourSchemePreference::Light},
      {"(<<uint32 0>>,)\n", ColourSchemePreference::NoPreference},
      {"(<<uint32 7>>,)\n", std::nullopt},
      {"", std::nullopt},
      {"uint32 ", std::nullopt},
  };
  for (const auto& [reply, expected] : portal)
    EXPECT_EQ(parse_portal_reply(reply), expected) << reply;
  // Here the reply is a quoted word with a line feed, and text such as an error message gives no
  // value.
  const std::pair<std::string_view, Preference> gsettings[] = {
      {"'prefer-dark'\n", ColourSchemePreference::Dark},
      {"'prefer-light'\n", ColourSchemePreference::Light},
      {"'default'\n", ColourSchemePreference::NoPreference},
      {"No such key\n", std::nullopt},
  };
  for (const auto& [reply, expected] : gsettings)
    EXPECT_EQ(parse_gsettings_reply(reply), expected) << reply;
}

}  // namespace
}  // namespace zarovadav2::platform
