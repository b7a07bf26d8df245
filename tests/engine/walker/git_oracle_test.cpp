// Compares the walk with git's `git ls-files --others --exclude-standard` on trees made here. git
// is the reference for how a pattern matches (brackets, classes, escapes, trailing white space),
// for which ".gitignore" files count (not a symbolic link) and for where `core.excludesFile` is
// found. The walk runs with its own filters off (hidden entries kept, no excluded folders), and
// what it leaves out by its own rules is taken out of git's list. Left out, as the walk decides
// them itself: nested repositories, links to folders and ".ignore" files. Both read the same
// private HOME and XDG_CONFIG_HOME and no system config.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/temp_dir.hpp"
#include "engine/walker/oracle_support.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

std::set<std::string> our_files(const fs::path& root) {
  return walker_oracle::walked_files(root, true, true);
}

// Creates the missing parent folders and replaces an existing file. Binary mode keeps the bytes as
// given, which matters for patterns that end in a carriage return.
void write_at(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Nothing is ever added to the index, so --others lists all files that are not ignored. With -z
// the names end in a zero byte and come unquoted; otherwise git would quote the ones with tabs,
// backslashes or control characters. An empty optional means that git failed, which an empty set
// could not be told from.
std::optional<std::set<std::string>> git_files(const fs::path& root) {
  std::optional<std::string> out =
      walker_oracle::run_in(root, {"git", "ls-files", "--others", "--exclude-standard", "-z"});
  if (!out)
    return std::nullopt;
  return walker_oracle::comparable_files(*out, '\0');
}

// Gives git and the walk the same surroundings: a private home folder, and none of the git
// variables a developer's shell or a git hook may have set. Both read the environment of this
// process, so a test that needs another setting puts its own ScopedEnv on top.
class GitOracle : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a machine without git reports the tests
  // as skipped, not failed.
  void SetUp() override {
    if (!walker_oracle::program_answers("git"))
      GTEST_SKIP() << "git is not installed";
  }

  // A fresh repository at `base`/root.
  fs::path new_repository(const TempDir& base) const {
    EXPECT_TRUE(walker_oracle::run_in(base.path(), {"git", "init", "-q", "root"}).has_value());
    // The temporary folder may be reached through a symbolic link, and the gitdir conditions need
    // the real path. canonical also throws if the folder is missing, so a failed init ends the
    // test here.
    return fs::canonical(base.path() / "root");
  }

  void expect_same_as_git(const fs::path& root, const std::string& label) const {
    std::optional<std::set<std::string>> expected = git_files(root);
    // Leaves only this helper on failure; the calling test goes on with its next step.
    ASSERT_TRUE(expected.has_value()) << label << ": git ls-files failed";
    EXPECT_EQ(our_files(root), *expected) << label;
  }

  // The folders are declared before the variables that name them: members are built in this order
  // and destroyed in reverse, so the folders outlive the variables.
  TempDir home_;
  TempDir xdg_;
  ScopedEnv home_env_{"HOME", home_.path().c_str()};
  // Unset, so that the default ~/.config applies; a test that wants the variable sets it itself.
  ScopedEnv xdg_env_{"XDG_CONFIG_HOME", nullptr};
  ScopedEnv no_system_{"GIT_CONFIG_NOSYSTEM", "1"};
  // If set, this would replace both ~/.gitconfig and the XDG config, the very files the tests
  // write.
  ScopedEnv no_global_{"GIT_CONFIG_GLOBAL", nullptr};
  // This variable and GIT_CONFIG_COUNT carry settings that would override those in the files.
  ScopedEnv no_parameters_{"GIT_CONFIG_PARAMETERS", nullptr};
  ScopedEnv no_count_{"GIT_CONFIG_COUNT", nullptr};
  // With GIT_DIR or GIT_WORK_TREE set, git would work on another repository than the one under
  // test.
  ScopedEnv no_git_dir_{"GIT_DIR", nullptr};
  ScopedEnv no_work_tree_{"GIT_WORK_TREE", nullptr};
};

