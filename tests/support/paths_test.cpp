/*
 * Tests the path helpers in two groups. The first works on text alone: names for display, and
 * whether a relative path could leave its folder, with a backslash read either as a plain
 * character or as a separator. The second builds a real tree with symbolic links in a temporary
 * folder, because the answer depends on where the links lead. There is_within is checked against a
 * fixed table and then serves as the reference for WithinRootCheck.
 */
#include "support/paths.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.hpp"

namespace zarovadav2::support {
namespace {

namespace fs = std::filesystem;

TEST(PathText, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(path_to_text_lossy(fs::path("src/caf\xC3\xA9.rs")), "src/caf\xC3\xA9.rs");
  // A lone E9 is not valid UTF-8 and becomes U+FFFD, whose bytes are EF BF BD.
  EXPECT_EQ(path_to_text_lossy(fs::path("src/caf\xE9.rs")), "src/caf\xEF\xBF\xBD.rs");
}

// One text with its verdict under both readings of the backslash. "..\x" is a single odd name in
// the first and a climb to the parent in the second.
struct SafetyCase {
  std::string text;
  bool literal_safe;    // `\` as a plain name character
  bool separator_safe;  // `\` as a separator
};

// Trailing slashes and "." are skipped, so "a/b/." gives "b". A final ".." is no name, so the
// whole path is shown, and in "/\xff/.." that brings in the bad byte and hence the marker.
TEST(PathDisplayName, LastNamedComponentElseWholePathElseInvalid) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b.rs", "b.rs"},
      {"/a/b/", "b"},
      {"a/b/.", "b"},
      {"a//b", "b"},
      {"a/../b", "b"},
      {"/", "/"},
      {"a/..", "a/.."},
      {".", "."},
      {"", ""},
      {"/a/\xff", "[Invalid Path]"},
      {"/\xff/..", "[Invalid Path]"},
  };
  for (const auto& [path, name] : cases)
    EXPECT_EQ(path_display_name(path), name) << path;
  EXPECT_EQ(last_named_component("/a/b//"), "b");
  // There is no fallback here: where path_display_name would show the whole path, this gives
  // nullopt.
  EXPECT_EQ(last_named_component("/a/.."), std::nullopt);
}

// A ".." component is refused even where the path would land inside again, as in "a/../b", while
// dots within a longer name pass. One letter and a colon at the start count as a drive; "ab:c" and
// "src/c:d" do not. The rows with a null byte pass an explicit length, since a string built from
// the bare literal would end at that byte.
TEST(RelativePathSafety, RefusesWhatLeavesTheFolderAndKeepsOddNames) {
  const std::vector<SafetyCase> cases = {
      {"", true, true},
      {"a", true, true},
      {"src/main.rs", true, true},
      {"diff..side", true, true},
      {"..a/b..", true, true},
      {"a/.../b", true, true},
      {"./a/./b", true, true},
      {"ab:c", true, true},
      {"src/c:d", true, true},
      {"..", false, false},
      {"../x", false, false},
      {"a/../b", false, false},
      {"a/..", false, false},
      {"a//../b", false, false},
      {"/etc/passwd", false, false},
      {"C:", false, false},
      {"C:/Windows", false, false},
      {"c:relative", false, false},
      {"z:\\x", false, false},
      {std::string("a\0/../b", 7), false, false},
      {std::string("..\0x", 4), false, false},
      {"..\\x", true, false},
      {"a\\..", true, false},
      {"a\\..\\b", true, false},
      {"\\abs", true, false},
      {"\\\\server\\share", true, false},
      {"a\\b..c", true, true},
  };
  for (const SafetyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    // The call without a second argument must behave as Backslash::Literal.
    EXPECT_EQ(relative_path_is_safe(c.text), c.literal_safe);
    EXPECT_EQ(relative_path_is_safe(c.text, Backslash::Literal), c.literal_safe);
    EXPECT_EQ(relative_path_is_safe(c.text, Backslash::Separator), c.separator_safe);
  }
}

