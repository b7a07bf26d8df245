// The window-state file: what a launch remembers, and what a broken file gives.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.hpp"
#include "ui/window_state.hpp"

namespace zarovadav2::ui {
namespace {

TEST(WindowState, RoundTripAndBrokenFiles) {
  testing_support::TempDir settings;
  WindowState state;
  state.x = 40;
  state.y = -20;
  state.width = 900;
  state.height = 650;
  state.left_panel_width = 412.5f;
  ASSERT_TRUE(save_window_state(settings.path() / "fresh", state).ok());
  const WindowState read = load_window_state(settings.path() / "fresh");
  EXPECT_EQ(read.x, 40);
  EXPECT_EQ(read.y, -20);
  EXPECT_EQ(read.width, 900);
  EXPECT_EQ(read.height, 650);
  EXPECT_EQ(read.left_panel_width, 412.5f);

  for (std::string_view broken :
       {"", "[1,2]", "{\"width\": \"wide\", \"height\": -3, \"x\": 5}", "{\"width\": 700"}) {
    const WindowState parsed = parse_window_state(broken);
    EXPECT_EQ(parsed.width, 1200) << broken;
    EXPECT_EQ(parsed.height, 800) << broken;
    EXPECT_FALSE(parsed.x) << "a position needs both coordinates: " << broken;
    EXPECT_FALSE(parsed.left_panel_width) << broken;
  }
  EXPECT_EQ(load_window_state(settings.path() / "missing").width, 1200);
}

// The settings folder's window state is read like the other stored records: a FIFO or a device in
// its place gives the defaults at once.
TEST(WindowState, AFifoOrADeviceInItsPlaceGivesTheDefaults) {
  testing_support::TempDir settings;
  settings.mkdir("fifo");
  ASSERT_EQ(::mkfifo(window_state_path(settings.path() / "fifo").c_str(), 0600), 0);
  settings.mkdir("zero");
  std::filesystem::create_symlink("/dev/zero", window_state_path(settings.path() / "zero"));
  for (const char* folder : {"fifo", "zero"})
    EXPECT_EQ(load_window_state(settings.path() / folder).width, 1200) << folder;
}

}  // namespace
}  // namespace zarovadav2::ui
