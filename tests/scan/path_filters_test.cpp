/*
 * Runs the scan module's path filters over fixed tables, each row pairing a relative path with the
 * verdict expected for generated or binary files, test files or documentation. The loops use
 * EXPECT_EQ with the path streamed in, so a failing row is named and the rows after it still run.
 * The last test covers the helpers that split and join paths and pins the default exclude list.
 */
#include "scan/path_filters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zarovadav2::scan;

struct Case {
  const char* path;
  bool expected;
};

// A folder name counts only as a whole component: "dist/app.js" matches, "distribution/app.js"
// does not. A bare "dist" matches but "src/dist" does not, so a last component named like a folder
// is not enough once it has a parent.
TEST(PathFilters, GeneratedOrBinary) {
  const std::vector<Case> cases = {
      {"dist", true},
      {"dist/app.js", true},
      {"src/dist/app.js", true},
      {"distribution/app.js", false},
      {"src/dist", false},
      {"Cargo.lock", true},
      {"sub/package-lock.json", true},
      {"package-lock.json.txt", false},
      {"vendor\\lib\\x.go", true},
      {"LOGO.SVG", true},
      {"api.pb.go", true},
      {"x.generated.cs", true},
      {"schema.gen.ts/inner/file.txt", true},
      {"app.min.js", true},
      {"a/b.chunk.js", true},
      {"NODE_MODULES/x/index.js", true},
      {"__generated__/types.ts", true},
      {"src/.venv/lib.py", true},
      {"font.woff2", true},
      {"src/main.rs", false},
      {"buildings/plan.txt", false},
      // The folder found past an earlier match of its name that is not a folder of its own.
      {"layout/out/x.c", true},
      {"src/outer/x.c", false},
      {"a/build_x/build/y", true},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_generated_or_binary(c.path), c.expected) << c.path;
}

// "tests/x.py" is false while "pkg/tests/x.py" is true: a test folder at the very start of the
// path does not count by itself. File names such as "conftest.py" count with or without a folder
// before them.
TEST(PathFilters, TestPaths) {
  const std::vector<Case> cases = {
      {"pkg/tests/x.py", true},  {"tests/x.py", false},
      {"tests/x_test.py", true}, {"src/conftest.py", true},
      {"conftest.py", true},     {"a/b.spec.ts", true},
      {"test.js", false},        {"a\\__tests__\\b.js", true},
      {"src/E2E/run.ts", true},  {"src/Fixtures/a.json", true},
      {"src/lib_test.rs", true}, {"src/testing/x.c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_test_path(c.path), c.expected) << c.path;
}

TEST(PathFilters, DocPaths) {
  const std::vector<Case> cases = {
      {"docs/intro.txt", true},      {"src/docs/intro.txt", true}, {"Documentation/x.html", true},
      {"README.md", true},           {"guide.MDX", true},          {"a/b.rst", true},
      {"CHANGELOG", true},           {"historyfile.c", true},      {"doc.txt", false},
      {"src/AUTHORS.txt", true},     {"doc\\x.c", true},           {"src/mydocs/x.c", false},
      {"code_of_conduct.txt", true}, {"src/main.c", false},        {"mydocs/docs/x.c", true},
      {"a/docs.c/b.c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_doc_path(c.path), c.expected) << c.path;
}

TEST(PathFilters, PathOperations) {
  // Empty parts from leading, doubled or trailing slashes are dropped, while "." and ".." stay as
  // ordinary components and are not resolved.
  EXPECT_EQ(split_rel_path("/a//b/"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split_rel_path("a/./b"), (std::vector<std::string>{"a", ".", "b"}));
  EXPECT_EQ(split_rel_path("a\\..\\b"), (std::vector<std::string>{"a", "..", "b"}));
  EXPECT_TRUE(split_rel_path("").empty());
  EXPECT_TRUE(split_rel_path("//").empty());
  EXPECT_EQ(last_path_component("a\\b\\c.txt"), "c.txt");
  // Unlike the split, a trailing slash gives an empty last component here, not "b".
  EXPECT_EQ(last_path_component("a/b/"), "");
  EXPECT_EQ(last_path_component("plain"), "plain");
  EXPECT_EQ(join_rel_path("/root", "a\\b//c.txt"), std::filesystem::path("/root/a/b/c.txt"));
  EXPECT_EQ(join_rel_path("/root/", ""), std::filesystem::path("/root/"));
  // Vector equality compares order too, so adding, removing or moving an exclude means changing
  // this list.
  EXPECT_EQ(default_scan_excludes(),
            (std::vector<std::string>{
                "node_modules",  "vendor",   ".venv",     "venv",         "__pycache__",
                ".cache",        ".npm",     ".yarn",     ".pnpm",        "bower_components",
                "jspm_packages", "dist",     "build",     "out",          "target",
                "_build",        ".next",    ".nuxt",     ".output",      ".svelte-kit",
                ".vercel",       ".netlify", "generated", "__generated__"}));
}

}  // namespace
