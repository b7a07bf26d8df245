// Save Selection and Load Selection through the file dialogs (a zenity stand-in on PATH): the
// file's exact bytes from a scanned folder, the round trip, a file of another folder, every
// failure box, and files that try to leave the folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/actions.hpp"
#include "app/selection_actions.hpp"
#include "common/app_fixture.hpp"
#include "common/fake_zenity.hpp"
#include "common/temp_dir.hpp"
#include "tree/tree.hpp"

namespace zarovadav2::app {
namespace {

using testing_support::FakeZenity;
using testing_support::LogLines;
using testing_support::read_file;
using testing_support::TempDir;

class SelectionActions : public ::testing::Test {
 protected:
  // The files must exist before the scan starts, and the scan must finish before a test looks up
  // nodes. A failed assertion here keeps the test body from running. The scan leaves the files
  // Checked, which the tests use as their starting point.
  void SetUp() override {
    project_.write("a.txt", "alpha\n");
    project_.write("src/main.cpp", "int main() {}\n");
    project_.write("src/util.cpp", "int f() { return 1; }\n");
    state_ = testing_support::new_state();
    testing_support::start_scan(*state_, project_.path());
    ASSERT_TRUE(testing_support::run_frames_until_finished(*state_));
    ASSERT_TRUE(state_->root_node);
  }

  // Searches the nodes for the full path. A miss marks the test as failed but still returns 0, so
  // the caller goes on with the first node.
  std::size_t node(std::string_view relative) const {
    const std::filesystem::path path = project_.path() / std::string(relative);
    for (std::size_t i = 0; i < state_->tree.size(); ++i)
      if (state_->tree[i].path == path)
        return i;
    ADD_FAILURE() << relative;
    return 0;
  }
  records::CheckState check(std::string_view relative) const {
    return state_->tree[node(relative)].check;
  }
  // Changes this one mark only. Folders above keep their old mark until update_dir_check_states
  // runs or the test sets them too.
  void set(std::string_view relative, records::CheckState state) {
    state_->tree[node(relative)].check = state;
  }

  // Queues the action and handles it at once, so the status and marks can be read as soon as this
  // returns.
  void run(UiAction action) {
    push_action(*state_, std::move(action));
    process_actions(*state_);
  }

