/*
 * Builds small trees in temporary folders, walks them and checks which files are listed, with what
 * size, language and order. Many tests go through listed(), which reduces the records of scan() to
 * a set of relative paths; those that check record fields or order use scan() itself. Tests that
 * depend on git's global settings point HOME and XDG_CONFIG_HOME at folders of their own before
 * the first walk, because the walk takes its settings from there. The last two tests go below that
 * level: one calls the entry filter directly, the other gives the tree walk a visitor that throws.
 */
#include "walker/scan_repository.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using condensa::ScannedFile;
using condensa::WalkOptions;
using testing_support::ScopedEnv;
using testing_support::TempDir;

std::vector<ScannedFile> scan(const fs::path& root, const WalkOptions& options = {},
                              unsigned threads = 0) {
  return condensa::scan_repository_on_threads(root, options, threads);
}

// The set drops the order and merges repeated paths, so the order test compares a vector instead.
std::set<std::string> relative_paths(const std::vector<ScannedFile>& files) {
  std::set<std::string> paths;
  for (const ScannedFile& file : files)
    paths.insert(file.relative_path);
  return paths;
}

std::set<std::string> listed(const fs::path& root, const WalkOptions& options = {}) {
  return relative_paths(scan(root, options));
}

// The flags are hidden first, gitignore second: with(false, true) is the usual walk and with(true,
// false) the widest. Leaving out `excludes` empties that list whatever its default is.
WalkOptions with(bool include_hidden, bool respect_gitignore,
                 std::vector<std::string> excludes = {}) {
  WalkOptions options;
  options.include_hidden = include_hidden;
  options.respect_gitignore = respect_gitignore;
  options.excludes = std::move(excludes);
  return options;
}

// Keeps the user's own git settings out of the walk.
struct IsolatedHome {
  // Must stay the first member, since home_env takes its path when it is built and has to be
  // undone before the folder goes.
  TempDir home;
  ScopedEnv home_env{"HOME", home.path().c_str()};
  ScopedEnv xdg_env{"XDG_CONFIG_HOME", nullptr};
};

// Shows that the hidden rule, the excludes, the ignore files and the ".git" filter work
// independently of each other.
TEST(ScanRepository, HiddenRuleExcludesAndTheGitFolder) {
  IsolatedHome isolated;
  TempDir dir;
  dir.mkdir(".git");
  dir.write(".git/config", "x");
  dir.write(".gitignore", "ignored.txt\n");
  dir.write(".env", "A=1");
  dir.write(".github/workflows/ci.yml", "on: push");
  dir.write("ignored.txt", "x");
  dir.write("src/main.rs", "fn main() {}");
  dir.write("Node_Modules/pkg/index.js", "x");
  dir.write("src/node_modules", "a file, not a folder");
  dir.write(".GIT/HEAD", "x");
  dir.write("sub/.git", "gitdir: nowhere");
  dir.write("sub/kept.txt", "x");

  // "Node_Modules" is dropped because excludes ignore case, but src/node_modules stays because
  // they apply to folders only.
  EXPECT_EQ(listed(dir.path(), with(false, true, {"node_modules"})),
            (std::set<std::string>{"src/main.rs", "src/node_modules", "sub/kept.txt"}));
  // With hidden files shown and gitignore off, .git/config and sub/.git are still missing: the
  // ".git" filter depends on neither switch. It does respect case, so .GIT/HEAD is listed.
  EXPECT_EQ(listed(dir.path(), with(true, false, {})),
            (std::set<std::string>{".GIT/HEAD", ".env", ".github/workflows/ci.yml", ".gitignore",
                                   "Node_Modules/pkg/index.js", "ignored.txt", "src/main.rs",
                                   "src/node_modules", "sub/kept.txt"}));
  // An excludes entry holding a separator never matches.
  EXPECT_TRUE(listed(dir.path(), with(false, true, {"src/"})).contains("src/main.rs"));
}

TEST(ScanRepository, GitSourcesCountOnlyInsideARepository) {
  IsolatedHome isolated;
  TempDir dir;
  dir.write(".gitignore", "*.log\n");
  dir.write(".ignore", "*.tmp\n");
  dir.write("a.log", "x");
  dir.write("a.tmp", "x");
  dir.write("a.txt", "x");
  // Without a repository .gitignore has no effect and a.log stays, while .ignore works anywhere
  // and drops a.tmp.
  EXPECT_EQ(listed(dir.path()), (std::set<std::string>{"a.log", "a.txt"}));
  // An empty .git folder is enough for the walk to treat this as a repository.
  dir.mkdir(".git");
  EXPECT_EQ(listed(dir.path()), (std::set<std::string>{"a.txt"}));
  // Turning gitignore off silences the git sources only; .ignore still drops a.tmp.
  EXPECT_EQ(listed(dir.path(), with(false, false)), (std::set<std::string>{"a.log", "a.txt"}));
}

