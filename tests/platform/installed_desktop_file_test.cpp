// The desktop file `cmake --install` puts in share/applications against the entry the program
// writes for the user: the same file name and keys, with the installed program's name as Exec and
// shown in the menus.

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"
#include "platform/desktop_entry.hpp"

namespace zarovadav2::platform {
namespace {

void replace_once(std::string& text, std::string_view from, std::string_view to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(InstalledDesktopFile, IsTheUsersEntryForTheInstalledProgramShownInTheMenus) {
  std::string expected = *desktop_entry_text("parcelon-fast", true);
  replace_once(expected, "Exec=\"parcelon-fast\" ", "Exec=parcelon-fast ");
  replace_once(expected, "NoDisplay=true\n", "Categories=Development;\n");
  const std::filesystem::path installed =
      std::filesystem::path(PARCELON_BINARY_DIR) / "src" / desktop_entry_file("data").filename();
  EXPECT_EQ(testing_support::read_file(installed), expected);
}

}  // namespace
}  // namespace zarovadav2::platform