TEST_F(GitOracle, ASymbolicLinkAsGitignoreIsNotRead) {
  TempDir base;
  fs::path root = new_repository(base);
  base.write("root/rules", "*.txt\n");
  // A relative target is resolved from the link's own folder, so this link names root/rules and
  // the one below names root/sub/rules.
  fs::create_symlink("rules", root / ".gitignore");
  base.write("root/sub/rules", "*.md\n");
  fs::create_symlink("rules", root / "sub/.gitignore");
  base.write("root/sub/real/.gitignore", "*.c\n");
  for (const char* name : {"a.txt", "sub/b.txt", "sub/c.md", "sub/real/d.c", "sub/real/e.h"})
    base.write(std::string("root/") + name, "");
  expect_same_as_git(root, "linked .gitignore");
  // Names the outcome beside the comparison: a.txt stays because the linked rules are not read,
  // and d.c goes because the .gitignore in sub/real is a regular file.
  EXPECT_EQ(our_files(root).count("a.txt"), 1u);
  EXPECT_EQ(our_files(root).count("sub/real/d.c"), 0u);
}

TEST_F(GitOracle, WhereTheExcludesFileIsFound) {
  TempDir base;
  fs::path root = new_repository(base);
  // File ex1 ignores only f1.txt, ex2 only f2.txt and so on, so the one file missing from the list
  // tells which excludes file was used.
  for (char i = '1'; i <= '6'; ++i) {
    base.write(std::string("root/f") + i + ".txt", "");
    home_.write(std::string("ex") + i, std::string("f") + i + ".txt\n");
  }
  fs::path git_config = root / ".git/config";
  // What git init wrote is kept, so that later configs can be built on it and reset can restore
  // it.
  const std::string git_config_text = testing_support::read_file(git_config);
  // Takes away the configs of earlier steps. Removing a file that does not exist is no error, so
  // it can follow whichever step ran before. The ex files stay; they have no effect until a config
  // names them.
  auto reset = [&] {
    for (const char* name : {".gitconfig", ".config/git/config", ".config/git/ignore", "inc/a"})
      fs::remove(home_.path() / name);
    base.write("root/.git/config", git_config_text);
  };
  // Starts from the original text on each call, so settings of earlier calls do not pile up.
  auto repo_config = [&](const std::string& text) {
    base.write("root/.git/config", git_config_text + text);
  };
  const std::string real_git_dir = (root / ".git").string();

  home_.write(".config/git/ignore", "f1.txt\n");
  expect_same_as_git(root, "the default location");

  // Both files set the value and the later one read wins: ~/.gitconfig comes after the XDG config,
  // so f3.txt goes. The default ignore file still exists but is replaced by the setting, so f1.txt
  // is back.
  home_.write(".config/git/config", "[core]\n\texcludesFile = ~/ex2\n");
  home_.write(".gitconfig", "[core]\n\texcludesFile = ~/ex3\n");
  expect_same_as_git(root, "~/.gitconfig after the XDG config");

  // The repository's config is read after the two in the home folder, so ex4 wins. The line also
  // tries a key in lower case, a quoted value and a comment after it.
  repo_config("[core]\n\texcludesfile = \"~/ex4\" ; the repository's own\n");
  expect_same_as_git(root, "the repository's config last");

  reset();
  // An include takes effect at the place where it stands, so the value from inc/a comes after ex2
  // and ex5 wins.
  home_.write(".gitconfig", "[core]\n\texcludesFile = ~/ex2\n[include]\n\tpath = inc/a\n");
  home_.write("inc/a", "[core]\n\texcludesFile = ~/ex5\n");
  expect_same_as_git(root, "an include, relative to the including file");

  // The same two settings the other way round: ex2 now comes last and wins.
  home_.write(".gitconfig", "[include]\n\tpath = inc/a\n[core]\n\texcludesFile = ~/ex2\n");
  expect_same_as_git(root, "a setting after the include");

  reset();
  // If a condition holds, ex6.config is read and f6.txt goes; otherwise f6.txt stays, and git's
  // answer decides which is right. For example, gitdir:root/ matches any repository below a folder
  // named root, ROOT/ fails on case, and gitdir/i:ROOT/ matches again.
  for (const std::string& condition : std::vector<std::string>{
           "gitdir:" + real_git_dir, "gitdir:" + root.parent_path().string() + "/", "gitdir:root/",
           "gitdir:ROOT/", "gitdir/i:ROOT/", "gitdir:root/.g?t", "gitdir:**/r[[:alpha:]]ot/.git",
           "gitdir:nowhere/", "gitdir:./", "gitdir:~/", "onbranch:nope", "hasconfig:x"}) {
    // Replaces the condition of the round before, so one condition is tested at a time.
    repo_config("[includeIf \"" + condition + "\"]\n\tpath = ~/ex6.config\n");
    home_.write("ex6.config", "[core]\n\texcludesFile = ~/ex6\n");
    expect_same_as_git(root, "includeIf " + condition);
  }

  reset();
  // The file lies beside the work tree, at base/outside. Taken from .git, where the config is, the
  // value would name root/outside, which does not exist.
  repo_config("[core]\n\texcludesFile = ../outside\n");
  base.write("outside", "f1.txt\nf2.txt\n");
  expect_same_as_git(root, "a relative value, taken from the work tree");
  // The default ignore file is written as well, so f1.txt shows whether an empty value turns the
  // default off or falls back to it.
  repo_config("[core]\n\texcludesFile =\n");
  home_.write(".config/git/ignore", "f1.txt\n");
  expect_same_as_git(root, "an empty value");
  // These set core.x.excludesFile and core.y.excludesFile, which are other keys, so ex3 and ex4
  // must have no effect and the default file of the step before still counts.
  repo_config("[core \"x\"]\n\texcludesFile = ~/ex3\n[core.y]\n\texcludesFile = ~/ex4\n");
  expect_same_as_git(root, "subsections of core");

  reset();
  // Ten includes deep, as far as git goes without an error.
  home_.write(".gitconfig", "[include]\n\tpath = ~/chain1\n");
  // chain1 to chain9 each include the next one by a path relative to their own folder, and chain10
  // holds the setting, so f5.txt goes only if the whole chain is followed.
  for (int depth = 1; depth <= 10; ++depth) {
    std::string text = depth < 10 ? "[include]\n\tpath = chain" + std::to_string(depth + 1) + "\n"
                                  : "[core]\n\texcludesFile = ~/ex5\n";
    home_.write("chain" + std::to_string(depth), text);
  }
  expect_same_as_git(root, "ten includes deep");

  reset();
  // Covers the fixture's unset variable for the rest of the test, so the default location moves
  // from ~/.config to this folder.
  ScopedEnv xdg("XDG_CONFIG_HOME", xdg_.path().c_str());
  xdg_.write("git/ignore", "f2.txt\n");
  expect_same_as_git(root, "the default location under XDG_CONFIG_HOME");
  // The setting replaces the default file again: f3.txt goes and f2.txt is back. The ~ still means
  // HOME, not this folder.
  xdg_.write("git/config", "[core]\n\texcludesFile = ~/ex3\n");
  expect_same_as_git(root, "the XDG config under XDG_CONFIG_HOME");
}

