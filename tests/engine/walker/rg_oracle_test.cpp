// Compares the walk with ripgrep's `rg --files` on trees made here. ripgrep is the reference for
// the precedence among ignore files and for ".ignore" files (git's for how a pattern matches, in
// git_oracle_test.cpp); the walk's own extras (size cap, binary extensions, the ".git" filter,
// links) are taken out of ripgrep's list before the sets are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// Runs rg with `root` as its working folder and no path argument, so its lines come out relative
// to the root like the walk's own paths. comparable_files() then strips what the walk would never
// list, which leaves two sets that can be compared directly.
std::set<std::string> ripgrep_files(const fs::path& root, bool include_hidden,
                                    bool respect_gitignore) {
  // A ripgrep config file on the machine could add flags of its own, so --no-config is needed for
  // the same list everywhere.
  std::vector<std::string> args = {"rg", "--files", "--no-config", "--no-messages"};
  if (include_hidden)
    args.push_back("--hidden");
  // This turns off .gitignore, .git/info/exclude and the global excludes but leaves .ignore files
  // in force, which is the split that respect_gitignore=false has to show in the walk.
  if (!respect_gitignore)
    args.push_back("--no-ignore-vcs");
  // rg exits 1 when it lists nothing.
  std::optional<std::string> out = walker_oracle::run_in(root, args, 1);
  // A failed run is recorded as a test failure here, and the empty string below lets the
  // comparison go on without reading an absent value.
  EXPECT_TRUE(out.has_value());
  return walker_oracle::comparable_files(out.value_or(""), '\n');
}

// Compares all four combinations of the two switches. EXPECT_EQ doesn't stop at the first
// difference, so one run shows which combinations disagree; the label and the two flags in the
// message tell them apart.
void expect_same_as_ripgrep(const fs::path& root, const std::string& label) {
  for (bool hidden : {false, true}) {
    for (bool git : {true, false}) {
      EXPECT_EQ(walker_oracle::walked_files(root, hidden, git), ripgrep_files(root, hidden, git))
          << label << " hidden=" << hidden << " respect_gitignore=" << git;
    }
  }
}

// The walked folder is kept apart from the files because some trees put ignore files above it:
// with root "outer/repo/root", the rules in "outer/repo" must still be found and those in "outer"
// must not count.
struct Scenario {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path below the base, content
  const char* root;                                        // walked folder below the base
};

// Points HOME at an empty folder so that the global git excludes of whoever runs the tests affect
// neither side; rg inherits the environment. The order of the members matters: home_ has to exist
// before home_env_ takes its path, and it is destroyed after the variable has been put back.
class RipgrepOracle : public ::testing::Test {
 protected:
  // A skip in SetUp() also keeps the test body from running, so machines without rg report a skip
  // and not a failure.
  void SetUp() override {
    if (!walker_oracle::program_answers("rg"))
      GTEST_SKIP() << "rg is not installed";
  }
  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().c_str()};
  ScopedEnv xdg_env_{"XDG_CONFIG_HOME", nullptr};
};

