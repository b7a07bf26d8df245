/*
 * Checks a yes-or-no choice of files made from a relative path and a size in bytes, and the path
 * normalization that goes with it. The table uses one small size so that the path alone decides,
 * and a second test moves the size across its limit.
 */
#include "scan/smart_default.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zarovadav2::scan::is_smart_default_file;
using zarovadav2::scan::normalize_rel_path;

struct Case {
  const char* path;
  bool expected;
};

// A rejecting rule wins over an accepted extension: "notes.txt" and "config/.env.local.json" pass,
// but "secrets.json" and "src/app.test.ts" do not. Folder names match whole and in either case, so
// "src/BUILD/x.c" is refused and "src/build.gradle" accepted.
TEST(SmartDefault, Table) {
  const std::vector<Case> cases = {
      {"node_modules/x/index.js", false},
      {"a/.git/config", false},
      {".prcl/state.json", false},
      {"build/out.js", false},
      {"src/build.gradle", true},
      {"src/BUILD/x.c", false},
      {"src/lib/x.c", true},
      {"Lib/x.py", true},
      {".env", false},
      {"config/.env", false},
      {".env.local", false},
      {".env.example", true},
      {"config/.env.example", true},
      {"config/.env.local.json", true},
      {".ENV.sample", true},
      {"secrets.json", false},
      {"app/secret_keys.json", false},
      {"mysecret.json", true},
      {"server.key", false},
      {"id_rsa.pub", false},
      {"cert.pem", false},
      {"main.o", false},
      {"libx.so", false},
      {"app.min.js", false},
      {"coverage.lcov", false},
      {"debug.log", false},
      {"src/app.test.ts", false},
      {"__snapshots__/x.js", false},
      {"src/generated_api.ts", false},
      {"dist.bundle.js", false},
      {"README.md", true},
      {"docs/deep/README.md", true},
      {"readme.MD", true},
      {"LICENSE", true},
      {"sub/LICENSE", true},
      {"Makefile", true},
      {"Jenkinsfile", true},
      {"DOCKERFILE", true},
      {"notes.txt", true},
      {"schema.sql", true},
      {"main.rs", true},
      {"App.TSX", true},
      {"image.png", false},
      {"archive.zip", false},
      {"Gemfile.lock", false},
      {".DS_Store", false},
      {"package-lock.json", false},
      {"./src/main.rs", true},
      {".\\src\\main.rs", true},
      {"", false},
      {"./", false},
      {"/", false},
      {"src/notes", false},
      {"src/..", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_smart_default_file(c.path, 10), c.expected) << c.path;
}

TEST(SmartDefault, SizeLimit) {
  // The limit is inclusive: 4,000,000 bytes pass and one more fails. A README gets no exemption
  // from it.
  EXPECT_TRUE(is_smart_default_file("src/main.rs", 4'000'000));
  EXPECT_FALSE(is_smart_default_file("src/main.rs", 4'000'001));
  EXPECT_FALSE(is_smart_default_file("README.md", UINT64_MAX));
}

TEST(SmartDefault, NormalizeRelPath) {
  EXPECT_EQ(normalize_rel_path("././a"), "a");
  EXPECT_EQ(normalize_rel_path(".//a"), "a");
  // The "./" prefixes go first and leading slashes second, so a "./" uncovered by removing the
  // slash stays. In ".//a" the same order leaves just "a".
  EXPECT_EQ(normalize_rel_path("/./a"), "./a");
  EXPECT_EQ(normalize_rel_path("../a"), "../a");
  // Backslashes must become slashes before the prefix is looked for, or ".\" would stay. Letter
  // case and the trailing slash are kept.
  EXPECT_EQ(normalize_rel_path(".\\A\\b/"), "A/b/");
  EXPECT_EQ(normalize_rel_path(""), "");
}

}  // namespace