// Places each kind of ignore file at a different level and walks from "repo/pkg", so the rules
// above the root must be found by looking upward.
TEST(ScanRepository, PrecedenceAndIgnoreFilesAboveTheRoot) {
  IsolatedHome isolated;
  TempDir dir;
  dir.mkdir("repo/.git/info");
  // Both names are excluded here, but repo/.gitignore outranks this file and its negation brings
  // kept_by_gitignore.txt back.
  dir.write("repo/.git/info/exclude", "excluded.txt\nkept_by_gitignore.txt\n");
  dir.write(".gitignore", "above_repo.txt\n");  // above the repository's top: no effect
  dir.write("repo/.gitignore", "*.gen\n!kept_by_gitignore.txt\n");
  dir.write("repo/.ignore", "*.bak\n");
  // The deeper file wins over "*.gen" in repo/.gitignore: special.gen is listed and other.gen is
  // not.
  dir.write("repo/pkg/.gitignore", "!special.gen\n");
  dir.write("repo/pkg/.ignore", "!keep.bak\n");
  // Applies from pkg/sub downward, so sub/deeper/deep.txt is dropped while pkg/deep.txt stays.
  dir.write("repo/pkg/sub/.gitignore", "deep.txt\n");
  for (const char* name :
       {"above_repo.txt", "excluded.txt", "kept_by_gitignore.txt", "x.gen", "x.bak"})
    dir.write(std::string("repo/pkg/sub/") + name, "x");
  for (const char* name : {"special.gen", "keep.bak", "deep.txt", "other.gen"})
    dir.write(std::string("repo/pkg/") + name, "x");
  dir.write("repo/pkg/sub/deeper/deep.txt", "x");

  // Walked from a folder inside the repository: the files of the folders above still count.
  EXPECT_EQ(listed(dir.path() / "repo/pkg"),
            (std::set<std::string>{"special.gen", "keep.bak", "deep.txt", "sub/above_repo.txt",
                                   "sub/kept_by_gitignore.txt"}));
  // The .gen files, excluded.txt and sub/deeper/deep.txt come back, but sub/x.bak stays out
  // because its rule is in an .ignore file.
  EXPECT_EQ(listed(dir.path() / "repo/pkg", with(false, false)),
            (std::set<std::string>{"special.gen", "keep.bak", "deep.txt", "other.gen",
                                   "sub/above_repo.txt", "sub/kept_by_gitignore.txt",
                                   "sub/excluded.txt", "sub/x.gen", "sub/deeper/deep.txt"}));
}

TEST(ScanRepository, GlobalExcludesFile) {
  TempDir home;
  ScopedEnv home_env("HOME", home.path().c_str());
  ScopedEnv xdg_env("XDG_CONFIG_HOME", nullptr);
  TempDir dir;
  dir.mkdir(".git");
  for (const char* name : {"a.one", "a.two", "a.three", "a.txt"})
    dir.write(name, "x");
  // The baseline: with no global file nothing is ignored, so each later change comes from the file
  // just written.
  EXPECT_EQ(listed(dir.path()).size(), 4u);

  home.write(".config/git/ignore", "*.one\n");
  EXPECT_EQ(listed(dir.path()), (std::set<std::string>{"a.two", "a.three", "a.txt"}));
  {
    TempDir xdg;
    // Once XDG_CONFIG_HOME is set, .config/git/ignore under HOME is no longer read, so a.one
    // returns.
    ScopedEnv xdg_set("XDG_CONFIG_HOME", xdg.path().c_str());
    xdg.write("git/ignore", "*.two\n");
    EXPECT_EQ(listed(dir.path()), (std::set<std::string>{"a.one", "a.three", "a.txt"}));
    // An excludesFile named in the XDG config replaces git/ignore beside it: a.two returns and
    // a.three goes. The "~" stands for HOME.
    xdg.write("git/config", "[core]\n\texcludesFile = ~/three.ignore\n");
    home.write("three.ignore", "*.three\n");
    EXPECT_EQ(listed(dir.path()), (std::set<std::string>{"a.one", "a.two", "a.txt"}));
  }
  // ~/.gitconfig wins over the XDG config, as in git.
  home.write(".gitconfig", "[user]\n\tname = x\n[core]\n\texcludesfile = \"" +
                               (home.path() / "three.ignore").string() + "\" # comment\n");
  // The XDG folder is gone by now, so only ~/.gitconfig can name three.ignore. Its key is in lower
  // case and its value is quoted and followed by a comment, all of which the config reader has to
  // accept. The default file with "*.one" is not read.
  EXPECT_EQ(listed(dir.path()), (std::set<std::string>{"a.one", "a.two", "a.txt"}));
  // The global excludes are a git source too, so they go with the switch.
  EXPECT_EQ(listed(dir.path(), with(false, false)).size(), 4u);
}