// Each tree aims at one group of rules. In the first, "*.log" at the top drops a/other.log, while
// "!debug.log" in the deeper file brings a/debug.log back; "build/" drops build/out.c but not the
// plain file a/build, and "/top.txt" drops only the top one. No expected list is written down,
// since rg supplies it.
TEST_F(RipgrepOracle, HandMadeTrees) {
  const std::vector<Scenario> scenarios = {
      {"nested gitignore and negations",
       {{"r/.git/HEAD", "x"},
        {"r/.gitignore", "*.log\n!important.log\nbuild/\n/top.txt\n"},
        {"r/a/.gitignore", "!debug.log\nlocal/*\n!local/keep\n"},
        {"r/a/debug.log", ""},
        {"r/a/other.log", ""},
        {"r/important.log", ""},
        {"r/top.txt", ""},
        {"r/a/top.txt", ""},
        {"r/a/local/x", ""},
        {"r/a/local/keep", ""},
        {"r/build/out.c", ""},
        {"r/a/build", "a file named build"},
        {"r/src/main.c", ""}},
       "r"},
      {".ignore over .gitignore, deepest first",
       {{"r/.git/HEAD", "x"},
        {"r/.gitignore", "!*.tmp\n"},
        {"r/.ignore", "*.tmp\n"},
        {"r/sub/.ignore", "!keep.tmp\n"},
        {"r/sub/.gitignore", "keep.tmp\nplain\n"},
        {"r/x.tmp", ""},
        {"r/sub/keep.tmp", ""},
        {"r/sub/y.tmp", ""},
        {"r/sub/plain", ""}},
       "r"},
      {"anchored, folder-only and double-star patterns",
       {{"r/.git/HEAD", "x"},
        {"r/.gitignore", "/root_only\ndoc/*.txt\n**/gen\na/**/z\nlogs/**\nonly_dir/\n"},
        {"r/root_only", ""},
        {"r/x/root_only", ""},
        {"r/doc/a.txt", ""},
        {"r/doc/b/a.txt", ""},
        {"r/x/doc/a.txt", ""},
        {"r/p/q/gen/f", ""},
        {"r/a/z", ""},
        {"r/a/b/c/z", ""},
        {"r/logs/x/y", ""},
        {"r/only_dir/f", ""},
        {"r/sub/only_dir", "a file"}},
       "r"},
      {"ignore files above the root and the repository top",
       {{"outer/.gitignore", "outside_repo.txt\n"},
        {"outer/repo/.git/HEAD", "x"},
        {"outer/repo/.gitignore", "from_top.txt\n/root/anchored.txt\n"},
        {"outer/repo/.ignore", "from_dot_ignore.txt\n"},
        {"outer/repo/root/outside_repo.txt", ""},
        {"outer/repo/root/from_top.txt", ""},
        {"outer/repo/root/anchored.txt", ""},
        {"outer/repo/root/from_dot_ignore.txt", ""},
        {"outer/repo/root/kept.txt", ""}},
       "outer/repo/root"},
      {"info/exclude",
       {{"r/.git/info/exclude", "excluded/\n*.bak\n"},
        {"r/.gitignore", "!keep.bak\n"},
        {"r/excluded/f", ""},
        {"r/x.bak", ""},
        {"r/keep.bak", ""},
        {"r/f.c", ""}},
       "r"},
      {"no .git at all",
       {{"r/.gitignore", "*.c\n"},
        {"r/.ignore", "*.h\n"},
        {"r/a.c", ""},
        {"r/a.h", ""},
        {"r/a.txt", ""}},
       "r"},
      {"hidden files and a .git file",
       {{"r/.git", "gitdir: /nonexistent\n"},
        {"r/.gitignore", "!.keep_me\n.hidden_ignored\n"},
        {"r/.keep_me", ""},
        {"r/.hidden_ignored", ""},
        {"r/.other", ""},
        {"r/.config/settings", ""},
        {"r/sub/.git", "x"},
        {"r/sub/file", ""}},
       "r"},
      {"nested repository stops the outer rules",
       {{"r/.git/HEAD", "x"},
        {"r/.gitignore", "*.txt\n"},
        {"r/inner/.git/HEAD", "x"},
        {"r/inner/.gitignore", "*.md\n"},
        {"r/inner/a.txt", ""},
        {"r/inner/a.md", ""},
        {"r/a.txt", ""},
        {"r/a.md", ""}},
       "r"},
      {"escapes and white space",
       {{"r/.git/HEAD", "x"},
        {"r/.gitignore", "\\#hash\n\\!bang\ntrail   \nspace\\ \n# comment\n\n*.[oa]\n"},
        {"r/#hash", ""},
        {"r/!bang", ""},
        {"r/trail", ""},
        {"r/space ", ""},
        {"r/space", ""},
        {"r/x.o", ""},
        {"r/x.a", ""},
        {"r/x.c", ""}},
       "r"},
  };
  for (const Scenario& scenario : scenarios) {
    // A fresh folder for each scenario keeps one tree's ignore files from reaching the next.
    TempDir base;
    for (const auto& [path, content] : scenario.files)
      base.write(path, content);
    expect_same_as_ripgrep(base.path() / scenario.root, scenario.name);
  }
}

