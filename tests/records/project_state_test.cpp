/*
 * Pins the stored form of a project state, from the exact bytes written to the errors and log
 * lines around the file on disk. One sample state and its JSON text serve as a matched pair:
 * serializing the first must give the second, and parsing the second must give the first. The disk
 * tests then save and load under a temporary root, where the record lives at
 * .prcl/project_state.json. Refused saves are followed by a look at the disk, to show that
 * existing content stays as it was.
 */
#include "records/project_state.hpp"

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "common/log_capture.hpp"
#include "common/temp_dir.hpp"
#include "support/atomic_file.hpp"

namespace {

using namespace zarovadav2;
using records::ProjectState;
using records_testing::LogCapture;
using testing_support::TempDir;

// Must be kept in step with kSampleFile. The values are picked to exercise the writer: quotes
// inside a file name, a newline and a tab in the prompt, a negative preview size and a token
// budget that is set. The file names are deliberately not in sorted order, so a reader or writer
// that sorted them would fail the comparison.
ProjectState sample_state() {
  ProjectState state;
  state.app_version = "2.0.1";
  state.saved_at = "2025-03-07T14:05:09.500+01:00";
  state.root_path = "/home/u/p";
  state.selected_files = {"src/a.py", "b \"q\".py"};
  state.prompt_text = "Explain\n\tthis";
  state.report_options.max_tokens = 9000;
  state.report_options.max_file_size_preview = -1;
  return state;
}

// The key order, the two-space indent and the missing newline at the end are all part of the
// expected bytes. The text has 37 lines, and error positions in the tests below are counted from
// it, so a new option line shifts those numbers too.
constexpr std::string_view kSampleFile = R"({
  "app_version": "2.0.1",
  "saved_at": "2025-03-07T14:05:09.500+01:00",
  "root_path": "/home/u/p",
  "selected_files": [
    "src/a.py",
    "b \"q\".py"
  ],
  "prompt_text": "Explain\n\tthis",
  "report_options": {
    "backend": "Condensa",
    "execution_mode": "Internal",
    "format": "Xml",
    "include_stats": true,
    "include_contents": true,
    "include_hidden": true,
    "respect_gitignore": true,
    "use_default_ignores": true,
    "include_tests": true,
    "include_docs": true,
    "max_file_size_preview": -1,
    "security_check": false,
    "redact_secrets": true,
    "show_secret_findings_window": true,
    "write_secret_findings_file": false,
    "show_secret_indicators_in_tree": false,
    "model": "Gpt5",
    "compression": "None",
    "max_tokens": 9000,
    "include_prompt_above": true,
    "include_prompt_below": true,
    "convert_json_to_toon": false,
    "live_mode": false,
    "auto_copy_to_clipboard": true,
    "open_generated_output_window": true
  }
})";

// The error's message and first cause, "message / cause".
std::string describe(const support::Error& error) {
  // An error without causes gives "message / " with nothing after the slash, so a lost cause shows
  // up as a mismatch instead of reading front() of an empty list.
  return error.message() + " / " + (error.causes().empty() ? "" : error.causes().front());
}

TEST(ProjectState, WrittenByteForByte) {
  support::Result<std::string> bytes = records::serialize_project_state(sample_state());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, kSampleFile);
  ProjectState empty = sample_state();
  empty.selected_files.clear();
  // An empty list stays on one line as [], while a filled one puts each entry on its own line.
  EXPECT_NE(records::serialize_project_state(empty)->find("\"selected_files\": [],\n"),
            std::string::npos);
}

