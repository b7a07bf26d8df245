// The desktop entry for "Open with": its exact text with a program path full of characters the
// Exec rules reserve, where Install writes it, and Remove.

#include "platform/desktop_entry.hpp"

#include <gtest/gtest.h>

#include "common/temp_dir.hpp"

namespace zarovadav2::platform {
namespace {

using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The expected Exec value is escaped twice. Exec quoting first puts a backslash before a double
// quote, dollar sign, backtick or backslash, then the rule for string values doubles each
// backslash. So the single backslash in a\b becomes two, then four, while a quote ends up behind
// two. The percent sign is doubled instead, because a single one starts a field code such as the
// %f after the path. Spaces and the apostrophe stand as they are inside the double quotes.
TEST(DesktopEntry, ExactTextQuotesThePathByTheExecRules) {
  support::Result<std::string> text =
      desktop_entry_text("/opt/my apps/it's \"x\" 100% $HOME `q` a\\b/parcelon-fast", true);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Open with Parcelon v2\n"
            "Comment=Open a folder in Parcelon Zidi\n"
            "Exec=\"/opt/my apps/it's \\\\\"x\\\\\" 100%% \\\\$HOME \\\\`q\\\\` "
            "a\\\\\\\\b/parcelon-fast\" "
            "ui %f\n"
            "Icon=zarovadav2\n"
            "MimeType=inode/directory;\n"
            "Terminal=false\n"
            "NoDisplay=true\n");
}

TEST(DesktopEntry, ControlCharactersAreEscapedAndInvalidPathsRefused) {
  // A raw line feed would end the Exec line early, so it has to come out as a backslash and the
  // letter n.
  EXPECT_EQ(*quoted_exec_argument("/a\nb\tc"), "\"/a\\nb\\tc\"");
  support::Result<std::string> bad = quoted_exec_argument(std::string("/a/\xff"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "The program's path is not valid UTF-8");
}

TEST(DesktopEntry, DataFolderFollowsXdgDataHomeElseHome) {
  {
    // The inner block ends this override before the next one sets the same variable.
    ScopedEnv data("XDG_DATA_HOME", "/x/data");
    EXPECT_EQ(*user_data_folder(), "/x/data");
  }
  ScopedEnv relative("XDG_DATA_HOME", "relative/data");
  // HOME is set too, so the fallback does not depend on who runs the test.
  ScopedEnv home("HOME", "/home/me");
  EXPECT_EQ(*user_data_folder(), "/home/me/.local/share") << "a relative value is ignored";
}

TEST(DesktopEntry, InstallWritesEntryAndIconAndRemoveDeletesThem) {
  TempDir dir;
  const std::filesystem::path icon = dir.write("icon.png", "PNG bytes");
  const std::filesystem::path data = dir.path() / "data";
  // The data folder does not exist yet, so installing has to create it and the folders below it.
  ASSERT_TRUE(install_desktop_entry("/usr/bin/parcelon-fast", icon, data).ok());
  const std::filesystem::path entry = data / "applications" / "zarovadav2.desktop";
  EXPECT_EQ(read_file(entry), *desktop_entry_text("/usr/bin/parcelon-fast", true));
  EXPECT_EQ(read_file(desktop_icon_file(data)), "PNG bytes");
  ASSERT_TRUE(install_desktop_entry("/new/place/parcelon-fast", std::nullopt, data).ok());
  EXPECT_NE(read_file(entry).find("Exec=\"/new/place/parcelon-fast\" ui %f\n"), std::string::npos)
      << "installing again replaces the entry";
  ASSERT_TRUE(remove_desktop_entry(data).ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(std::filesystem::exists(desktop_icon_file(data)));
  // The second removal finds nothing left and still succeeds, so callers may repeat it.
  EXPECT_TRUE(remove_desktop_entry(data).ok()) << "nothing there is no failure";
}

TEST(DesktopEntry, UnwritableFolderFailsWithThePath) {
  TempDir dir;
  // A plain file in the folder's place blocks the write even for root, whom permission bits would
  // not stop.
  dir.write("data", "a file, not a folder");
  support::Result<void> installed = install_desktop_entry("/p", std::nullopt, dir.path() / "data");
  ASSERT_FALSE(installed.ok());
  EXPECT_TRUE(installed.error().message().starts_with("Failed to write the desktop entry "))
      << installed.error().message();
}

}  // namespace
}  // namespace zarovadav2::platform
