/*
 * Checks the settings record from its JSON text to its file under the home folder, and the calls
 * that change it in memory. Serializing and parsing are tested on strings first; load_config and
 * save_config then run against a temporary HOME, with their log lines captured as
 * "level|target|message". Loading does not fail: a missing or broken file is logged and gives the
 * factory record. Saving reports its failures and leaves the old file whole, and it keeps a copy
 * of a file it could not read before replacing it.
 */
#include "records/config.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "common/file_size_limit.hpp"
#include "common/log_capture.hpp"
#include "common/temp_dir.hpp"

namespace {

using namespace zarovadav2;
using records::AppConfig;
using records_testing::LogCapture;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The exact bytes of a default record: two spaces of indentation, a fixed key order and no line
// feed at the end. The order matters beyond looks, because the reader also accepts the values as
// an array by position.
constexpr std::string_view kFactoryFile = R"({
  "theme": "system",
  "ui_scale_percent": 110,
  "ui_contrast_percent": 100,
  "analytics_enabled": true,
  "auto_expand_limit": 100,
  "max_file_size_preview": 1048576,
  "show_hidden_files": true,
  "respect_gitignore": true,
  "use_default_ignores": true,
  "include_tests": true,
  "include_docs": true,
  "respect_wbtignore": true,
  "export_format": "xml",
  "export_include_stats": true,
  "export_include_contents": true,
  "context_backend": "condensa",
  "context_execution_mode": "internal",
  "context_model": "gpt5",
  "context_compression": "none",
  "context_max_tokens": null,
  "context_security_check": false,
  "context_redact_secrets": true,
  "show_secret_findings_window": true,
  "write_secret_findings_file": false,
  "show_secret_indicators_in_tree": false,
  "context_include_prompt_above": true,
  "context_include_prompt_below": true,
  "context_convert_json_to_toon": false,
  "context_live_mode": false,
  "context_auto_copy_to_clipboard": true,
  "context_open_generated_output_window": true,
  "recent_projects": [],
  "external_scan_cli_path": null
})";

// Gives an empty string when the text parses, so accepted and refused input can be checked with
// the same comparison.
std::string parse_error(std::string_view text) {
  support::Result<AppConfig> config = records::parse_app_config(text);
  return config ? "" : config.error().message();
}

TEST(AppConfigFile, FactoryRecordIsWrittenByteForByte) {
  support::Result<std::string> bytes = records::serialize_app_config(AppConfig{});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, kFactoryFile);
}

TEST(AppConfigFile, FullRecordRoundTrips) {
  AppConfig config;
  // Quotes and backslashes must be escaped, while the accented letter is written as plain UTF-8.
  config.theme = "dark \"quoted\" \\ é";
  // The numbers here and below sit at the ends of their types: the largest u16, the largest u64
  // and the smallest i64. The last is written as a subtraction because 9223372036854775808 without
  // its sign does not fit the signed type.
  config.ui_scale_percent = 65535;
  config.auto_expand_limit = 18446744073709551615u;
  config.max_file_size_preview = -9223372036854775807 - 1;
  config.export_format = "XML";
  // Zero is a value of its own and must not come back as null, which means no limit was set.
  config.context_max_tokens = 0;
  config.recent_projects = {"/home/u/a b", "/srv/ü"};
  config.external_scan_cli_path = "/opt/condensa";
  support::Result<std::string> bytes = records::serialize_app_config(config);
  ASSERT_TRUE(bytes);
  // A filled list puts one path on each line, four spaces deep; the empty list of the factory
  // record stays on one line as [].
  EXPECT_NE(bytes->find("  \"recent_projects\": [\n    \"/home/u/a b\",\n    \"/srv/ü\"\n  ],\n"),
            std::string::npos);
  EXPECT_NE(bytes->find(R"("theme": "dark \"quoted\" \\ é")"), std::string::npos);
  support::Result<AppConfig> back = records::parse_app_config(*bytes);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, config);
}