TEST(RelativePathSafety, JoinTurnsBackslashesOnlyWhenAsked) {
  const fs::path root = "/repo";
  EXPECT_EQ(join_relative_path(root, "src\\lib.rs", Backslash::Separator),
            fs::path("/repo/src/lib.rs"));
  // The backslash stays part of one file name directly under /repo.
  EXPECT_EQ(join_relative_path(root, "src\\lib.rs"), fs::path("/repo/src\\lib.rs"));
  EXPECT_EQ(join_relative_path(root, "a/../b"), std::nullopt);
  // Safety is judged under the same reading as the join, so "..\b" is refused here because the
  // backslash separates.
  EXPECT_EQ(join_relative_path(root, "..\\b", Backslash::Separator), std::nullopt);
  EXPECT_EQ(backslashes_to_slashes("a\\b\\\\c/d"), "a/b//c/d");
}

TEST(IsWithin, ResolvesLinksAndDotsBeforeComparing) {
  testing_support::TempDir dir;
  const fs::path root = dir.mkdir("root");
  dir.write("root/inside/file.txt", "x");
  // rootX begins with the text of root, so a comparison of plain strings would wrongly count it as
  // inside.
  dir.write("rootX/file.txt", "x");
  dir.write("outside/secret.txt", "x");
  fs::create_directory_symlink(dir.path() / "outside", root / "link_out");
  fs::create_directory_symlink(root / "inside", root / "link_in");
  fs::create_symlink(dir.path() / "outside/secret.txt", root / "inside/secret_link.txt");

  struct Case {
    fs::path path;
    bool within;
  };
  // The root counts as within itself, and a path that does not exist yet still gets an answer.
  // Links are judged by their target: link_in stays inside, link_out does not.
  const std::vector<Case> cases = {
      {root, true},
      {root / "inside/file.txt", true},
      {root / "inside/../inside/file.txt", true},
      {root / "not/yet/there.txt", true},
      {root / "link_in/file.txt", true},
      {root / "inside/../../outside/secret.txt", false},
      {root / "link_out/secret.txt", false},
      {root / "inside/secret_link.txt", false},
      {dir.path() / "rootX/file.txt", false},
      {dir.path(), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_within(root, c.path), c.within) << c.path;
  EXPECT_TRUE(is_within(root.string() + "/", root / "inside/file.txt"));
  // The root is resolved too: link_in leads to root/inside, so a file named through the real
  // folder is within it.
  EXPECT_TRUE(is_within(root / "link_in", root / "inside/file.txt"));
}

// The folder cache must give is_within's answer for every file, whichever file of a folder is
// asked first, and must not let a link in the last component borrow its folder's answer.
TEST(WithinRootCheck, AgreesWithIsWithinForFilesAndLinks) {
  testing_support::TempDir dir;
  const fs::path root = dir.mkdir("root");
  dir.write("root/top.txt", "x");
  dir.write("root/inside/file.txt", "x");
  dir.write("outside/secret.txt", "x");
  fs::create_directory_symlink(dir.path() / "outside", root / "link_out");
  fs::create_directory_symlink(root / "inside", root / "link_in");
  fs::create_symlink(dir.path() / "outside/secret.txt", root / "inside/secret_link.txt");
  fs::create_symlink(root / "inside/file.txt", root / "inside/good_link.txt");

  const std::vector<std::string> paths = {"top.txt",
                                          "inside/file.txt",
                                          "inside/secret_link.txt",
                                          "inside/good_link.txt",
                                          "link_out/secret.txt",
                                          "link_in/file.txt",
                                          "link_in/secret_link.txt"};
  // Each direction gets a fresh check. Forwards, the folder inside is first met through a plain
  // file; reversed, through links.
  for (bool reversed : {false, true}) {
    WithinRootCheck check(root);
    std::vector<std::string> order = paths;
    if (reversed)
      std::reverse(order.begin(), order.end());
    for (const std::string& rel : order) {
      // Looks at the last component only: false for link_in/file.txt, true for
      // inside/good_link.txt.
      const bool is_link = fs::is_symlink(root / rel);
      EXPECT_EQ(check.contains(rel, is_link), is_within(root, root / rel)) << rel;
    }
  }
  // Fixed answers, so that both functions being wrong in the same way would still show.
  // link_out/secret.txt is no link itself, yet its folder leads outside.
  WithinRootCheck check(root);
  EXPECT_FALSE(check.contains("link_out/secret.txt", false));
  EXPECT_FALSE(check.contains("inside/secret_link.txt", true));
  EXPECT_TRUE(check.contains("inside/file.txt", false));
}

}  // namespace
}  // namespace zarovadav2::support
