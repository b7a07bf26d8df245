/*
 * Checks how a bare program name is looked up in a colon-separated list of folders, given directly
 * or read from PATH. The tests put small shell scripts into a temporary folder and compare the
 * path found with the one written. Where a lookup must fail, a matching file usually lies within
 * reach, so an empty result shows that the entry or name was refused.
 */
#include "platform/executable_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/fake_program.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::platform {
namespace {

using testing_support::TempDir;

// Runs the test from inside a folder, so relative PATH entries would find programs there.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedWorkingFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

constexpr std::string_view kProgram = "#!/bin/sh\nexit 0\n";

std::filesystem::path write_program(const TempDir& temp, const std::string& relative,
                                    mode_t mode = 0755) {
  return testing_support::write_program(temp, relative, kProgram, mode);
}

TEST(FindInPath, SkipsEmptyAndRelativeEntries) {
  TempDir temp;
  write_program(temp, "tool");
  write_program(temp, "bin/tool");
  std::filesystem::path absolute = write_program(temp, "abs/tool");
  // Declared after temp, so it is destroyed first and the process has left the folder before temp
  // goes away.
  ScopedWorkingFolder inside(temp.path());

  // Both tool and bin/tool exist below the working folder, so treating an empty entry as the
  // current folder, as shells do, would find one.
  EXPECT_EQ(find_in_search_path("tool", "::.:bin:./bin"), std::nullopt);
  EXPECT_EQ(find_in_search_path("tool", ":.:bin:" + (temp.path() / "abs").string()), absolute);
  EXPECT_EQ(find_in_search_path("tool", ""), std::nullopt);
}

TEST(FindInPath, TakesTheFirstExecutableFileInOrder) {
  TempDir temp;
  write_program(temp, "plain/tool", 0644);
  // A folder usually has execute bits as well, so checking permission alone would wrongly accept
  // this one.
  temp.mkdir("folder/tool");
  std::filesystem::path first = write_program(temp, "first/tool");
  write_program(temp, "second/tool");
  // The third entry ends in a slash, and the result must still equal the path without it.
  std::string search = (temp.path() / "plain").string() + ":" + (temp.path() / "folder").string() +
                       ":" + (temp.path() / "first").string() +
                       "/:" + (temp.path() / "second").string();

  EXPECT_EQ(find_in_search_path("tool", search), first);
  EXPECT_EQ(find_in_search_path("missing", search), std::nullopt);
}

TEST(FindInPath, NamesWithASlashOrNoNameAreNotLookedUp) {
  TempDir temp;
  write_program(temp, "sub/tool");
  std::string search = temp.path().string();
  // The file sub/tool exists under the search folder, so it is the slash in the name that rules it
  // out.
  EXPECT_EQ(find_in_search_path("sub/tool", search), std::nullopt);
  EXPECT_EQ(find_in_search_path("", search), std::nullopt);
}

TEST(FindInPath, ReadsThePathVariable) {
  TempDir temp;
  std::filesystem::path program = write_program(temp, "only-here");
  testing_support::ScopedEnv path("PATH", temp.path().c_str());
  EXPECT_EQ(find_in_path("only-here"), program);
}

}  // namespace
}  // namespace zarovadav2::platform