TEST(ScanRepository, LinkedWorkTreeUsesTheCommonExcludeFile) {
  IsolatedHome isolated;
  TempDir dir;
  dir.write("main/.git/info/exclude", "secret.txt\n");
  // Relative to main/.git/worktrees/wt, "../.." leads to main/.git, whose info/exclude holds the
  // pattern for secret.txt.
  dir.write("main/.git/worktrees/wt/commondir", "../..\n");
  // In a linked work tree .git is a file that points to the private git folder, so the exclude
  // file is reached in two steps: gitdir, then commondir.
  dir.write("wt/.git", "gitdir: " + (dir.path() / "main/.git/worktrees/wt").string() + "\n");
  dir.write("wt/secret.txt", "x");
  dir.write("wt/code.c", "x");
  EXPECT_EQ(listed(dir.path() / "wt"), (std::set<std::string>{"code.c"}));
  EXPECT_EQ(listed(dir.path() / "wt", with(true, true)), (std::set<std::string>{"code.c"}));
}

// Lists `root` on a thread of its own; absent when the walk has not finished within 30 seconds.
std::optional<std::set<std::string>> listed_within_a_deadline(const fs::path& root) {
  // Shared with the thread, because after a timeout this function returns while the walk may still
  // be running and may yet set the value.
  auto done = std::make_shared<std::promise<std::set<std::string>>>();
  std::future<std::set<std::string>> result = done->get_future();
  // Detached because joining a walk that hangs would hang the test as well. `root` is captured by
  // copy for the same reason as the promise is shared.
  std::thread([done, root] { done->set_value(listed(root)); }).detach();
  if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return std::nullopt;
  return result.get();
}

// A repository's config can come with the folder (an unpacked archive): what it names is read
// only as a regular file of at most 64 MiB, so a FIFO or a device there neither hangs nor floods
// the walk.
TEST(ScanRepository, ARepositoryConfigCannotHangOrFloodTheWalk) {
  IsolatedHome isolated;
  TempDir dir;
  dir.write("a.txt", "x");
  dir.write("b.md", "x");
  dir.mkdir(".git");
  // Opening a FIFO for reading waits until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo((dir.path() / ".git/fifo").c_str(), 0600), 0);
  dir.write(".git/config",
            "[include]\n\tpath = fifo\n[include]\n\tpath = /dev/zero\n[core]\n"
            "\texcludesFile = /dev/zero\n");
  // None of the named files gives a pattern, so both files are listed. /dev/zero would never reach
  // an end if it were read.
  EXPECT_EQ(listed_within_a_deadline(dir.path()), (std::set<std::string>{"a.txt", "b.md"}));
  dir.write(".git/config",
            "[core]\n\texcludesFile = " + (dir.path() / ".git/fifo").string() + "\n");
  EXPECT_EQ(listed_within_a_deadline(dir.path()), (std::set<std::string>{"a.txt", "b.md"}));
  // mkfifo() fails when the path exists, so the plain config has to be removed before a FIFO can
  // take its place.
  fs::remove(dir.path() / ".git/config");
  ASSERT_EQ(::mkfifo((dir.path() / ".git/config").c_str(), 0600), 0);
  EXPECT_EQ(listed_within_a_deadline(dir.path()), (std::set<std::string>{"a.txt", "b.md"}));

  // An excludes file over the cap counts as absent; one at the cap is read. (The walk's own size
  // cap leaves the file itself out of the list.)
  fs::remove(dir.path() / ".git/config");
  // Writing is possible only because the FIFO was removed first; opening it for writing would wait
  // for a reader.
  dir.write(".git/config", "[core]\n\texcludesFile = huge\n");
  // 67,108,864 bytes, then one more.
  for (off_t size : {off_t{64} << 20, (off_t{64} << 20) + 1}) {
    std::string path = (dir.path() / "huge").string();
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "*.md\n"; }
    // The stream is closed by now, so its text is in the file. Growing it adds zero bytes after
    // the "*.md" line without filling the disk, and the pattern stays a line of its own.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    bool at_the_cap = size == off_t{64} << 20;
    EXPECT_EQ(listed(dir.path()), at_the_cap ? (std::set<std::string>{"a.txt"})
                                             : (std::set<std::string>{"a.txt", "b.md"}))
        << size;
  }
}