  TempDir project_;
  TempDir files_;
  FakeZenity zenity_;
  std::unique_ptr<AppState> state_;
};

TEST_F(SelectionActions, SaveWritesTheExactBytesAndLoadRestoresEveryMark) {
  set("a.txt", records::CheckState::Unchecked);
  set("src/util.cpp", records::CheckState::Unchecked);
  // One of the two files in src is now Unchecked, so this turns the folder Partial, the value
  // expected in the saved text.
  tree::update_dir_check_states(state_->tree, *state_->root_node);
  // The chosen name has no extension; saving adds .json to it.
  const std::filesystem::path file = files_.path() / "chosen";
  zenity_.choose(file);
  run(UiAction{UiAction::SaveSelection{}});
  const std::filesystem::path saved = files_.path() / "chosen.json";
  EXPECT_EQ(state_->status_text, "Selection saved to " + saved.string());
  EXPECT_EQ(state_->status_kind, StatusKind::Success);
  const std::vector<std::string> dialog = zenity_.calls().at(0);
  EXPECT_EQ(dialog, (std::vector<std::string>{
                        "--file-selection", "--save", "--confirm-overwrite",
                        "--filename=" + project_.path().filename().string() + "_selection.json",
                        "--file-filter=JSON Files | *.json"}));

  const std::string text = read_file(saved);
  // 14 is the length of the searched text, from the quote before timestamp to the quote that opens
  // its value, so stamp points at the first character of the value.
  const std::size_t stamp = text.find("\"timestamp\": \"") + 14;
  const std::string timestamp = text.substr(stamp, text.find('"', stamp) - stamp);
  // The time differs on each run, so it is copied from the file into the expected text and every
  // other byte is compared exactly. Paths are relative to the root, the root itself has no entry,
  // and no newline follows the last brace.
  EXPECT_EQ(text, "{\n  \"app_version\": \"2.0.1\",\n  \"timestamp\": \"" + timestamp +
                      "\",\n  \"root_path\": \"" + project_.path().string() +
                      "\",\n  \"selection\": {\n    \"a.txt\": \"Unchecked\",\n"
                      "    \"src\": \"Partial\",\n    \"src/main.cpp\": \"Checked\",\n"
                      "    \"src/util.cpp\": \"Unchecked\"\n  }\n}");

  set("a.txt", records::CheckState::Checked);
  set("src/util.cpp", records::CheckState::Checked);
  set("src", records::CheckState::Checked);
  // All marks were just set to Checked, so the Unchecked and Partial ones found after loading must
  // come from the file.
  zenity_.choose(saved);
  run(UiAction{UiAction::LoadSelection{}});
  EXPECT_EQ(state_->status_text, "Selection loaded from " + saved.string());
  EXPECT_EQ(check("a.txt"), records::CheckState::Unchecked);
  EXPECT_EQ(check("src"), records::CheckState::Partial);
  EXPECT_EQ(check("src/main.cpp"), records::CheckState::Checked);
  EXPECT_EQ(zenity_.calls().at(1),
            (std::vector<std::string>{"--file-selection", "--file-filter=JSON Files | *.json"}));
}

TEST_F(SelectionActions, AnotherRootWarnsThenAppliesByRelativePathAndRederivesFolders) {
  // The file contradicts itself on purpose: src is Checked while both files in it are Unchecked.
  // It also names a file the project lacks, and its odd version and timestamp do not stop it from
  // loading.
  const std::filesystem::path file = files_.write(
      "other.json",
      "{\"app_version\": \"9.9\", \"timestamp\": \"x\", \"root_path\": \"/elsewhere\",\n"
      " \"selection\": {\"src\": \"Checked\", \"src/main.cpp\": \"Unchecked\",\n"
      " \"src/util.cpp\": \"Unchecked\", \"missing.txt\": \"Checked\"}}");
  zenity_.choose(file);
  run(UiAction{UiAction::LoadSelection{}});
  EXPECT_EQ(state_->status_text, "Warning: Loaded selection for different root: /elsewhere");
  EXPECT_EQ(state_->status_kind, StatusKind::Warning);
  EXPECT_EQ(check("src"), records::CheckState::Unchecked) << "re-derived from its children";
  EXPECT_EQ(check("a.txt"), records::CheckState::Checked) << "not named: kept";
  const auto calls = zenity_.calls();
  // The first call is the file chooser and the second the warning box.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], (std::vector<std::string>{
                          "--warning", "--no-markup", "--title=Load Selection Warning",
                          "--text=The loaded selection file was created for a different "
                          "directory:\n\n/elsewhere\n\nSelection has been applied based on "
                          "matching relative paths."}));
}

TEST_F(SelectionActions, KeysThatLeaveTheFolderMatchNothing) {
  // The root matches the open folder, so no warning replaces the success status. Two keys would
  // reach a.txt if dot segments were resolved, which is why its mark is checked below. The escaped
  // key is valid text that names no node.
  const std::filesystem::path file = files_.write(
      "bad.json",
      "{\"app_version\": \"2.0.1\", \"timestamp\": \"x\", \"root_path\": \"" +
          project_.path().string() +
          "\", \"selection\": {\"../a.txt\": \"Unchecked\", \"/etc/passwd\": "
          "\"Unchecked\", \"src/../a.txt\": \"Unchecked\", \"\\u00ff\": \"Unchecked\"}}");
  zenity_.choose(file);
  run(UiAction{UiAction::LoadSelection{}});
  // Keys without a matching node are skipped and do not count as a failure.
  EXPECT_EQ(state_->status_kind, StatusKind::Success);
  EXPECT_EQ(check("a.txt"), records::CheckState::Checked);
  EXPECT_EQ(check("src/main.cpp"), records::CheckState::Checked);
}

