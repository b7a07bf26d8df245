// Message boxes go to zenity as plain text; without zenity the text goes to the status line and
// the log instead.

#include <gtest/gtest.h>

#include "app/desktop.hpp"
#include "app/message_boxes.hpp"
#include "common/app_fixture.hpp"
#include "common/fake_zenity.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::app {
namespace {

TEST(MessageBoxes, MarkupInATextIsPassedAsPlainText) {
  testing_support::FakeZenity zenity;
  auto state = testing_support::new_state();
  show_message_box(*state, platform::MessageLevel::Warning, "T", "<b>file</b> & 'x'\nline");
  ASSERT_EQ(zenity.calls().size(), 1u);
  EXPECT_EQ(zenity.calls()[0], (std::vector<std::string>{"--warning", "--no-markup", "--title=T",
                                                         "--text=<b>file</b> & 'x'\nline"}));
  EXPECT_EQ(state->status_text, kReadyStatus) << "a shown box leaves the status line";
}

TEST(MessageBoxes, MissingZenityFallsBackToStatusAndLog) {
  testing_support::TempDir empty;
  testing_support::ScopedEnv path("PATH", empty.path().c_str());
  testing_support::LogLines logs;
  auto state = testing_support::new_state();
  show_message_box(*state, platform::MessageLevel::Error, "Load Selection Failed",
                   "Could not load selection:\nbroken");
  EXPECT_EQ(state->status_text, "Could not load selection: broken");
  EXPECT_TRUE(logs.contains(
      "error|zarovadav2::app::actions|Load Selection Failed: Could not load selection: broken"));
}

// The report's save dialog hands back the path as chosen; the selection's adds ".json" to a name
// typed without an extension (Save Selection's own tests).
TEST(MessageBoxes, ReportSaveDialogKeepsAPathWithoutExtension) {
  testing_support::FakeZenity zenity;
  zenity.choose("/srv/out/notes");
  const std::optional<std::filesystem::path> chosen =
      system_desktop()->save_file("Markdown Report", "md", "project_report.md");
  EXPECT_EQ(chosen, std::filesystem::path("/srv/out/notes"));
  ASSERT_EQ(zenity.calls().size(), 1u);
  EXPECT_EQ(zenity.calls()[0],
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                      "--filename=project_report.md",
                                      "--file-filter=Markdown Report | *.md"}));
}

}  // namespace
}  // namespace zarovadav2::app