// Git reads includes ten deep and gives up beyond; the walk reads no deeper.
TEST(ScanRepository, ConfigIncludesAreFollowedTenDeep) {
  // The includes are written to the isolated home, where each relative path is resolved beside the
  // file that names it.
  IsolatedHome isolated;
  TempDir dir;
  dir.mkdir(".git");
  dir.write("a.txt", "x");
  dir.write("b.md", "x");
  isolated.home.write("md.ignore", "*.md\n");
  // With length 10, .gitconfig leads through chain1 to chain10, which names the excludes file, and
  // b.md is dropped. With 11 the setting sits in chain11, one include too deep, and b.md is
  // listed.
  for (int length : {10, 11}) {
    isolated.home.write(".gitconfig", "[include]\n\tpath = chain1\n");
    for (int depth = 1; depth <= length; ++depth) {
      std::string text = depth < length
                             ? "[include]\n\tpath = chain" + std::to_string(depth + 1) + "\n"
                             : "[core]\n\texcludesFile = ~/md.ignore\n";
      isolated.home.write("chain" + std::to_string(depth), text);
    }
    EXPECT_EQ(listed(dir.path()), length == 10 ? (std::set<std::string>{"a.txt"})
                                               : (std::set<std::string>{"a.txt", "b.md"}))
        << length;
  }
}

TEST(ScanRepository, SizeCapAndBinaryExtensions) {
  TempDir dir;
  // Creates a file of the given size without writing data, so the 50 MiB files take hardly any
  // disk space.
  auto sparse = [&](const char* name, off_t size) {
    std::string path = (dir.path() / name).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  };
  // 52,428,800 is 50 * 1024 * 1024. A file of exactly that size is listed and one byte more is
  // not.
  sparse("at_cap.txt", 52'428'800);
  sparse("over_cap.txt", 52'428'801);
  for (const char* name :
       {"LOGO.PNG", "font.Woff2", "icon.svg", "a.tar.gz", "Makefile", "empty.", "x.bin.txt"})
    dir.write(name, "x");
  auto files = scan(dir.path());
  // Extensions are compared without regard to case and only the last one counts: a.tar.gz is
  // dropped for "gz", while x.bin.txt is kept for "txt".
  EXPECT_EQ(relative_paths(files),
            (std::set<std::string>{"at_cap.txt", "Makefile", "empty.", "x.bin.txt"}));
  // The set comparison above is what proves that these records exist, as the loop would pass over
  // a missing one.
  for (const ScannedFile& file : files) {
    if (file.relative_path == "at_cap.txt") {
      EXPECT_EQ(file.size, 52'428'800u);
      EXPECT_EQ(file.language, "text");
    }
    if (file.relative_path == "Makefile") {
      EXPECT_EQ(file.language, "make");
    }
    if (file.relative_path == "empty.") {
      EXPECT_EQ(file.language, std::nullopt);
    }
  }
}