TEST(AppConfigFile, ReaderCases) {
  // Missing fields take their defaults, so an empty object or an empty array is a complete
  // settings file.
  EXPECT_EQ(parse_error("{}"), "");
  EXPECT_EQ(parse_error(" [ ] "), "");
  EXPECT_EQ(*records::parse_app_config("[]"), AppConfig{});
  support::Result<AppConfig> dark = records::parse_app_config(R"({"theme":"dark"})");
  AppConfig expected;
  expected.theme = "dark";
  EXPECT_EQ(*dark, expected);
  // Array values go to the fields in the order of the factory file: theme, then scale, then
  // contrast. The fields after the last given value keep their defaults.
  support::Result<AppConfig> by_position = records::parse_app_config(R"(["light", 90, 120])");
  ASSERT_TRUE(by_position);
  EXPECT_EQ(by_position->ui_contrast_percent, 120);
  EXPECT_TRUE(by_position->analytics_enabled);
  // Unknown keys are skipped with everything nested in them. The export format is kept as free
  // text, so a word the program may not know is no parse error.
  EXPECT_EQ(parse_error(R"({"future_key":{"nested":[1,{"a":null}]},"export_format":"pdf"})"), "");
  EXPECT_EQ(records::parse_app_config(R"({"export_format":"XML"})")->export_format, "XML");
  EXPECT_EQ(records::parse_app_config(R"({"context_max_tokens":null})")->context_max_tokens,
            std::nullopt);

  // The column is mostly that of the last character of the offending token: 65536 fills columns 21
  // to 25, so the error is at 25. A number of the wrong size is an invalid value, but one with a
  // fraction or an exponent is an invalid type, even 1e2. 9223372036854775808 still fits u64 and
  // is reported as an integer out of range; 18446744073709551616 fits no integer type and is
  // reported as floating point.
  const std::pair<std::string_view, std::string_view> errors[] = {
      {R"({"theme":"a","theme":"b"})", "duplicate field `theme` at line 1 column 20"},
      {R"({"ui_scale_percent":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 25"},
      {R"({"ui_scale_percent":-1})",
       "invalid value: integer `-1`, expected u16 at line 1 column 22"},
      {R"({"ui_scale_percent":1.0})",
       "invalid type: floating point `1.0`, expected u16 at line 1 column 23"},
      {R"({"ui_scale_percent":1e2})",
       "invalid type: floating point `100.0`, expected u16 at line 1 column 23"},
      {R"({"analytics_enabled":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 27"},
      {R"({"theme":null})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"recent_projects":null})",
       "invalid type: null, expected a sequence at line 1 column 23"},
      {R"({"recent_projects":[1]})",
       "invalid type: integer `1`, expected path string at line 1 column 21"},
      {R"({"external_scan_cli_path":true})",
       "invalid type: boolean `true`, expected path string at line 1 column 30"},
      {R"({"context_max_tokens":"5"})",
       "invalid type: string \"5\", expected u32 at line 1 column 25"},
      {R"({"max_file_size_preview":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 44"},
      {R"({"auto_expand_limit":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 41"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"theme":"dark")", "EOF while parsing an object at line 1 column 15"},
      {"\"dark\"", "invalid type: string \"dark\", expected struct AppConfig at line 1 column 6"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const auto& [text, message] : errors)
    EXPECT_EQ(parse_error(text), message) << text;

  // Thirty-four values, one more than there are fields. The null in second place is met first,
  // where a number belongs, so the complaint is about its type and not about the length.
  std::string too_long = "[\"system\"";
  for (int i = 1; i < 34; ++i)
    too_long += ",null";
  EXPECT_EQ(parse_error(too_long + "]").substr(0, 19), "invalid type: null,");
  std::string long_valid(kFactoryFile);
  // The ordered variant keeps the keys as written. The plain json type sorts them by name, which
  // would put the values in the wrong positions.
  auto values = nlohmann::ordered_json::parse(long_valid);
  std::string as_array = "[";
  for (auto& [key, value] : values.items())
    (void)key, as_array += value.dump() + ",";
  // All 33 fields are filled correctly, so now the extra value itself is what gets refused.
  EXPECT_EQ(parse_error(as_array + "1]").substr(0, 19), "trailing characters");
}

TEST(AppConfigFile, InvalidUtf8PathCannotBeWritten) {
  AppConfig config;
  // The byte 0xff cannot occur in UTF-8. A Linux path may hold it but JSON text may not, so the
  // whole record is refused instead of being written with an altered path.
  config.external_scan_cli_path = std::filesystem::path("/opt/\xff");
  support::Result<std::string> bytes = records::serialize_app_config(config);
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), "path contains invalid UTF-8 characters");
}

