/*
 * Checks the report of secret findings written below a workspace folder: its exact text, the calls
 * that must write nothing, and a write that fails. Each test has its own temporary folder, and the
 * returned optional path tells a written report from none.
 */
#include "secrets/findings_report.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "support/log.hpp"

namespace {

using testing_support::TempDir;
using zarovadav2::secrets::SecretFindingRow;
using zarovadav2::secrets::write_secret_findings_report;

std::vector<SecretFindingRow> sample_rows() {
  return {
      {"src/b.rs", "Password", "High", "pass*****************ter2", "engine", 9},
      {"src/b.rs", "Access token", "High", "Bear************d4", "supplemental", 3},
      {"Z.txt", "API key", "Critical", "[redacted]", "supplemental", 1},
  };
}

TEST(FindingsReport, WritesTheExactText) {
  TempDir folder;
  const auto path = write_secret_findings_report(true, sample_rows(), folder.path());
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, folder.path() / ".prcl" / "secret_findings.md");
  const std::string expected =
      "Secret Findings\n"
      "===============\n"
      "Workspace: " +
      folder.path().string() +
      "\n"
      "Flagged files: 2\n"
      "Findings: 3\n"
      "\n"
      "Files\n"
      "-----\n"
      "- Z.txt (1 finding(s))\n"
      "- src/b.rs (2 finding(s))\n"
      "\n"
      "Details\n"
      "-------\n"
      "Z.txt\n"
      "  - line 1 | Critical | API key | [redacted]\n"
      "\n"
      "src/b.rs\n"
      "  - line 9 | High | Password | pass*****************ter2\n"
      "  - line 3 | High | Access token | Bear************d4\n"
      "\n";
  EXPECT_EQ(testing_support::read_file(*path), expected);
}

TEST(FindingsReport, NothingIsWrittenWhenOffEmptyOrWithoutFolder) {
  TempDir folder;
  EXPECT_FALSE(write_secret_findings_report(false, sample_rows(), folder.path()));
  EXPECT_FALSE(write_secret_findings_report(true, {}, folder.path()));
  EXPECT_FALSE(write_secret_findings_report(true, sample_rows(), std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / ".prcl"));

  // A report already on disk must survive a call that is switched off, neither removed nor
  // emptied.
  folder.write(".prcl/secret_findings.md", "old");
  EXPECT_FALSE(write_secret_findings_report(false, sample_rows(), folder.path()));
  EXPECT_EQ(testing_support::read_file(folder.path() / ".prcl/secret_findings.md"), "old");
}

TEST(FindingsReport, FailedWriteLogsOneWarningAndGivesNothing) {
  TempDir folder;
  // A plain file takes the folder's name, so nothing can be created below it and the write has to
  // fail.
  folder.write(".prcl", "a file where the folder should be");
  std::vector<std::string> warnings;
  zarovadav2::support::log::set_capture([&](zarovadav2::support::log::Level level,
                                            std::string_view target, std::string_view message) {
    // Filtering by level and target keeps unrelated log lines out of the count of one.
    if (level == zarovadav2::support::log::Level::Warn && target == "zarovadav2::app::helpers")
      warnings.emplace_back(message);
  });
  EXPECT_FALSE(write_secret_findings_report(true, sample_rows(), folder.path()));
  // The callback refers to the local vector, so it is taken off before the ASSERT below, which can
  // leave the test early.
  zarovadav2::support::log::set_capture(nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  // Searching backwards from position 0 is a starts-with test; the rest of the message is left
  // open.
  EXPECT_EQ(warnings[0].rfind("Failed to write secret findings report: ", 0), 0u);
}

}  // namespace