TEST(ScanRepository, SymbolicLinks) {
  TempDir outside;
  outside.write("id_rsa", "PRIVATE");
  TempDir dir;
  // The text is 12 bytes long, while the link text "real/target.txt" has 15, so a size of 12 below
  // shows that a link is reported with its target's size.
  dir.write("real/target.txt", "twelve bytes");
  fs::create_symlink("real/target.txt", dir.path() / "inside_link.txt");
  fs::create_symlink(outside.path() / "id_rsa", dir.path() / "outside_link");
  // Leaves the root through ".." and comes back by the folder's name. It is listed because the
  // resolved target lies inside the root, whereas outside_link is not.
  fs::create_symlink("../" + dir.path().filename().string() + "/real/target.txt",
                     dir.path() / "roundabout_link.txt");
  fs::create_symlink("missing.txt", dir.path() / "broken_link.txt");
  // Links to folders are not entered, so target.txt isn't listed a second time below folder_link.
  fs::create_symlink("real", dir.path() / "folder_link");
  fs::create_symlink("loop_b", dir.path() / "loop_a");
  fs::create_symlink("loop_a", dir.path() / "loop_b");
  // A link to its own folder; a walk that followed it would go round in a circle.
  fs::create_symlink(".", dir.path() / "real/self");

  auto files = scan(dir.path());
  EXPECT_EQ(relative_paths(files),
            (std::set<std::string>{"real/target.txt", "inside_link.txt", "roundabout_link.txt"}));
  for (const ScannedFile& file : files)
    EXPECT_EQ(file.size, 12u) << file.relative_path;

  // A root that is itself a link to a folder is walked.
  fs::create_symlink(dir.path() / "real", outside.path() / "root_link");
  // The root is the exception to the rule on folder links, and paths are relative to the folder it
  // leads to.
  EXPECT_EQ(listed(outside.path() / "root_link"), (std::set<std::string>{"target.txt"}));
}

TEST(ScanRepository, AwkwardNamesAndRoots) {
  TempDir dir;
  // A backslash is an ordinary character in a POSIX file name and must not be turned into a
  // separator.
  dir.write("a\\b.txt", "x");
  dir.write("sub/\xFF\xFEname.rs", "x");
  dir.write("single.py", "print()");
  auto files = scan(dir.path());
  // 0xFF and 0xFE can't occur in UTF-8, so each becomes U+FFFD, the bytes EF BF BD, in the
  // relative path.
  EXPECT_EQ(relative_paths(files), (std::set<std::string>{"a\\b.txt", "single.py",
                                                          "sub/\xEF\xBF\xBD\xEF\xBF\xBDname.rs"}));
  for (const ScannedFile& file : files) {
    if (file.relative_path.starts_with("sub/")) {
      // The full path keeps the raw bytes; with the replaced ones the file could not be opened.
      EXPECT_EQ(file.path, (dir.path() / "sub/\xFF\xFEname.rs").string());
      EXPECT_EQ(file.language, "rust");
    }
  }

  // A root that is a file gives one record with an empty relative path.
  auto single = scan(dir.path() / "single.py");
  // An ASSERT, because the lines below read the first element.
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].relative_path, "");
  EXPECT_EQ(single[0].path, (dir.path() / "single.py").string());
  EXPECT_EQ(single[0].language, "python");
  EXPECT_EQ(single[0].size, 7u);

  // A root that is missing or empty gives an empty list, not an exception.
  EXPECT_TRUE(scan(dir.path() / "missing").empty());
  EXPECT_TRUE(scan("").empty());
  // The root as given is kept in each path, a trailing separator too.
  auto trailing = scan(dir.path().string() + "/sub/");
  ASSERT_EQ(trailing.size(), 1u);
  // The slash already given isn't doubled when the name is added.
  EXPECT_EQ(trailing[0].path, dir.path().string() + "/sub/\xFF\xFEname.rs");
  EXPECT_EQ(trailing[0].relative_path, "\xEF\xBF\xBD\xEF\xBF\xBDname.rs");
}

TEST(ScanRepository, UnreadableFolderIsSkipped) {
  TempDir dir;
  dir.write("open/a.txt", "x");
  dir.write("closed/b.txt", "x");
  dir.write(".gitignore", "x");
  dir.mkdir(".git");
  fs::permissions(dir.path() / "closed", fs::perms::none);
  // Inside a repository this file would be read, so the walk also has to get past an ignore file
  // it can't open.
  fs::permissions(dir.path() / ".gitignore", fs::perms::none);
  auto paths = listed(dir.path());
  EXPECT_TRUE(paths.contains("open/a.txt"));
  // The superuser isn't held back by permission bits and does see closed/b.txt.
  if (::geteuid() != 0) {
    EXPECT_FALSE(paths.contains("closed/b.txt"));
  }
  // Without this, cleaning up the temporary folder could not remove what is inside "closed".
  fs::permissions(dir.path() / "closed", fs::perms::owner_all);
}