TEST_F(SelectionActions, FailuresShowTheirStatusAndBoxAndLeaveTheTree) {
  struct Case {
    std::string content;
    // Only the beginning is compared, since the rest of the message varies with the file and the
    // error.
    std::string start;  // of the message after "Error loading selection: "
  };
  // In turn: required fields are absent, a mark has an unknown value, and the text is not JSON and
  // holds a byte that is not valid UTF-8.
  const std::vector<Case> cases = {
      {"{\"app_version\": \"2.0.1\", \"selection\": {}}", "Failed to parse selection file '"},
      {"{\"app_version\": \"2\", \"timestamp\": \"x\", \"root_path\": \"/\", \"selection\": "
       "{\"a.txt\": \"Maybe\"}}",
       "Failed to parse selection file '"},
      {"not json \xff", "Failed to parse selection file '"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path file = files_.write("broken.json", c.content);
    zenity_.choose(file);
    run(UiAction{UiAction::LoadSelection{}});
    EXPECT_TRUE(state_->status_text.starts_with("Error loading selection: " + c.start))
        << state_->status_text;
    EXPECT_EQ(state_->status_kind, StatusKind::Error);
    EXPECT_EQ(check("a.txt"), records::CheckState::Checked);
    // The chooser is called first, so the latest call is the error box.
    const std::vector<std::string> box = zenity_.calls().back();
    EXPECT_EQ(box.at(0), "--error");
    EXPECT_EQ(box.at(2), "--title=Load Selection Failed");
    EXPECT_TRUE(box.at(3).starts_with("--text=Could not load selection:\n" + c.start));
  }
  // A file that does not exist fails at opening, with a different message from the parse failures
  // above.
  zenity_.choose(files_.path() / "none.json");
  run(UiAction{UiAction::LoadSelection{}});
  EXPECT_TRUE(
      state_->status_text.starts_with("Error loading selection: Failed to open selection file '"))
      << state_->status_text;

  // Saving does not create missing parent folders, so the file cannot be created.
  zenity_.choose(files_.path() / "no" / "such" / "folder.json");
  run(UiAction{UiAction::SaveSelection{}});
  EXPECT_TRUE(
      state_->status_text.starts_with("Error saving selection: Failed to create selection file '"))
      << state_->status_text;
  EXPECT_EQ(zenity_.calls().back().at(2), "--title=Save Selection Failed");
}

TEST_F(SelectionActions, HugeFileIsRefusedBeforeItIsRead) {
  const std::filesystem::path file = files_.path() / "huge.json";
  files_.write("huge.json", "");
  // Resizing takes the file one byte past the limit without building its content in memory. The
  // added bytes read as zeros, which would give the parse message if they were read, so the open
  // message shows that the size was checked first.
  std::filesystem::resize_file(file, kMaxSelectionFileBytes + 1);
  zenity_.choose(file);
  run(UiAction{UiAction::LoadSelection{}});
  EXPECT_TRUE(
      state_->status_text.starts_with("Error loading selection: Failed to open selection file '"))
      << state_->status_text;
}

TEST_F(SelectionActions, CancelNoFolderAndNoZenity) {
  zenity_.cancel();
  run(UiAction{UiAction::SaveSelection{}});
  EXPECT_EQ(state_->status_text, "Save selection cancelled.");
  EXPECT_EQ(state_->status_kind, StatusKind::Info);
  zenity_.cancel();
  run(UiAction{UiAction::LoadSelection{}});
  EXPECT_EQ(state_->status_text, "Load selection cancelled.");

  // This state has no scanned folder. Both actions run in one pass and share one status line, so
  // what remains is the message of the load, which comes last.
  auto empty = testing_support::new_state();
  push_action(*empty, UiAction{UiAction::SaveSelection{}});
  push_action(*empty, UiAction{UiAction::LoadSelection{}});
  process_actions(*empty);
  EXPECT_EQ(empty->status_text, "No directory open to load selection into.");
  EXPECT_EQ(empty->status_kind, StatusKind::Warning);

  // No zenity at all: the dialog counts as cancelled, and a failure box falls back to the
  // status line and the log.
  testing_support::ScopedEnv no_path("PATH", files_.path().c_str());
  LogLines logs;
  run(UiAction{UiAction::LoadSelection{}});
  EXPECT_EQ(state_->status_text, "Load selection cancelled.");
}

TEST(SelectionFileName, DefaultName) {
  EXPECT_EQ(default_selection_file_name("/home/me/proj"), "proj_selection.json");
  EXPECT_EQ(default_selection_file_name("/home/me/proj/"), "proj_selection.json");
  // The root has no last component to build a name from, so a fixed name is used.
  EXPECT_EQ(default_selection_file_name("/"), "codebase_selection.json");
  // The last component is not valid UTF-8, which leads to the same fixed name.
  EXPECT_EQ(default_selection_file_name(std::string("/x/\xff")), "codebase_selection.json");
}

}  // namespace
}  // namespace zarovadav2::app