// Points HOME at a temporary folder. The order of the members matters: the variable and the file
// path are built from home, and on destruction the variable's guard goes before the folder it
// names. Neither the settings folder nor the file exists until a test makes it.
class SettingsFolderTest : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv home_variable{"HOME", home.path().c_str()};
  std::filesystem::path file = home.path() / ".zarovadav2" / "config.json";
};

TEST_F(SettingsFolderTest, ConfigPathFollowsHomeOrThePasswordEntry) {
  EXPECT_EQ(*records::config_path(), home.path() / ".zarovadav2");
  // With no HOME the path comes from elsewhere and depends on the account running the test, so
  // just its last part is compared.
  ScopedEnv unset("HOME", nullptr);
  support::Result<std::filesystem::path> fallback = records::config_path();
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->filename(), ".zarovadav2");
  // An empty HOME counts as unset. Used as it stands, it would give a path relative to the working
  // directory.
  ScopedEnv empty("HOME", "");
  EXPECT_EQ(*records::config_path(), *fallback);
}

TEST_F(SettingsFolderTest, MissingFileGivesDefaultsAndCreatesNothing) {
  LogCapture log;
  EXPECT_EQ(records::load_config(), AppConfig{});
  // The whole list of lines is compared, so a missing file must be logged as information, once,
  // with no warning or error beside it.
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"info|zarovadav2::config|Config file not found at " +
                                     file.string() + ". Using defaults."});
  // Not even the folder may appear, since merely starting the program should leave the home folder
  // alone.
  EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST_F(SettingsFolderTest, SaveCreatesTheFolderAndRepeatsItsBytes) {
  AppConfig config;
  config.theme = "dark";
  {
    // The block ends this capture before the second save, whose lines would otherwise be mixed in.
    LogCapture log;
    ASSERT_TRUE(records::save_config(config));
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{
                  "info|zarovadav2::config|Attempting to save configuration to " + file.string(),
                  "info|zarovadav2::config|Configuration saved successfully."}));
  }
  std::string first = testing_support::read_file(file);
  ASSERT_TRUE(records::save_config(config));
  EXPECT_EQ(testing_support::read_file(file), first);
  // The settings file is alone in its folder: no temporary file is left behind, and a readable old
  // file is not copied aside.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

  LogCapture log;
  EXPECT_EQ(records::load_config(), config);
  EXPECT_EQ(log.lines.back(), "info|zarovadav2::config|Configuration loaded successfully.");
}

TEST_F(SettingsFolderTest, UnreadableFilesGiveTheFactoryRecord) {
  // Positions count differently from parse_app_config for some errors: the repeated theme is at
  // column 21 here and at 20 in ReaderCases, for the same text. Both numbers are fixed by the
  // tests. The second case is a file cut off in the middle of a key, as an interrupted write would
  // leave it.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"theme": "dark", "ui_sc)", "EOF while parsing a string at line 1 column 24"},
      {"{\"theme\": \"dark\"}\n}", "trailing characters at line 2 column 1"},
      {R"({"theme": "dark", "analytics_enabled": 1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 41"},
      {R"({"theme":"a","theme":"b"})", "duplicate field `theme` at line 1 column 21"},
  };
  for (const auto& [content, reason] : cases) {
    home.write(".zarovadav2/config.json", content);
    LogCapture log;
    // The valid "dark" in some cases is dropped with the rest; a broken file is not used in part.
    EXPECT_EQ(records::load_config(), AppConfig{}) << content;
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "error|zarovadav2::config|Failed to parse config file " +
                                file.string() + ": " + std::string(reason) + ". Using defaults.");
  }

  // A folder in place of the file can be opened for reading on Linux, and the read is what fails.
  // The message therefore speaks of parsing and not of opening.
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  LogCapture log;
  EXPECT_EQ(records::load_config(), AppConfig{});
  EXPECT_EQ(log.lines.back(), "error|zarovadav2::config|Failed to parse config file " +
                                  file.string() + ": Is a directory. Using defaults.");
}

