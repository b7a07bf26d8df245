/*
 * Checks how the check marks of a file tree are saved to a JSON selection file, read back, applied
 * to another tree, and turned into a list of paths for the command line. Tests build a small tree
 * in memory, save or load through a temporary folder, and then compare the file text, the marks,
 * the error messages and the log lines. Saving goes through a temporary file beside the target, so
 * several tests also look at what is left in the folder. Error and log texts are compared closely,
 * so a change of wording in the code under test fails here.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "common/app_fixture.hpp"
#include "common/file_size_limit.hpp"
#include "common/temp_dir.hpp"
#include "common/tree_fixture.hpp"
#include "tree/selection.hpp"

namespace zarovadav2::selection {
namespace {

using testing_support::FileSizeLimit;
using testing_support::TempDir;
using testing_support::TreeBuilder;

// The middle field of a captured log line, which has the form level|target|message.
constexpr const char* kTarget = "zarovadav2::selection";

// A folder src with two files, one checked and one not. src, app and util are indexes into
// tree().tree, not pointers. Only two marks are set by hand: app.py keeps the one add_file gives
// it, which the saved file shows to be Checked.
struct SampleTree {
  TreeBuilder builder;
  std::size_t src, app, util;
  explicit SampleTree(const std::filesystem::path& root) : builder(root) {
    src = builder.add_dir("src");
    app = builder.add_file("src/app.py");
    util = builder.add_file("src/util.py");
    builder.tree().tree[src].check = records::CheckState::Partial;
    builder.tree().tree[util].check = records::CheckState::Unchecked;
  }
  tree::TreeState& tree() { return builder.tree(); }
};

TEST(SelectionFile, SaveWritesEveryNodeBelowTheRoot) {
  TempDir dir;
  SampleTree sample("/projects/demo");
  testing_support::LogLines logs;
  const std::filesystem::path file = dir.path() / "sel.json";
  ASSERT_TRUE(tree::save_selection(sample.tree(), file).ok());
  const std::string text = testing_support::read_file(file);
  // The comparison stops at the opening quote of the timestamp, because its value differs from run
  // to run; the test parses it further down instead.
  EXPECT_TRUE(text.starts_with("{\n  \"app_version\": \"2.0.1\",\n  \"timestamp\": \""));
  EXPECT_NE(text.find("\"root_path\": \"/projects/demo\",\n  \"selection\": {\n"),
            std::string::npos);
  EXPECT_NE(text.find("    \"src\": \"Partial\""), std::string::npos);
  EXPECT_NE(text.find("    \"src/app.py\": \"Checked\""), std::string::npos);
  EXPECT_NE(text.find("    \"src/util.py\": \"Unchecked\""), std::string::npos);
  // The file ends with the closing brace, without a newline.
  EXPECT_EQ(text.back(), '}');
  // The three nodes are src and its two files; the root itself is neither counted nor written.
  EXPECT_TRUE(logs.contains(std::string("info|") + kTarget + "|Collected state for 3 nodes."));

  support::Result<tree::SelectionData> data = tree::read_selection_data(text);
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data->selection.size(), 3u);
  EXPECT_TRUE(support::parse_rfc3339(data->timestamp));
}

// A save killed before its rename left a temporary file beside the selection file; the next save
// there removes it, and leaves a live writer's and every other file.
TEST(SelectionFile, SaveRemovesTheTemporaryFilesOfKilledSaves) {
  TempDir dir;
  SampleTree sample("/projects/demo");
  // The number after the file name is the process id of the writer. 99999999 is above the highest
  // id Linux gives out, so no running process can own this file.
  const std::string stale = ".sel.json.99999999.0123456789abcdef.tmp";
  // This name carries the id of the test process itself, so its writer counts as alive.
  const std::string live = ".sel.json." + std::to_string(::getpid()) + ".0123456789abcdef.tmp";
  // All three files go through make_old, so it is the name that decides: a live writer's id or a
  // name of another form keeps a file from being removed.
  testing_support::make_old(dir.write(stale, "partial"));
  testing_support::make_old(dir.write(live, "partial"));
  testing_support::make_old(dir.write("notes.99999999.tmp", "mine"));
  ASSERT_TRUE(tree::save_selection(sample.tree(), dir.path() / "sel.json").ok());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / stale));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / live));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "notes.99999999.tmp"));
}

TEST(SelectionFile, EmptyRootSavesAnEmptyMap) {
  TempDir dir;
  TreeBuilder builder("/r");
  ASSERT_TRUE(tree::save_selection(builder.tree(), dir.path() / "s.json").ok());
  EXPECT_NE(testing_support::read_file(dir.path() / "s.json").find("\"selection\": {}"),
            std::string::npos);
}

TEST(SelectionFile, RoundTripIntoAnotherRootAppliesTheMarks) {
  TempDir dir;
  SampleTree saved("/projects/demo");
  const std::filesystem::path file = dir.path() / "sel.json";
  ASSERT_TRUE(tree::save_selection(saved.tree(), file).ok());

  // Another copy of the project, where util.py is gone and new.py is new.
  TreeBuilder other("/elsewhere/demo");
  // This src starts with the builder's own mark, so finding it Partial after the load shows that
  // the mark came from the file.
  std::size_t src = other.add_dir("src");
  std::size_t app = other.add_file("src/app.py");
  std::size_t added = other.add_file("src/new.py");
  testing_support::LogLines logs;
  support::Result<tree::SelectionData> loaded = tree::load_selection(other.tree(), file);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->root_path, "/projects/demo");  // the caller warns about the mismatch
  EXPECT_EQ(other.tree().tree[src].check, records::CheckState::Partial);
  EXPECT_EQ(other.tree().tree[app].check, records::CheckState::Checked);
  EXPECT_EQ(other.tree().tree[added].check, records::CheckState::Checked);  // no entry: unchanged
  // The one path not found is src/util.py, which the file names but this tree lacks. The two nodes
  // counted below are src and src/app.py; new.py has no entry and is not counted.
  EXPECT_TRUE(logs.contains(std::string("warn|") + kTarget +
                            "|1 paths from the selection file were not found in the current "
                            "directory structure."));
  EXPECT_TRUE(
      logs.contains(std::string("info|") + kTarget + "|Applied selection state to 2 nodes."));
}

TEST(SelectionFile, ReadErrorsNameTheFileAndLeaveTheTreeAlone) {
  TempDir dir;
  SampleTree sample("/r");
  // The object is complete but for its timestamp. That is known only once the object closes, so
  // the error points at the closing brace, the 60th character.
  const std::filesystem::path missing_field =
      dir.write("a.json", "{\"app_version\": \"2.0.1\", \"root_path\": \"/r\", \"selection\": {}}");
  support::Result<tree::SelectionData> loaded = tree::load_selection(sample.tree(), missing_field);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().message(), "Failed to parse selection file '" + missing_field.string() +
                                          "': missing field `timestamp` at line 1 column 60");
  EXPECT_EQ(sample.tree().tree[sample.util].check, records::CheckState::Unchecked);

  // Linux lets a folder be opened for reading and fails only at the read, yet the error expected
  // here is worded as a failure to open.
  support::Result<tree::SelectionData> folder = tree::load_selection(sample.tree(), dir.path());
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message(),
            "Failed to open selection file '" + dir.path().string() + "': Is a directory");

  // State names are case-sensitive: "checked" is refused where "Checked" is accepted.
  support::Result<tree::SelectionData> bad_state = tree::read_selection_data(
      R"({"app_version":"x","timestamp":"t","root_path":"r","selection":{"a":"checked"}})");
  ASSERT_FALSE(bad_state.ok());
  EXPECT_TRUE(bad_state.error().message().starts_with("unknown variant `checked`"));

  // The reader also takes the fields as an array, in the order app_version, timestamp, root_path,
  // selection, and a state as an object with the state's name as key and null as value. An array
  // with fewer than four elements is an error that gives its length.
  support::Result<tree::SelectionData> array_form =
      tree::read_selection_data(R"(["2.0.1", "t", "/r", {"a": {"Partial": null}}])");
  ASSERT_TRUE(array_form.ok());
  EXPECT_EQ(array_form->selection.at("a"), records::CheckState::Partial);
  support::Result<tree::SelectionData> short_array = tree::read_selection_data(R"(["2.0.1", "t"])");
  ASSERT_FALSE(short_array.ok());
  EXPECT_TRUE(short_array.error().message().starts_with(
      "invalid length 2, expected struct SelectionData with 4 elements"));
}

TEST(SelectionFile, SaveFailsWithTheCreateErrorAndNeverFollowsALink) {
  TempDir dir;
  SampleTree sample("/r");
  // Saving does not create a missing parent folder; it fails with an error that names the full
  // path.
  const std::filesystem::path no_folder = dir.path() / "missing" / "s.json";
  support::Result<void> saved = tree::save_selection(sample.tree(), no_folder);
  ASSERT_FALSE(saved.ok());
  EXPECT_TRUE(saved.error().message().starts_with("Failed to create selection file '" +
                                                  no_folder.string() + "': "));

  // With a link at the target path the save must fail, and the file behind the link must keep its
  // content.
  const std::filesystem::path target = dir.write("target.txt", "keep");
  std::filesystem::create_symlink(target, dir.path() / "link.json");
  EXPECT_FALSE(tree::save_selection(sample.tree(), dir.path() / "link.json").ok());
  EXPECT_EQ(testing_support::read_file(target), "keep");

  TreeBuilder rootless("/r");
  // The tree holds no node 7. The folder does exist, so the error can only come from the check of
  // the root id.
  rootless.tree().root_node = 7;
  EXPECT_EQ(tree::save_selection(rootless.tree(), dir.path() / "x.json").error().message(),
            "Invalid root node ID during save.");
}

// A file that can be made but not filled: the process's file-size limit stops the write (the
// signal it raises is ignored, so the write fails with "File too large" instead).
TEST(SelectionFile, SaveFailsWithTheWriteErrorWhenTheFileCannotBeFilled) {
  TempDir dir;
  SampleTree sample("/r");
  const std::filesystem::path file = dir.path() / "s.json";
  // The result is declared outside the block so that it outlives the limit, which ends with the
  // block and so does not hold for the checks that follow.
  support::Result<void> saved;
  {
    // Sixteen bytes are too few for even the first key: brace, newline, two spaces and
    // "app_version" with its quotes make 17. The write therefore fails after the file has been
    // created.
    FileSizeLimit limit(16);
    saved = tree::save_selection(sample.tree(), file);
  }
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message(), "Failed to serialize or write selection data: File too large");
  // A failed save leaves nothing at the target path, so a reader never finds a file cut short.
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            0);  // no temporary file left behind
}

TEST(SelectionFile, CommandLinePathsAreCheckedExistingFilesInsideTheRoot) {
  // A second temporary folder, so that the link made below leads to a file that exists but lies
  // outside the root.
  TempDir outside;
  outside.write("secret.txt", "outside");
  TempDir dir;
  const std::filesystem::path root = dir.path() / "project";
  dir.write("project/src/app.py", "x");
  dir.write("project/src/util.py", "x");
  dir.write("project/diff..side", "x");
  dir.write("project/README.md", "x");
  dir.mkdir("project/docs");
  std::filesystem::create_symlink(outside.path() / "secret.txt", root / "leak.txt");
  // Only checked entries that name an existing file inside the root are kept, so README.md
  // (Unchecked), src (Partial), docs (a folder) and gone.py drop out. "diff..side" stays, because
  // its dots are part of a name and not a parent step. The root_path differs from the root in use
  // and does not stop the load.
  const std::string json = R"({
  "app_version": "2.0.1",
  "timestamp": "2025-01-01T00:00:00+00:00",
  "root_path": "/somewhere/else",
  "selection": {
    "src/app.py": "Checked",
    "src\\util.py": "Checked",
    "diff..side": "Checked",
    "README.md": "Unchecked",
    "src": "Partial",
    "docs": "Checked",
    "gone.py": "Checked",
    "../outside/secret.txt": "Checked",
    "src/../../escape": "Checked",
    "/etc/passwd": "Checked",
    "C:\\Windows\\win.ini": "Checked",
    "leak.txt": "Checked"
  }
})";
  const std::filesystem::path file = dir.write("selection.json", json);
  testing_support::LogLines logs;
  support::Result<std::vector<std::string>> paths = tree::load_selection_paths(root, file);
  ASSERT_TRUE(paths.ok()) << paths.error().message();
  EXPECT_EQ(*paths, (std::vector<std::string>{"diff..side", "src/app.py", "src/util.py"}));
  EXPECT_TRUE(logs.contains(std::string("info|") + kTarget + "|Loading CLI selection paths from " +
                            file.string()));
  EXPECT_TRUE(logs.contains(std::string("debug|") + kTarget +
                            "|Skipping selection entry '/etc/passwd': it leaves the folder."));
  EXPECT_TRUE(logs.contains(std::string("debug|") + kTarget +
                            "|Skipping selection entry 'leak.txt': it resolves outside the "
                            "folder."));

  support::Result<std::vector<std::string>> missing =
      tree::load_selection_paths(root, dir.path() / "nope.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Failed to open selection file '" +
                                           (dir.path() / "nope.json").string() +
                                           "': No such file or directory");
}

}  // namespace
}  // namespace zarovadav2::selection