// Many small random trees with random pattern files and config files.
TEST_F(GitOracle, RandomTrees) {
  // The fixed seed makes a failure repeatable with the same standard library; another library's
  // distributions may draw other trees.
  std::mt19937 rng(20261217);
  // The pool must not be empty, as size() - 1 would wrap around.
  auto pick = [&](const std::vector<std::string>& pool) {
    return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
  };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  // Chosen to meet the patterns below at their edges: trailing spaces and tabs, backslashes,
  // brackets, a leading # or !, names that differ only in case. sub and lib are folder names too,
  // so a pattern may meet them as either.
  const std::vector<std::string> file_names = {
      "a",     "b.txt", "C.TXT", "d1",     "42",     "x-y",       "_u",   "f]",    "g[",
      "h\\i",  "sp ",   "sp  ",  " lead",  "tab\t",  "q!",        "#h",   "!b",    "e\xC3\xA9",
      "~t",    "a b",   "A",     "z",      "m.c",    "m.o",       ".hid", "foo",   "foo ",
      "foo\\", "F0",    "dash-", "colon:", "semi;",  "star*",     "q?",   "br[a]", "x\x01y",
      "sub",   "lib",   "[ab]",  "\\",     "tab\t ", "e\xC3\xA9x"};
  const std::vector<std::string> folder_names = {"sub", "Sub", "d-1", "x y", "lib", "9", ".cfg"};
  // Pieces that are joined into patterns. The star is listed twice to be drawn twice as often.
  // Many bracket expressions are malformed on purpose (a reversed range, an unknown class, a
  // missing bracket), since the walk must agree with git on those as well.
  const std::vector<std::string> atoms = {"a",
                                          "b",
                                          "foo",
                                          "sub",
                                          "x",
                                          "d",
                                          "m",
                                          "h",
                                          "sp",
                                          "tab",
                                          "e",
                                          "A",
                                          "z",
                                          "C",
                                          "F",
                                          "q",
                                          "g",
                                          "f",
                                          "lib",
                                          "br",
                                          ".txt",
                                          ".TXT",
                                          ".c",
                                          ".o",
                                          "*",
                                          "*",
                                          "?",
                                          "**",
                                          "***",
                                          "[[:alpha:]]",
                                          "[[:digit:]]",
                                          "[[:upper:]]",
                                          "[[:lower:]]",
                                          "[[:alnum:]]",
                                          "[[:punct:]]",
                                          "[[:space:]]",
                                          "[[:xdigit:]]",
                                          "[[:blank:]]",
                                          "[[:cntrl:]]",
                                          "[[:graph:]]",
                                          "[[:print:]]",
                                          "[![:alpha:]]",
                                          "[^[:digit:]]",
                                          "[![:punct:]]",
                                          "[\\]]",
                                          "[\\\\]",
                                          "[a\\-z]",
                                          "[a-e-n]",
                                          "[]a]",
                                          "[!]]",
                                          "[z-a]",
                                          "[[:bogus:]]",
                                          "[[:alpha:]",
                                          "[[:a]",
                                          "[\\[]",
                                          "[a-]",
                                          "[-a]",
                                          "[A-Z]",
                                          "[!a-m]",
                                          "[[:digit:]-z]",
                                          "\\*",
                                          "\\?",
                                          "\\[",
                                          "\\ ",
                                          "\\\\",
                                          "\\!",
                                          "\\#",
                                          "\\a"};
  // What ends a line decides whether white space belongs to the pattern: foo followed by two
  // spaces means foo, while foo, a backslash and a space matches the name with one trailing space.
  // The empty ending is listed three times, so plain lines are more common.
  const std::vector<std::string> endings = {"",     "",   "",     " ",    "  ",    "\\ ",
                                            "\\  ", "\t", "\\",   " \\ ", "\\\\ ", "\\\t",
                                            "\t ",  "\r", "\\\r", "/",    "\\/"};
  auto pattern_line = [&]() {
    std::string line;
    if (chance(0.2))
      line += "!";
    double where = std::uniform_real_distribution<double>(0, 1)(rng);
    if (where < 0.15)
      line += "/";
    else if (where < 0.25)
      line += "**/";
    else if (where < 0.32)
      line += pick(folder_names) + "/";
    int count = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int i = 0; i < count; ++i)
      line += pick(atoms);
    if (chance(0.1))
      line += "/**";
    line += pick(endings);
    return line;
  };
  auto pattern_file = [&]() {
    std::string text;
    int lines = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int i = 0; i < lines; ++i)
      text += pattern_line() + "\n";
    return text;
  };
  const std::vector<std::string> setting_kinds = {"excludes", "include", "includeIf"};
  // More by hand: PARCELON_ORACLE_TREES=2000.
  const char* wanted = std::getenv("PARCELON_ORACLE_TREES");
  // Without the variable 60 trees are made; a value atoi cannot read counts as 0 and makes none.
  const int trees = wanted != nullptr ? std::atoi(wanted) : 60;
  for (int t = 0; t < trees; ++t) {
    // New folders for each round, so no file or config of one tree can reach the next.
    TempDir base;
    TempDir home;
    TempDir xdg;
    ScopedEnv home_env("HOME", home.path().c_str());
    bool use_xdg = chance(0.3);
    ScopedEnv xdg_env("XDG_CONFIG_HOME", use_xdg ? xdg.path().c_str() : nullptr);
    // Must follow the same choice as the variable above, or the default files would be written
    // where neither side looks.
    const fs::path config_home = use_xdg ? xdg.path() : home.path() / ".config";
    fs::path root = new_repository(base);
    const std::string root_prefix = "root/";
    // The empty string is the root. The list grows while the loop goes through it by index, so no
    // reference into it may be kept across push_back. The limit of 10 is checked only between
    // folders, so the list can end somewhat longer, and folders not reached get no entries from
    // this loop.
    std::vector<std::string> folders = {""};
    for (size_t i = 0; i < folders.size() && folders.size() < 10; ++i) {
      // Counts slashes, so the root and sub are both 0 and sub/lib is 1. Folders are added only
      // below depth 2, so paths are at most three folders deep.
      int depth = static_cast<int>(std::count(folders[i].begin(), folders[i].end(), '/'));
      int entries = std::uniform_int_distribution<int>(2, 6)(rng);
      for (int e = 0; e < entries; ++e) {
        std::string prefix = folders[i].empty() ? "" : folders[i] + "/";
        if (depth < 2 && chance(0.3)) {
          std::string folder = prefix + pick(folder_names);
          // A name can be drawn twice, or already be a file such as sub; the draw is then dropped.
          if (!fs::exists(root / folder)) {
            fs::create_directories(root / folder);
            folders.push_back(folder);
          }
        } else {
          std::string file = prefix + pick(file_names);
          if (!fs::exists(root / file))
            base.write(root_prefix + file, "");
        }
      }
    }
    for (const std::string& folder : folders) {
      std::string prefix = folder.empty() ? "" : folder + "/";
      if (!chance(0.6))
        continue;
      // A linked .gitignore must not be read, so its patterns should change nothing, while
      // linked.rules itself is listed like other files.
      if (chance(0.15)) {
        base.write(root_prefix + prefix + "linked.rules", pattern_file());
        fs::create_symlink("linked.rules", root / (prefix + ".gitignore"));
      } else {
        base.write(root_prefix + prefix + ".gitignore", pattern_file());
      }
    }
    // --exclude-standard reads this file too, beside the .gitignore files and the excludes file.
    if (chance(0.4))
      base.write("root/.git/info/exclude", pattern_file());

    // The excludes files a config may name, the default one, and the configs themselves.
    for (int i = 0; i < 3; ++i)
      home.write("ex" + std::to_string(i), pattern_file());
    // When this file is not written, a config may still name it, which tests a setting that points
    // to a missing file.
    if (chance(0.3))
      base.write("root/relative.ex", pattern_file());
    if (chance(0.4))
      write_at(config_home / "git/ignore", pattern_file());
    const std::vector<std::string> conditions = {"gitdir:" + (root / ".git").string(),
                                                 "gitdir:root/",
                                                 "gitdir:ROOT/",
                                                 "gitdir/i:ROOT/",
                                                 "gitdir:nowhere/",
                                                 "onbranch:nope"};
    // Makes one config section. include_from is the number of the file it is for, 0 for the main
    // configs. Includes go only to higher numbers, so they cannot form a circle, which git refuses
    // with an error. inc3 has nothing higher to include and gets an excludes setting instead.
    auto setting = [&](int include_from) {
      std::string kind = pick(setting_kinds);
      if (kind == "excludes" || include_from >= 3) {
        // 10% an empty value, 10% the relative file, otherwise one of ex0 to ex2.
        double which = std::uniform_real_distribution<double>(0, 1)(rng);
        std::string value = which < 0.1   ? ""
                            : which < 0.2 ? "relative.ex"
                                          : "~/ex" + std::to_string(rng() % 3);
        return "[core]\n\texcludesFile = " + value + "\n";
      }
      // From inc1 this gives inc2 or inc3. Called with 3 the range would be 4 to 3, which the
      // distribution does not allow; the branch above prevents that.
      std::string target =
          "inc" + std::to_string(std::uniform_int_distribution<int>(include_from + 1, 3)(rng));
      if (kind == "include")
        return "[include]\n\tpath = ~/" + target + "\n";
      return "[includeIf \"" + pick(conditions) + "\"]\n\tpath = ~/" + target + "\n";
    };
    auto config_text = [&](int include_from) {
      std::string text;
      // May be 0, so empty config files occur as well.
      int settings = std::uniform_int_distribution<int>(0, 2)(rng);
      for (int i = 0; i < settings; ++i)
        text += setting(include_from);
      return text;
    };
    // All three are written in each round, so an include never names a missing file.
    for (int i = 1; i <= 3; ++i)
      home.write("inc" + std::to_string(i), config_text(i));
    if (chance(0.5))
      home.write(".gitconfig", config_text(0));
    if (chance(0.3))
      write_at(config_home / "git/config", config_text(0));
    if (chance(0.5)) {
      // git's own lines stay in front and the drawn settings follow them.
      std::string text = testing_support::read_file(root / ".git/config") + config_text(0);
      base.write("root/.git/config", text);
    }
    expect_same_as_git(root, "random tree " + std::to_string(t));
    // Stops at the first tree that differs and prints it now, while the temporary folders of this
    // round still exist.
    if (HasFailure()) {
      ADD_FAILURE() << "the tree:\n"
                    << walker_oracle::describe_tree(base.path()) << "home:\n"
                    << walker_oracle::describe_tree(home.path()) << "XDG_CONFIG_HOME "
                    << (use_xdg ? xdg.path().string() : "unset") << "\n"
                    << walker_oracle::describe_tree(xdg.path());
      break;
    }
  }
}

}  // namespace