TEST_F(SettingsFolderTest, UnopenableFileGivesTheFactoryRecord) {
  // Root may open a file whatever its mode, so the failure under test could not occur.
  if (::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind root";
  // The content is valid, so getting the factory record shows that the file was not read. It must
  // be written before the mode is set to zero.
  home.write(".zarovadav2/config.json", R"({"theme":"dark"})");
  ::chmod(file.c_str(), 0);
  LogCapture log;
  EXPECT_EQ(records::load_config(), AppConfig{});
  EXPECT_EQ(log.lines.back(), "error|zarovadav2::config|Failed to open config file " +
                                  file.string() + ": Permission denied. Using defaults.");
}

TEST_F(SettingsFolderTest, SaveFailuresLeaveTheOldFile) {
  home.write(".zarovadav2/config.json", "old");
  AppConfig config;
  // The record fails to serialize, and that must happen before the old file is touched.
  config.external_scan_cli_path = std::filesystem::path("/opt/\xff");
  support::Result<void> saved = records::save_config(config);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(),
            "Failed to serialize or write config: path contains invalid UTF-8 characters");
  EXPECT_EQ(testing_support::read_file(file), "old");

  std::filesystem::path elsewhere = home.write("elsewhere.json", "kept");
  std::filesystem::remove(file);
  // The link replaces the settings file itself. Saving through it would overwrite a file somewhere
  // else, so the save refuses and the target keeps its content.
  std::filesystem::create_symlink(elsewhere, file);
  saved = records::save_config(AppConfig{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to create config file " + file.string() +
                                         ": Refusing to write through a symbolic link");
  EXPECT_EQ(testing_support::read_file(elsewhere), "kept");
}

// A settings folder linked from elsewhere (a dotfiles checkout) is the user's own choice: the save
// goes through the link, while a link at config.json itself is still refused above.
TEST_F(SettingsFolderTest, ALinkedSettingsFolderIsSavedThrough) {
  const std::filesystem::path dotfiles = home.path() / "dotfiles" / "zarovadav2";
  std::filesystem::create_directories(dotfiles);
  // The link must stand before the save, which would otherwise create a real folder of that name.
  std::filesystem::create_directory_symlink(dotfiles, file.parent_path());
  AppConfig config;
  config.theme = "dark";
  ASSERT_TRUE(records::save_config(config));
  // The folder link must survive the save, and the file must land in the folder it leads to.
  EXPECT_TRUE(std::filesystem::is_symlink(file.parent_path()));
  EXPECT_EQ(records::load_config().theme, "dark");
  EXPECT_TRUE(std::filesystem::is_regular_file(dotfiles / "config.json"));
}

// The file's write failing half-way (as on a full disk) is a write failure, told apart from a
// file that cannot be made; the old file stays whole.
TEST_F(SettingsFolderTest, AWriteThatFailsHalfWayIsAWriteFailure) {
  home.write(".zarovadav2/config.json", R"({"theme":"dark"})");
  support::Result<void> saved;
  {
    // The factory record is much longer than 64 bytes, so the write starts and then fails. The
    // limit ends with the block, before the checks and any output of theirs.
    testing_support::FileSizeLimit limit(64);
    saved = records::save_config(AppConfig{});
  }
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "Failed to serialize or write config: File too large");
  EXPECT_EQ(testing_support::read_file(file), R"({"theme":"dark"})");
  // The half-written file is gone too. The old file was readable, so no copy of it is expected
  // either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

// A hand-edited file with a typo: loading writes nothing, and the first save keeps the original
// bytes beside it (named in a warning) before it replaces the file.
TEST_F(SettingsFolderTest, UnreadableFileIsKeptBeforeTheFirstSaveReplacesIt) {
  // The comma after the last path is the typo: valid to the eye, but not JSON.
  const std::string typo = "{\"theme\": \"dark\", \"recent_projects\": [\"/srv/a\",]}\n";
  home.write(".zarovadav2/config.json", typo);
  EXPECT_EQ(records::load_config(), AppConfig{});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
      << "loading never writes";

  LogCapture log;
  ASSERT_TRUE(records::save_config(AppConfig{}));
  // Whatever lies in the folder besides the settings file is taken for a kept copy, so a forgotten
  // temporary file would also break the count.
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path() != file)
      copies.push_back(entry.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  // The name after this prefix is left open, as a second copy needs a different one.
  EXPECT_EQ(copies[0].filename().string().rfind("config.json.unreadable-", 0), 0u);
  EXPECT_EQ(testing_support::read_file(copies[0]), typo) << "the original bytes, unchanged";
  // The warning is the second line, after the one announcing the save, and names the copy so that
  // the user can find it.
  EXPECT_EQ(log.lines[1], "warn|zarovadav2::config|Settings file " + file.string() +
                              " could not be read; its content is kept in " + copies[0].string() +
                              " before it is replaced.");
  EXPECT_EQ(records::load_config(), AppConfig{}) << "the new file reads";

  // Later saves over a readable file keep no further copies; a second broken file gets its own.
  ASSERT_TRUE(records::save_config(AppConfig{}));
  home.write(".zarovadav2/config.json", "not json");
  ASSERT_TRUE(records::save_config(AppConfig{}));
  // Three files: the current settings and one copy for each of the two broken files. The save
  // between them replaced a readable file and added nothing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 3);
}

TEST_F(SettingsFolderTest, UnopenableFileIsKeptBeforeTheSave) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind root";
  home.write(".zarovadav2/config.json", R"({"theme":"dark"})");
  ::chmod(file.c_str(), 0);
  ASSERT_TRUE(records::save_config(AppConfig{}));
  // The old file cannot be opened to copy its bytes, yet it must still be there beside the new
  // one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 2);
}