TEST(ProjectState, NewStateTakesNowAndTheFolderText) {
  // The byte 0xFF cannot occur in UTF-8, so the root path gets the replacement character U+FFFD,
  // which is EF BF BD. The selected files keep the order they were given in.
  ProjectState state = records::new_project_state("/home/u/p\xff", {"b", "a"}, "hi", {});
  EXPECT_EQ(state.app_version, "2.0.1");
  EXPECT_EQ(state.root_path, "/home/u/p\xEF\xBF\xBD");
  EXPECT_EQ(state.selected_files, (std::vector<std::string>{"b", "a"}));
  // The time is the current one, so only its shape can be checked: a fraction of 3, 6 or 9 digits
  // or none, then a numeric offset. A trailing Z would not match.
  EXPECT_TRUE(std::regex_match(
      state.saved_at,
      std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d)")))
      << state.saved_at;
}

TEST(ProjectState, ReaderCases) {
  EXPECT_EQ(*records::parse_project_state(kSampleFile), sample_state());
  // Positions count bytes from column 1 and name the last byte read. In the duplicate case the
  // first pair with its comma ends at column 23, and the second key fills columns 24 to 36, so the
  // error comes before its value is read. A tab counts as one column.
  const std::pair<std::string_view, std::string_view> errors[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n\t", "EOF while parsing a value at line 2 column 1"},
      {R"({"app_version":"2.0.1","saved_at":"x","root_path":"/p","selected_files":[],"report_options":[]})",
       "invalid length 0, expected struct ReportOptions with 25 elements at line 1 column 94"},
      {R"({"app_version":"2.0.1","app_version":"2.0.1"})",
       "duplicate field `app_version` at line 1 column 36"},
      {R"(["2.0.1","x","/p",[],"prompt"])",
       "invalid length 5, expected struct ProjectState with 6 elements at line 1 column 30"},
      {R"({"selected_files":"a.py"})",
       "invalid type: string \"a.py\", expected a sequence at line 1 column 24"},
  };
  for (const auto& [text, message] : errors) {
    support::Result<ProjectState> state = records::parse_project_state(text);
    ASSERT_FALSE(state) << text;
    EXPECT_EQ(state.error().message(), message) << text;
  }
  std::string no_prompt(kSampleFile);
  std::size_t prompt_line = no_prompt.find("  \"prompt_text\"");
  no_prompt.erase(prompt_line, no_prompt.find('\n', prompt_line) + 1 - prompt_line);
  EXPECT_EQ(records::parse_project_state(no_prompt).error().message(),
            "missing field `prompt_text` at line 36 column 1");
  std::string with_notes(kSampleFile);
  // Goes in right after the opening brace. An unknown key is skipped along with its nested value.
  with_notes.insert(1, "\"notes\": {\"any\": [true]},");
  EXPECT_TRUE(records::parse_project_state(with_notes));
  EXPECT_EQ(*records::parse_project_state(std::string(kSampleFile) + " \r\n\t"), sample_state());
}

TEST(ProjectState, MissingFileIsNotAnError) {
  TempDir root;
  LogCapture log;
  support::Result<std::optional<ProjectState>> loaded = records::load_project_state(root.path());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  // The path is looked up and logged at debug level; loading must not create the .prcl folder as a
  // side effect.
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"debug|zarovadav2::project_state|No project state found at " +
                                     (root.path() / ".prcl/project_state.json").string()});
  EXPECT_FALSE(std::filesystem::exists(root.path() / ".prcl"));
}

TEST(ProjectState, SaveAndLoadAgain) {
  TempDir root;
  ProjectState state = sample_state();
  // Three entries with a repeat come back as two, sorted, and the load message counts those two.
  // Parsing alone keeps the order, as the sample file shows, so this tidying belongs to the save
  // and load path.
  state.selected_files = {"b.py", "a.py", "b.py"};
  std::filesystem::path file = root.path() / ".prcl" / "project_state.json";
  {
    LogCapture log;
    support::Result<std::filesystem::path> saved = records::save_project_state(root.path(), state);
    ASSERT_TRUE(saved) << describe(saved.error());
    EXPECT_EQ(*saved, file);
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "info|zarovadav2::project_state|Project state saved successfully to " +
                             file.string()});
  }
  std::string first = testing_support::read_file(file);
  // Saving the same state again must give identical bytes, so nothing in the file may depend on
  // the time of the save.
  ASSERT_TRUE(records::save_project_state(root.path(), state));
  EXPECT_EQ(testing_support::read_file(file), first);

  LogCapture log;
  support::Result<std::optional<ProjectState>> loaded = records::load_project_state(root.path());
  ASSERT_TRUE(loaded && loaded->has_value());
  state.selected_files = {"a.py", "b.py"};
  EXPECT_EQ(**loaded, state);
  EXPECT_EQ(log.lines.back(),
            "info|zarovadav2::project_state|Project state loaded successfully from " +
                file.string() + " (2 selected files).");
}

TEST(ProjectState, LoadFailures) {
  TempDir root;
  std::filesystem::path file = root.path() / ".prcl" / "project_state.json";
  std::string shown = file.string();
  // The table holds a string_view of this string, so it has to be a named variable that outlives
  // the loop.
  std::string trailing = std::string(kSampleFile) + "x";
  const std::pair<std::string_view, std::string> cases[] = {
      {"   ", "Failed to parse " + shown + " / EOF while parsing a value at line 1 column 3"},
      {"{}", "Failed to parse " + shown + " / missing field `app_version` at line 1 column 2"},
      {trailing, "Failed to parse " + shown + " / trailing characters at line 37 column 2"},
      {"{\"prompt_text\":\"\xff\"}",
       "Failed to read " + shown + " / stream did not contain valid UTF-8"},
  };
  for (const auto& [content, expected] : cases) {
    root.write(".prcl/project_state.json", content);
    support::Result<std::optional<ProjectState>> loaded = records::load_project_state(root.path());
    ASSERT_FALSE(loaded) << content;
    EXPECT_EQ(describe(loaded.error()), expected);
  }
  std::filesystem::remove(file);
  // A folder in place of the file is a real error, unlike a file that is absent.
  std::filesystem::create_directory(file);
  support::Result<std::optional<ProjectState>> folder = records::load_project_state(root.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "Failed to read " + shown);
}

