/*
 * Runs scan_files_for_secrets over small folders built on disk and checks which listed files are
 * scanned and which rows come back. The tests write files under root, pass names relative to it,
 * and compare files_scanned, findings and flagged_paths. An empty third argument selects the
 * default size limit, and the last argument is an optional shared cancel flag. The fixture points
 * HOME at a temporary folder before a scan runs, so pattern settings in the real home folder can't
 * change the expected rows.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "engine/security/fake_keys.hpp"
#include "secrets/detection.hpp"

namespace {

using namespace zarovadav2::secrets;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// The line is 26 bytes long, and its line feed ends the value, so padding added after it doesn't
// become part of the secret.
const std::string kSecretLine = "password = hunter2hunter2\n";

// A file of exactly `size` bytes holding one finding on line 1.
std::string sized_file(std::size_t size) {
  // resize pads with 'a' up to the wanted size; a size below 26 would cut the secret line itself
  // short.
  std::string text = kSecretLine;
  text.resize(size, 'a');
  return text;
}

// home is declared before home_env because members are built in that order and home_env reads its
// path.
class ScanFiles : public ::testing::Test {
 protected:
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().c_str()};
  TempDir root;
};

TEST_F(ScanFiles, RowsAreSortedAndFlaggedPathsIncludeParents) {
  root.write("a/b/c.txt", "x\npassword = hunter2hunter2\nBearer " + fake_keys::mixed(24) + "\n");
  root.write("top.txt", "password = abcdefghij\n");
  root.write("clean.txt", "nothing here\n");
  // The list is deliberately unsorted, and one entry spells its folders with backslashes; its row
  // still comes back as a/b/c.txt.
  const auto result =
      scan_files_for_secrets(root.path(), {"top.txt", "a\\b\\c.txt", "clean.txt"}, {}, nullptr);
  // clean.txt counts as scanned although it gives no row.
  EXPECT_EQ(result.files_scanned, 3u);
  EXPECT_EQ(result.flagged_paths, (std::set<std::string>{"a", "a/b", "a/b/c.txt", "top.txt"}));
  ASSERT_EQ(result.findings.size(), 3u);
  EXPECT_EQ(result.findings[0].path, "a/b/c.txt");
  EXPECT_EQ(result.findings[0].line, 2u);
  EXPECT_EQ(result.findings[1].rule, "Access token");
  EXPECT_EQ(result.findings[1].line, 3u);
  EXPECT_EQ(result.findings[2].path, "top.txt");
}

TEST_F(ScanFiles, RowsOfOneLineSortByRuleBytes) {
  // Forty characters after the prefix satisfy an engine rule and a supplemental one, whose names
  // differ just in the case of one letter.
  const std::string openrouter = fake_keys::join("sk-or", "-v1-") + fake_keys::mixed(40);
  root.write("k.txt", "Bearer " + fake_keys::mixed(24) + " " + openrouter + "\n");
  const auto result = scan_files_for_secrets(root.path(), {"k.txt"}, {}, nullptr);
  std::vector<std::string> rules;
  for (const auto& row : result.findings)
    rules.push_back(row.rule);
  // Byte order puts 'K' (0x4B) before 'k' (0x6B), and 'P' before 'c', so Access token comes last;
  // a case-blind sort could not tell the first two apart.
  EXPECT_EQ(rules, (std::vector<std::string>{"API Key", "API key", "Access token"}));
}

TEST_F(ScanFiles, DefaultSizeLimitIsOneMebibyte) {
  // The limit is inclusive: 1,048,576 bytes are scanned, one byte more is left out.
  root.write("exact.txt", sized_file(1'048'576));
  root.write("over.txt", sized_file(1'048'577));
  const auto result = scan_files_for_secrets(root.path(), {"exact.txt", "over.txt"}, {}, nullptr);
  EXPECT_EQ(result.files_scanned, 1u);
  EXPECT_EQ(result.flagged_paths, std::set<std::string>{"exact.txt"});
}

TEST_F(ScanFiles, LimitZeroScansOnlyEmptyFiles) {
  root.write("empty.txt", "");
  root.write("one.txt", "x");
  // Zero is a real limit here, not a way to say "no limit" or "default".
  const auto result = scan_files_for_secrets(root.path(), {"empty.txt", "one.txt"}, 0, nullptr);
  EXPECT_EQ(result.files_scanned, 1u);
  EXPECT_TRUE(result.findings.empty());
}

TEST_F(ScanFiles, ZeroByteInTheFirst8192BytesMarksBinary) {
  // Both files are longer than 8192 bytes, so index 8191 is the last byte looked at for a zero and
  // 8192 the first one past it.
  std::string binary = sized_file(9000);
  binary[8191] = '\0';
  std::string text = sized_file(9000);
  text[8192] = '\0';
  root.write("binary.dat", binary);
  root.write("late_zero.txt", text);
  const auto result =
      scan_files_for_secrets(root.path(), {"binary.dat", "late_zero.txt"}, {}, nullptr);
  EXPECT_EQ(result.files_scanned, 1u);
  EXPECT_EQ(result.flagged_paths, std::set<std::string>{"late_zero.txt"});
}

TEST_F(ScanFiles, InvalidUtf8IsScannedWithReplacementCharacters) {
  root.write("latin1.txt", "caf\xE9\n\xFF\xFE\npassword = hunter2hunter2\n");
  const auto result = scan_files_for_secrets(root.path(), {"latin1.txt"}, {}, nullptr);
  ASSERT_EQ(result.findings.size(), 1u);
  EXPECT_EQ(result.findings[0].line, 3u);
}

TEST_F(ScanFiles, ListedTwiceScansTwiceAndUnreadableEntriesAreLeftOut) {
  root.write("s.txt", kSecretLine);
  root.mkdir("folder");
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo((root.path() / "pipe").c_str(), 0600), 0);
  TempDir outside;
  outside.write("secret.txt", kSecretLine);
  std::filesystem::create_symlink(outside.path() / "secret.txt", root.path() / "link.txt");
  std::filesystem::create_symlink(root.path() / "s.txt", root.path() / "inside_link.txt");
  // Of the eight entries, the two naming s.txt are scanned; the folder, the missing file, the FIFO
  // and the three that lead outside root are not.
  const auto result =
      scan_files_for_secrets(root.path(),
                             {"s.txt", "folder", "missing.txt", "pipe", "s.txt", "link.txt",
                              "../escape.txt", (outside.path() / "secret.txt").string()},
                             {}, nullptr);
  EXPECT_EQ(result.files_scanned, 2u);
  ASSERT_EQ(result.findings.size(), 2u);
  EXPECT_EQ(result.findings[0], result.findings[1]);
}

TEST_F(ScanFiles, CancelFlagSetBeforeTheCallScansNothing) {
  root.write("s.txt", kSecretLine);
  auto cancel = std::make_shared<std::atomic<bool>>(true);
  const auto result = scan_files_for_secrets(root.path(), {"s.txt"}, {}, cancel);
  EXPECT_EQ(result.files_scanned, 0u);
  EXPECT_TRUE(result.findings.empty());
  EXPECT_TRUE(result.flagged_paths.empty());
}

TEST_F(ScanFiles, ProjectPatternFileAddsRulesForThatFolder) {
  // The pattern file is read from the scanned root although it isn't in the list of files.
  root.write(".prcl/secret_patterns.json", R"({"custom_patterns": ["corp_[0-9]{6}"]})");
  root.write("c.txt", "id corp_123456\n");
  const auto result = scan_files_for_secrets(root.path(), {"c.txt"}, {}, nullptr);
  ASSERT_EQ(result.findings.size(), 1u);
  EXPECT_EQ(result.findings[0].rule, "Generic Secret");
}

// A name holding `\` is scanned under that name, not split into folders.
TEST_F(ScanFiles, BackslashInANameIsPartOfTheName) {
  // Here the backslash is a character of a real file name, so the row keeps it; in the first test
  // no file had such a name.
  root.write("x\\y.txt", kSecretLine);
  const auto result = scan_files_for_secrets(root.path(), {"x\\y.txt"}, {}, nullptr);
  EXPECT_EQ(result.files_scanned, 1u);
  ASSERT_EQ(result.findings.size(), 1u);
  EXPECT_EQ(result.findings[0].path, "x\\y.txt");
}

}  // namespace