TEST_F(SettingsFolderTest, FolderThatCannotBeCreated) {
  // A plain file takes the folder's name, so creating the folder fails before any settings are
  // written.
  home.write(".zarovadav2", "a file where the folder belongs");
  support::Result<void> saved = records::save_config(AppConfig{});
  ASSERT_FALSE(saved);
  // The system's reason follows the colon and is not compared.
  EXPECT_EQ(saved.error().message().rfind(
                "Failed to create config directory " + file.parent_path().string() + ": ", 0),
            0u)
      << saved.error().message();
}

TEST(StoreContextSettings, CopiesOptionsAsWords) {
  AppConfig config;
  config.theme = "light";
  config.recent_projects = {"/a"};
  // The values set here differ from the factory record, so a field that was not copied would show.
  // Theme and recent projects have no part in the options and must stay as they are.
  records::ReportOptions options;
  options.format = records::OutputFormat::Markdown;
  options.backend = records::ContextBackend::Legacy;
  options.execution_mode = records::ExecutionMode::Cli;
  options.model = records::TokenizerModel::Gpt4o;
  options.compression = records::CompressionLevel::Extreme;
  options.max_tokens = 1234;
  options.security_check = true;
  options.live_mode = true;
  options.include_hidden = false;
  records::store_context_settings(config, options);
  EXPECT_EQ(config.export_format, "markdown");
  EXPECT_EQ(config.context_backend, "legacy");
  EXPECT_EQ(config.context_execution_mode, "cli");
  EXPECT_EQ(config.context_model, "gpt4o");
  EXPECT_EQ(config.context_compression, "extreme");
  EXPECT_EQ(config.context_max_tokens, 1234u);
  EXPECT_TRUE(config.context_security_check);
  EXPECT_TRUE(config.context_live_mode);
  // The option and the setting have different names: include_hidden is stored as
  // show_hidden_files.
  EXPECT_FALSE(config.show_hidden_files);
  EXPECT_EQ(config.theme, "light");
  EXPECT_EQ(config.recent_projects, std::vector<std::filesystem::path>{"/a"});
}