TEST(ProjectState, SaveRefusesWhatWouldLeaveTheFolder) {
  TempDir root;
  TempDir outside;
  root.write(".prcl", "a file");
  support::Result<std::filesystem::path> saved =
      records::save_project_state(root.path(), sample_state());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to create " + (root.path() / ".prcl").string());

  // Removing a symbolic link takes away the link itself and leaves its target, so outside can
  // still be inspected after each step.
  std::filesystem::remove(root.path() / ".prcl");
  std::filesystem::create_directory_symlink(outside.path(), root.path() / ".prcl");
  saved = records::save_project_state(root.path(), sample_state());
  ASSERT_FALSE(saved);
  EXPECT_EQ(describe(saved.error()), "Failed to create " + (root.path() / ".prcl").string() +
                                         " / Refusing to write through a symbolic link");
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));

  std::filesystem::remove(root.path() / ".prcl");
  std::filesystem::path target = outside.write("target.json", "kept");
  std::filesystem::create_directory(root.path() / ".prcl");
  // Here the folder is real and the file is the link, so the failure moves from creating to
  // writing. The target must keep its text.
  std::filesystem::create_symlink(target, root.path() / ".prcl" / "project_state.json");
  saved = records::save_project_state(root.path(), sample_state());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(),
            "Failed to write " + (root.path() / ".prcl" / "project_state.json").string());
  EXPECT_EQ(testing_support::read_file(target), "kept");
}

// A state is written only when it can be read back: a file of exactly the reader's cap is saved
// and loads again; one byte more (a prompt of quotes doubles in the file) is refused with the
// size and the cap, and the old file stays.
TEST(ProjectState, AStateLargerThanTheReaderTakesIsNotWritten) {
  TempDir root;
  ProjectState state = sample_state();
  state.prompt_text.clear();
  support::Result<std::string> frame = records::serialize_project_state(state);
  ASSERT_TRUE(frame);
  const std::size_t cap = support::kStoredRecordCap;
  // Each q takes one byte in the file, so the frame with its empty prompt plus this many letters
  // is exactly cap bytes.
  state.prompt_text.assign(cap - frame->size(), 'q');
  ASSERT_TRUE(records::save_project_state(root.path(), state));
  const std::filesystem::path file = root.path() / ".prcl/project_state.json";
  EXPECT_EQ(std::filesystem::file_size(file), cap);
  support::Result<std::optional<ProjectState>> loaded = records::load_project_state(root.path());
  ASSERT_TRUE(loaded) << describe(loaded.error());
  EXPECT_EQ(loaded->value().prompt_text.size(), state.prompt_text.size());

  root.write(".prcl/project_state.json", "old");
  state.prompt_text.push_back('q');
  support::Result<std::filesystem::path> saved = records::save_project_state(root.path(), state);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().render(), "Failed to write " + file.string() +
                                        "\n\nCaused by:\n    Project state of 67108865 bytes is "
                                        "larger than the 64 MiB (67108864 bytes) that can be "
                                        "read back");
  // Half the cap in quotes is 33554432 characters, but each is written as a backslash and a quote,
  // 67108864 bytes before the frame is added. The limit therefore applies to the written size and
  // not to the prompt's length.
  state.prompt_text.assign(cap / 2, '"');
  EXPECT_FALSE(records::save_project_state(root.path(), state));
  EXPECT_EQ(testing_support::read_file(file), "old");
  // The one entry is the old file, so a refused save leaves no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path() / ".prcl"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ProjectState, TextThatIsNotUtf8IsNotWritten) {
  TempDir root;
  root.write(".prcl/project_state.json", "old");
  ProjectState state = sample_state();
  // Unlike the root path of a new state, a file name is not repaired with U+FFFD. The save fails
  // at serializing, before the old file is touched.
  state.selected_files.push_back("bad\xff");
  support::Result<std::filesystem::path> saved = records::save_project_state(root.path(), state);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to serialize project state");
  EXPECT_EQ(testing_support::read_file(root.path() / ".prcl/project_state.json"), "old");
}

}  // namespace
