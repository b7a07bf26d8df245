/*
 * Checks how custom secret patterns and allow-list entries are read from JSON and turned into a
 * detector. The parse tests hand text straight to the reader. The load tests put one settings file
 * under a temporary HOME and one in a project folder, load both, and look at the resulting rules,
 * allow lists and captured warnings. The two sources are treated differently: limits on count and
 * size are tried on the project's file, and its failures must not cost the user's patterns.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "common/temp_dir.hpp"
#include "secrets/detection.hpp"
#include "support/log.hpp"

namespace {

using namespace zarovadav2;
using secrets::load_secret_pattern_config;
using secrets::parse_secret_pattern_config;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Collects the warnings of secret detection for as long as it lives, so a test creates it before
// the load it watches. The callback holds this object's address: a copy would not receive lines,
// and destroying the copy would end the capture for the original.
struct Warnings {
  std::vector<std::string> lines;
  Warnings() {
    support::log::set_capture(
        [this](support::log::Level level, std::string_view target, std::string_view message) {
          if (level == support::log::Level::Warn && target == "zarovadav2::secret_detection")
            lines.emplace_back(message);
        });
  }
  // Runs before the member vector is destroyed, so no later message can reach a dead object.
  ~Warnings() { support::log::set_capture(nullptr); }
};

// The settings may be an object or an array whose positions stand for the fields, patterns first
// and allow list second. Unknown object fields are skipped with whatever they nest, and a field or
// position left out gives an empty list.
TEST(SecretPatternConfigParse, AcceptsObjectAndArrayForms) {
  auto object = parse_secret_pattern_config(
      R"({"custom_patterns": ["a+"], "other": {"x": [1, null]}, "allowlist_contains": ["ok"]})");
  ASSERT_TRUE(object.ok()) << object.error().message();
  EXPECT_EQ(object->custom_patterns, std::vector<std::string>{"a+"});
  EXPECT_EQ(object->allowlist_contains, condensa::TextList{"ok"});

  auto only_other = parse_secret_pattern_config(" {\"notes\": null} \n");
  ASSERT_TRUE(only_other.ok());
  EXPECT_TRUE(only_other->custom_patterns.empty());

  auto array = parse_secret_pattern_config(R"([["p"], ["e1", "e2"]])");
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array->allowlist_contains.size(), 2u);
  auto short_array = parse_secret_pattern_config(R"([["p"]])");
  ASSERT_TRUE(short_array.ok());
  EXPECT_TRUE(short_array->allowlist_contains.empty());
}

// Nothing is coerced or ignored here: a null list, a number among strings, a string in place of a
// list, a third array element and text after the closing brace are each an error. So are blank
// text and a leading byte order mark.
TEST(SecretPatternConfigParse, RefusesWhatTheReadingRulesRefuse) {
  const char* bad[] = {
      R"({"custom_patterns": null})",
      R"({"custom_patterns": ["a", 1]})",
      R"({"allowlist_contains": "x"})",
      R"([[], [], []])",
      R"({"custom_patterns": []} x)",
      "",
      "  \n",
      "\xEF\xBB\xBF{}",
      "42",
  };
  for (const char* text : bad)
    EXPECT_FALSE(parse_secret_pattern_config(text).ok()) << text;
  // A repeated field is refused even when both values agree, instead of the last one winning.
  auto duplicate = parse_secret_pattern_config(R"({"custom_patterns": [], "custom_patterns": []})");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message().rfind("duplicate field `custom_patterns`", 0), 0u);
}

// Gives each test a fresh home and project folder, so the settings of whoever runs the tests
// cannot change the results. The member order matters: home must be built before home_env, whose
// initializer reads its path.
class SecretPatternConfigLoad : public ::testing::Test {
 protected:
  TempDir home;
  TempDir project;
  ScopedEnv home_env{"HOME", home.path().c_str()};

  void write_settings(const std::string& text) {
    home.write(".zarovadav2/secret_patterns.json", text);
  }
  void write_project(const std::string& text) { project.write(".prcl/secret_patterns.json", text); }
};

TEST_F(SecretPatternConfigLoad, NoFilesGiveBuiltInsOnlyAndNoMessage) {
  Warnings warnings;
  const auto detector = load_secret_pattern_config(project.path());
  // Built-in rules are counted apart from custom ones; adding or removing a built-in rule means
  // changing this number.
  EXPECT_EQ(detector.scanner.rules().size(), 21u);
  EXPECT_TRUE(detector.scanner.custom_rules().empty());
  EXPECT_TRUE(detector.scanner.allowlist().empty());
  EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(SecretPatternConfigLoad, BothFilesMergeSortedWithoutRepeats) {
  write_settings(
      R"({"custom_patterns": ["zz[0-9]+", "aa[0-9]+"], "allowlist_contains": ["Keep-Fixture-1"]})");
  write_project(
      R"({"custom_patterns": ["aa[0-9]+"], "allowlist_contains": ["keep-fixture-1", "Keep-Fixture-1"]})");
  const auto detector = load_secret_pattern_config(project.path());
  // Three patterns, one of them in both files, leave two. Sorting puts "aa[0-9]+" first although
  // the user's file lists it second.
  EXPECT_EQ(detector.scanner.custom_rules().size(), 2u);
  EXPECT_EQ(detector.scanner.custom_rules()[0].pattern->text(), "aa[0-9]+");
  // The user's entries are substrings; the folder's own name whole values, kept apart.
  EXPECT_EQ(detector.scanner.allowlist(), std::unordered_set<std::string>{"Keep-Fixture-1"});
  EXPECT_EQ(detector.scanner.allowlist_values(),
            (std::unordered_set<std::string>{"keep-fixture-1", "Keep-Fixture-1"}));
  // Lower-casing folds the project's two spellings into one entry.
  EXPECT_EQ(detector.allowlist_values_lower, std::unordered_set<std::string>{"keep-fixture-1"});
}

// The user's entries count whatever they hold but the empty ones, which one warning names.
TEST_F(SecretPatternConfigLoad, UserEntriesAreKeptButTheEmptyOnes) {
  // In the second row the warning counts both empty strings, while the repeated "hunter2" is
  // merged silently. The JSON escape for the accented letter must arrive as its two UTF-8 bytes.
  const struct {
    const char* file;
    std::unordered_set<std::string> kept;
    const char* warning;  // before the file's name, or null
  } cases[] = {
      {R"({"allowlist_contains": ["hunter2", "a"]})", {"hunter2", "a"}, nullptr},
      {R"({"allowlist_contains": ["", "hunter2", "", "caf\u00e9-1", "hunter2", "hunter"]})",
       {"hunter2", "caf\xc3\xa9-1", "hunter"},
       "Ignoring 2 empty allow-list entries in secret pattern config '"},
      {R"({"allowlist_contains": [""]})",
       {},
       "Ignoring 1 empty allow-list entry in secret "
       "pattern config '"},
  };
  const std::string file = (home.path() / ".zarovadav2/secret_patterns.json").string();
  for (const auto& c : cases) {
    write_settings(c.file);
    // A new collector for each row keeps one row's warning out of the next.
    Warnings warnings;
    const auto detector = load_secret_pattern_config(project.path());
    EXPECT_EQ(detector.scanner.allowlist(), c.kept) << c.file;
    // Comparing whole vectors also proves that a row without a warning text logs nothing.
    const std::vector<std::string> expected_warnings =
        c.warning ? std::vector<std::string>{c.warning + file + "'"} : std::vector<std::string>{};
    EXPECT_EQ(warnings.lines, expected_warnings) << c.file;
  }
}

TEST_F(SecretPatternConfigLoad, FirstInvalidPatternInSortedOrderStopsTheRest) {
  // Sorted, these are "a1", "b(" and "c2": the first is kept, the second fails and the third is
  // left out. The allow list does not depend on that failure.
  write_settings(R"({"custom_patterns": ["b(", "a1", "c2"], "allowlist_contains": ["x"]})");
  Warnings warnings;
  const auto detector = load_secret_pattern_config(project.path());
  ASSERT_EQ(detector.scanner.custom_rules().size(), 1u);
  EXPECT_EQ(detector.scanner.custom_rules()[0].pattern->text(), "a1");
  EXPECT_EQ(detector.scanner.allowlist(), std::unordered_set<std::string>{"x"});
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_EQ(warnings.lines[0].rfind("Failed to load one or more custom secret patterns: "
                                    "Invalid regex pattern 'b(': ",
                                    0),
            0u);
}

// The folder's own file comes with a clone: a pattern of it that does not compile, sorting before
// the user's own patterns, stops only the folder's patterns after it.
TEST_F(SecretPatternConfigLoad, AProjectPatternThatDoesNotCompileStopsOnlyTheProjectsPatterns) {
  write_settings(R"({"custom_patterns": ["b1", "d1"]})");
  write_project(R"({"custom_patterns": ["(", "a2", "c2"]})");
  Warnings warnings;
  const auto detector = load_secret_pattern_config(project.path());
  std::vector<std::string> texts;
  for (const auto& rule : detector.scanner.custom_rules())
    texts.push_back(rule.pattern->text());
  // "(" sorts before every other pattern here, so "a2" and "c2" are lost with it, while both user
  // patterns stay.
  EXPECT_EQ(texts, (std::vector<std::string>{"b1", "d1"}));
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_EQ(warnings.lines[0].rfind("Failed to load one or more custom secret patterns: "
                                    "Invalid regex pattern '(': ",
                                    0),
            0u);
}

TEST_F(SecretPatternConfigLoad, UnreadableFileIsSkippedWithAWarningAndTheOtherStillCounts) {
  // The null list makes the parse fail, which gives the single warning expected below; the
  // project's file must load all the same.
  write_settings(R"({"custom_patterns": null, "allowlist_contains": ["ignored"]})");
  write_project(R"({"allowlist_contains": ["used-fixture-1"]})");
  Warnings warnings;
  const auto detector = load_secret_pattern_config(project.path());
  EXPECT_EQ(detector.allowlist_values_lower, std::unordered_set<std::string>{"used-fixture-1"});
  ASSERT_EQ(warnings.lines.size(), 1u);
  const std::string expected_start = "Failed to parse secret pattern config '" +
                                     (home.path() / ".zarovadav2/secret_patterns.json").string() +
                                     "': ";
  EXPECT_EQ(warnings.lines[0].rfind(expected_start, 0), 0u) << warnings.lines[0];

  // A value quoted by the reader's message reaches the log masked.
  write_project(R"({"allowlist_contains": "hunter2-very-secret-value"})");
  warnings.lines.clear();
  load_secret_pattern_config(project.path());
  // The home file is still the broken one, so every further load warns twice: first about the home
  // file, then about the project's at index 1.
  ASSERT_EQ(warnings.lines.size(), 2u);
  EXPECT_EQ(warnings.lines[1].find("hunter2-very-secret-value"), std::string::npos);
  // Of the 25 characters the first four and last two remain. The 19 between them become twelve
  // stars, so the mask does not give the length away.
  EXPECT_NE(warnings.lines[1].find("hunt************ue"), std::string::npos) << warnings.lines[1];

  // The byte FF cannot occur in UTF-8, so this file is reported as a failed read, not as a failed
  // parse.
  write_project("{\"allowlist_contains\": [\"\xFF\"]}");
  warnings.lines.clear();
  load_secret_pattern_config(project.path());
  ASSERT_EQ(warnings.lines.size(), 2u);
  EXPECT_EQ(warnings.lines[1].rfind("Failed to read secret pattern config '", 0), 0u);
}

}  // namespace

namespace {

// Builds the settings text by pasting the patterns in unescaped, so they must hold no quote,
// backslash or control character. An empty vector gives an empty list.
std::string pattern_file(const std::vector<std::string>& patterns) {
  std::string json = R"({"custom_patterns": [)";
  for (std::size_t i = 0; i < patterns.size(); ++i)
    json += (i ? ",\"" : "\"") + patterns[i] + "\"";
  return json + "]}";
}

TEST_F(SecretPatternConfigLoad, AFileHoldsAtMostAThousandPatternsOfSixtyFourKibibytes) {
  std::vector<std::string> many;
  // Each pattern is 21 bytes, so all 1500 take 31,500 and only the limit on their number applies.
  // Starting at 10000 keeps the numbers equally long, so sorted order is file order and the last
  // one kept is number 10999.
  for (int i = 0; i < 1500; ++i)
    many.push_back("tok" + std::to_string(10000 + i) + "_[a-z0-9]{20}");
  write_project(pattern_file(many));
  Warnings warnings;
  const auto counted = load_secret_pattern_config(project.path());
  EXPECT_EQ(counted.scanner.custom_rules().size(), 1000u);
  // The first thousand of the file, whatever their sorted order.
  EXPECT_EQ(counted.scanner.custom_rules().back().pattern->text(), "tok10999_[a-z0-9]{20}");
  const std::string file = (project.path() / ".prcl" / "secret_patterns.json").string();
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_EQ(warnings.lines[0],
            "Ignoring 500 of the 1500 custom patterns in secret pattern config '" + file +
                "': a file may hold at most 1000 patterns of 65536 bytes in all");

  // 100,000 nested groups are far over the size: refused unread by the pattern compiler.
  write_project(pattern_file({std::string(100000, '(') + "a" + std::string(100000, ')'), "ok1"}));
  warnings.lines.clear();
  const auto nested = load_secret_pattern_config(project.path());
  EXPECT_TRUE(nested.scanner.custom_rules().empty());
  ASSERT_EQ(warnings.lines.size(), 1u);
  EXPECT_NE(warnings.lines[0].find("Ignoring 2 of the 2 custom patterns"), std::string::npos);
}

// What counts here is the size of the compiled program, not of the text: the 14 characters of the
// first pattern already compile to more than 10,000.
TEST_F(SecretPatternConfigLoad, PatternsWithTooLargeProgramsAreRefusedAndTheRestStay) {
  const std::string huge = ".{1000}.{1000}";
  ASSERT_GT(condensa::compile_custom_pattern(huge)->program_size(), 10'000u);
  // Each of these is small enough alone, but not all of them together.
  const std::size_t each = condensa::compile_custom_pattern("m10[a-z]{1000}")->program_size();
  // If one program had a size of 5,000, this would give 100,000 / 5,000 + 5 = 25 patterns, of
  // which at most twenty fit. The extra five make sure that the total is exceeded.
  const std::size_t count = 100'000 / each + 5;
  std::vector<std::string> patterns = {huge, "a1"};
  for (std::size_t i = 0; i < count; ++i)
    patterns.push_back(std::string("m").append(std::to_string(10 + i)).append("[a-z]{1000}"));
  // The user's single pattern has to stay however much the project's file uses up.
  write_settings(pattern_file({"b2"}));
  write_project(pattern_file(patterns));
  Warnings warnings;
  const auto detector = load_secret_pattern_config(project.path());
  const auto& rules = detector.scanner.custom_rules();
  ASSERT_GE(rules.size(), 3u);
  // The huge pattern would sort first, as "." comes before the letters. Finding "a1" here shows
  // that it was refused without stopping the patterns after it.
  EXPECT_EQ(rules[0].pattern->text(), "a1");
  EXPECT_EQ(rules[1].pattern->text(), "b2");
  // At most "a1", "b2" and count - 5 of the large patterns can be in.
  EXPECT_LE(rules.size(), 2 + count - 5);
  std::size_t project_total = 0;
  // "b2" comes from the user's file, so it is left out of the total held against the project's
  // limit.
  for (const auto& rule : rules)
    project_total += rule.pattern->text() == "b2" ? 0 : rule.pattern->program_size();
  EXPECT_LE(project_total, 100'000u);
  const std::string file = (project.path() / ".prcl" / "secret_patterns.json").string();
  // One warning for the huge pattern and at least five for those that no longer fit the total.
  ASSERT_GE(warnings.lines.size(), 6u);
  for (const std::string& line : warnings.lines) {
    EXPECT_EQ(line.rfind("Ignoring a custom pattern of ", 0), 0u) << line;
    EXPECT_NE(line.find("in secret pattern config '" + file + "': its program has "),
              std::string::npos)
        << line;
  }
}

}  // namespace