// The reference order: depth first, each folder in the order the file system lists it.
void reference_walk(const std::string& folder, const std::string& prefix,
                    std::vector<std::string>& out) {
  // A subfolder is walked in full at the point where its entry appears, before the next entry is
  // read, which is what makes the order depth first. The function returns void because ASSERT_NE
  // needs that.
  DIR* d = ::opendir(folder.c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* entry = ::readdir(d)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    // The prefix is empty at the top, so the paths there get no leading slash.
    std::string rel = prefix.empty() ? name : prefix + "/" + name;
    if (entry->d_type == DT_DIR)
      reference_walk(folder + "/" + name, rel, out);
    else
      out.push_back(rel);
  }
  ::closedir(d);
}

// The order in which a folder is listed is up to the file system, so the expected list is read
// from the same tree and not written by hand. The tree holds 156 files: 12 at the top and 12 in or
// below each of 12 folders.
TEST(ScanRepository, OrderIsDepthFirstInListingOrderOnAnyNumberOfThreads) {
  TempDir dir;
  auto numbered = [](char letter, int n) {
    std::string name(1, letter);
    name.append(std::to_string(n));
    return name;
  };
  for (int a = 0; a < 12; ++a) {
    dir.write(numbered('f', a).append(".txt"), "x");
    for (int b = 0; b < 6; ++b) {
      dir.write(numbered('d', a).append("/").append(numbered('f', b)).append(".c"), "x");
      dir.write(numbered('d', a).append("/").append(numbered('e', b)).append("/g.h"), "x");
    }
  }
  std::vector<std::string> expected;
  reference_walk(dir.path().string(), "", expected);
  // However the folders are shared out among threads, the list must equal the single-threaded one.
  for (unsigned threads : {1u, 2u, 8u}) {
    std::vector<std::string> got;
    for (const ScannedFile& file : scan(dir.path(), {}, threads))
      got.push_back(file.relative_path);
    EXPECT_EQ(got, expected) << threads << " threads";
  }
}

TEST(WalkFilterEntry, GitEntriesAndExcludedFolders) {
  using condensa::walker::EntryType;
  using condensa::walker::WalkEntry;
  const std::vector<std::string> excludes = {"node_modules", "dist"};
  // Fills in just the path and the type, which shows that the filter can decide from these two.
  auto keep = [&](std::string_view path, EntryType type) {
    WalkEntry entry;
    entry.path = path;
    entry.type = type;
    return condensa::walk_filter_entry(entry, excludes);
  };
  // A ".git" entry is refused as a folder and as a file, but only in lower case.
  EXPECT_FALSE(keep("r/.git", EntryType::Folder));
  EXPECT_FALSE(keep("r/.git", EntryType::File));
  EXPECT_TRUE(keep("r/.GIT", EntryType::Folder));
  // Excludes ignore case, match the whole last part of the path ("distx" is not "dist") and touch
  // neither files nor links.
  EXPECT_FALSE(keep("r/Node_Modules", EntryType::Folder));
  EXPECT_TRUE(keep("r/node_modules", EntryType::File));
  EXPECT_TRUE(keep("r/node_modules", EntryType::SymbolicLink));
  EXPECT_TRUE(keep("r/distx", EntryType::Folder));
  EXPECT_TRUE(keep("r/..", EntryType::Folder));
  // Pins the size of the list, so adding or removing an extension means changing this number as
  // well.
  EXPECT_EQ(condensa::BINARY_EXTENSIONS.size(), 60u);
}

}  // namespace

namespace {

// An exception that leaves a thread's function ends the program, so the walk has to catch it on
// the worker and throw it again in the caller.
TEST(WalkTree, AFailureOnAWorkerThreadReachesTheCallerWithoutAHang) {
  testing_support::TempDir dir;
  // Spreads 40 files over d0 to d6 to give several threads work; f13 lands in d6, as 13 % 7 is 6.
  for (int i = 0; i < 40; ++i)
    dir.write(std::string("d") + std::to_string(i % 7) + "/f" + std::to_string(i), "x");
  condensa::walker::WalkSettings settings;
  settings.threads = 4;
  // The value returned for a file is handed to `build` as its size.
  auto visit = [](const condensa::walker::WalkEntry& entry, int,
                  const char*) -> std::optional<uint64_t> {
    if (entry.name == "f13")
      throw std::runtime_error("visitor failed");
    return 1;
  };
  auto build = [](const condensa::walker::WalkEntry& entry, uint64_t size) {
    condensa::ScannedFile file;
    file.size = size;
    file.relative_path = std::string(entry.relative_path);
    return file;
  };
  EXPECT_THROW(condensa::walker::walk_tree(dir.path(), settings, visit, build), std::runtime_error);
}

}  // namespace