// Changes the source of the global excludes step by step while the tree stays the same, so a
// difference points at the step named in the label.
TEST_F(RipgrepOracle, GlobalExcludesFile) {
  TempDir base;
  base.write("r/.git/HEAD", "x");
  // The pattern "global*.txt" written below hits both global.txt and global_but_kept.txt; this
  // negation outranks the global file, so only the first should go.
  base.write("r/.gitignore", "!global_but_kept.txt\n");
  for (const char* name : {"global.txt", "global_but_kept.txt", "xdg.txt", "plain.txt"})
    base.write(std::string("r/") + name, "");
  home_.write(".config/git/ignore", "global*.txt\n");
  expect_same_as_ripgrep(base.path() / "r", "default location");
  // core.excludesFile replaces the default location and doesn't add to it: plain.txt is now
  // ignored and global.txt is listed again.
  home_.write(".gitconfig", "[core]\n\texcludesFile = ~/custom_ignore\n");
  home_.write("custom_ignore", "plain.txt\n");
  expect_same_as_ripgrep(base.path() / "r", "core.excludesFile");
  // While .gitconfig names an excludes file the default locations aren't consulted, so it has to
  // go before the XDG step can have an effect.
  std::filesystem::remove(home_.path() / ".gitconfig");
  TempDir xdg;
  // Hides the fixture's setting until the end of the test, so the anchored patterns below are read
  // from this folder too.
  ScopedEnv xdg_env("XDG_CONFIG_HOME", xdg.path().c_str());
  xdg.write("git/ignore", "xdg.txt\n");
  expect_same_as_ripgrep(base.path() / "r", "XDG_CONFIG_HOME");

  // Anchored patterns of the global file see root-relative paths, even with the repository's
  // top folder above the root.
  TempDir outer;
  outer.mkdir(".git");
  outer.write("root/top.txt", "");
  outer.write("root/sub/top.txt", "");
  outer.write("root/sub/deeper.txt", "");
  // Seen from the walked root, "/top.txt" hits top.txt but not sub/top.txt, and "/root" hits
  // nothing. Seen from the repository's top, "/root" would drop the whole tree.
  xdg.write("git/ignore", "/top.txt\n/sub/deeper.txt\n/root\n");
  expect_same_as_ripgrep(outer.path() / "root", "anchored global patterns");
}

