// Install Right-Click Menu and Remove Right-Click Menu through the action queue, into a private
// data folder.

#include <gtest/gtest.h>

#include "app/actions.hpp"
#include "app/desktop_entry_actions.hpp"
#include "common/app_fixture.hpp"
#include "common/temp_dir.hpp"
#include "platform/desktop_entry.hpp"

namespace zarovadav2::app {
namespace {

// Installs, reads the written entry back, then removes it, all through queued actions, so the
// status text and kind are tested together with the file on disk.
TEST(DesktopEntryActions, InstallThenRemoveThroughTheQueue) {
  testing_support::TempDir data;
  // Sends the entry into the temporary folder in place of the user's own data folder. It is
  // declared after `data`, so the variable is restored before that folder goes away.
  testing_support::ScopedEnv env("XDG_DATA_HOME", data.path().c_str());
  testing_support::LogLines logs;
  auto state = testing_support::new_state();
  push_action(*state, UiAction{UiAction::InstallContextMenu{}});
  process_actions(*state);
  EXPECT_EQ(state->status_text, kDesktopEntryInstalled);
  EXPECT_EQ(state->status_kind, StatusKind::Success);
  const std::filesystem::path entry = platform::desktop_entry_file(data.path());
  const std::string text = testing_support::read_file(entry);
  // The program's path differs from build to build, so the expected line is made with the same
  // quoting function. What is pinned is the shape: the quoted program, then `ui`, then `%f`, which
  // the desktop replaces with the chosen path.
  EXPECT_NE(
      text.find("Exec=" + *platform::quoted_exec_argument(*running_executable()) + " ui %f\n"),
      std::string::npos);
  // The MIME type of a folder, which makes the entry an offer for directories and not for files.
  EXPECT_NE(text.find("MimeType=inode/directory;\n"), std::string::npos);
  EXPECT_TRUE(
      logs.contains("info|zarovadav2::app::actions|" + std::string(kDesktopEntryInstalled)));

  // Two removals in one run: the second finds no entry and must still end in the removed text.
  push_action(*state, UiAction{UiAction::RemoveContextMenu{}});
  push_action(*state, UiAction{UiAction::RemoveContextMenu{}});
  process_actions(*state);
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(state->status_text, kDesktopEntryRemoved) << "removing twice is no failure";
}

TEST(DesktopEntryActions, InstallFailureNamesTheFile) {
  testing_support::TempDir data;
  // A plain file takes the name of the folder the entry needs, so the write fails whatever rights
  // the test runs with.
  data.write("applications", "a file where the folder belongs");
  testing_support::ScopedEnv env("XDG_DATA_HOME", data.path().c_str());
  auto state = testing_support::new_state();
  push_action(*state, UiAction{UiAction::InstallContextMenu{}});
  process_actions(*state);
  // Only the beginning is compared, because the system's own reason follows the path.
  EXPECT_TRUE(state->status_text.starts_with(
      "Context menu install failed: Failed to write the desktop entry " + data.path().string()))
      << state->status_text;
  EXPECT_EQ(state->status_kind, StatusKind::Error);
}

}  // namespace
}  // namespace zarovadav2::app