TEST(RecentProjects, MovesRepeatsToTheFrontAndKeepsTen) {
  TempDir root;
  std::vector<std::filesystem::path> folders;
  // The list holds canonical paths, so the expected ones are resolved as well, in case the
  // temporary folder is itself reached through a link. Eleven folders are one more than the list
  // keeps.
  for (int i = 0; i < 11; ++i)
    folders.push_back(std::filesystem::canonical(root.mkdir(fmt::format("p{}", i))));
  AppConfig config;
  for (int i = 0; i < 3; ++i)
    records::add_recent_project(config, folders[i]);
  // After three additions the list is p2, p1, p0. This spelling resolves to p0, which moves to the
  // front instead of appearing twice: p0, p2, p1.
  records::add_recent_project(config, root.path() / "p0" / ".");
  EXPECT_EQ(config.recent_projects,
            (std::vector<std::filesystem::path>{folders[0], folders[2], folders[1]}));
  // Eight more bring the list to eleven, and the last entry, p1, drops out.
  for (int i = 3; i < 11; ++i)
    records::add_recent_project(config, folders[i]);
  ASSERT_EQ(config.recent_projects.size(), 10u);
  EXPECT_EQ(config.recent_projects.front(), folders[10]);
  EXPECT_EQ(config.recent_projects.back(), folders[2]);  // folders[1] was the oldest
}

TEST(RecentProjects, PathsThatCannotBeKept) {
  TempDir root;
  AppConfig config;
  config.recent_projects = {"/gone/x"};
  LogCapture log;
  // The path does not exist, so it cannot be resolved, and being relative it would mean another
  // folder after a change of directory. It is refused and the list stays as it was.
  records::add_recent_project(config, "relative/missing");
  EXPECT_EQ(config.recent_projects, std::vector<std::filesystem::path>{"/gone/x"});
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0],
            "warn|zarovadav2::config|Failed to canonicalize path 'relative/missing': No such file "
            "or directory. Using original path if absolute.");
  EXPECT_EQ(log.lines[1],
            "error|zarovadav2::config|Cannot add relative path to recent projects: "
            "relative/missing");

  // An absolute path that cannot be resolved is kept as written. The trailing slash does not make
  // it a second project: the old entry is replaced by the new spelling. std::filesystem tells the
  // two spellings apart, so the comparison below notices which one was kept.
  records::add_recent_project(config, "/gone/x/");
  EXPECT_EQ(config.recent_projects, std::vector<std::filesystem::path>{"/gone/x/"});

  // A folder name that is not UTF-8 would make the settings file unwritable.
  std::filesystem::path odd = root.mkdir("odd\xff");
  // The folder exists and resolves, but one such entry would make every later save fail, as
  // serialize_app_config refuses the whole record. It is left out with a warning, and the record
  // can still be written.
  records::add_recent_project(config, odd);
  EXPECT_EQ(config.recent_projects.size(), 1u);
  EXPECT_EQ(log.lines.back().rfind("warn|zarovadav2::config|Not adding ", 0), 0u);
  EXPECT_TRUE(records::serialize_app_config(config));
}

// Clearing an empty list changes nothing and stays silent, so the log line means that entries were
// really removed.
TEST(RecentProjects, ClearingLogsOnlyWhenThereWasSomething) {
  AppConfig config;
  LogCapture log;
  records::clear_recent_projects(config);
  EXPECT_TRUE(log.lines.empty());
  config.recent_projects = {"/a"};
  records::clear_recent_projects(config);
  EXPECT_TRUE(config.recent_projects.empty());
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"info|zarovadav2::config|Recent projects list cleared."});
}

}  // namespace