// Many small random trees with random pattern files.
TEST_F(RipgrepOracle, RandomTrees) {
  // The fixed seed makes a failing tree number come up again on the next run with the same
  // standard library.
  std::mt19937 rng(20240611);
  // The distribution includes its upper bound, hence size() - 1; the pool must not be empty.
  auto pick = [&](const std::vector<std::string>& pool) {
    return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)];
  };
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  const std::vector<std::string> file_names = {"a",   "b.txt", "c.log", "d.o",      "e.md", ".h",
                                               "f.c", "build", "g.rs",  "x.min.js", "keep", "z"};
  // "a" and "build" are also file names, so folder-only patterns meet both kinds of entry.
  const std::vector<std::string> folder_names = {"src",  "build", "lib",  "a", "b",
                                                 ".cfg", "node",  "deep", "x"};
  const std::vector<std::string> bodies = {"a",       "b.txt",    "*.log",   "*.o",     "b*",
                                           "?.txt",   "[ab]",     "[!c]*",   "**/a",    "a/**",
                                           "src/*.c", "**/build", "*",       ".*",      "lib/**/z",
                                           "build",   "deep/x",   "*.md",    "x/b.txt", "src",
                                           "keep",    "**/lib/a", "[a-c].*", "e.m?",    "node/*"};
  auto pattern_file = [&]() {
    std::string text;
    int lines = std::uniform_int_distribution<int>(1, 5)(rng);
    for (int i = 0; i < lines; ++i) {
      std::string line;
      if (chance(0.25))
        line += "!";
      if (chance(0.2))
        line += "/";
      line += pick(bodies);
      if (chance(0.2))
        line += "/";
      text += line + "\n";
    }
    return text;
  };
  // More by hand: PARCELON_ORACLE_TREES=2000.
  const char* wanted = std::getenv("PARCELON_ORACLE_TREES");
  const int trees = wanted != nullptr ? std::atoi(wanted) : 50;
  for (int t = 0; t < trees; ++t) {
    TempDir base;
    // Serves as the queue of folders still to be filled and as the list of those that get pattern
    // files.
    std::vector<std::string> folders = {"root"};
    base.mkdir("root");
    // The list grows while it is read, so folders are filled breadth first. The limit is tested
    // between folders only: with 11 present, one more may add up to four and end at 15. Folders
    // not reached stay empty but can still get pattern files.
    for (size_t i = 0; i < folders.size() && folders.size() < 12; ++i) {
      // "root" has depth 0 and "root/a/b" depth 2; at depth 3 only files are added.
      int depth = static_cast<int>(std::count(folders[i].begin(), folders[i].end(), '/'));
      int entries = std::uniform_int_distribution<int>(1, 4)(rng);
      for (int e = 0; e < entries; ++e) {
        if (depth < 3 && chance(0.35)) {
          std::string folder = folders[i] + "/" + pick(folder_names);
          // A name can be drawn twice, and a file may already hold it, so an existing entry is
          // left as it is.
          if (!fs::exists(base.path() / folder)) {
            base.mkdir(folder);
            folders.push_back(folder);
          }
        } else {
          std::string file = folders[i] + "/" + pick(file_names);
          if (!fs::is_directory(base.path() / file))
            base.write(file, "");
        }
      }
    }
    for (const std::string& folder : folders) {
      if (chance(0.45))
        base.write(folder + "/.gitignore", pattern_file());
      if (chance(0.25))
        base.write(folder + "/.ignore", pattern_file());
    }
    double where = std::uniform_real_distribution<double>(0, 1)(rng);
    // About 60% of the trees have the repository at the walked root, 20% one level above it and
    // 20% none; a draw of 0.7 gives ".".
    std::string git_folder = where < 0.6 ? "root" : where < 0.8 ? "." : "";
    if (!git_folder.empty()) {
      base.mkdir(git_folder + "/.git");
      if (chance(0.5))
        base.write(git_folder + "/.git/info/exclude", pattern_file());
    }
    if (chance(0.5))
      base.write(".gitignore", pattern_file());
    if (chance(0.3))
      base.write(".ignore", pattern_file());
    // home_ outlives the single tree, so the previous tree's global patterns must be removed.
    // Removing a file that doesn't exist is no error.
    fs::remove(home_.path() / ".config/git/ignore");
    if (chance(0.4))
      home_.write(".config/git/ignore", pattern_file());
    expect_same_as_ripgrep(base.path() / "root", "random tree " + std::to_string(t));
    // Stops at the first tree that differs and prints it while it still exists, since `base` is
    // deleted at the end of the pass. The global excludes lie outside `base` and are printed
    // separately.
    if (HasFailure()) {
      ADD_FAILURE() << "the tree:\n"
                    << walker_oracle::describe_tree(base.path()) << "global excludes:\n"
                    << testing_support::read_file(home_.path() / ".config/git/ignore");
      break;
    }
  }
}

}  // namespace
