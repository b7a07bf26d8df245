/*
 * Gathers file listings from two sources in a form that can be compared: the output of an outside
 * program and the result of condensa::scan_repository. run_in captures what a program prints,
 * comparable_files splits that into a set of paths, and walked_files builds the matching set from
 * the scanner. Entries the scanner would leave out whatever the ignore rules say are removed from
 * the program's side first. describe_tree renders a folder as text.
 */
#include "engine/walker/oracle_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "common/temp_dir.hpp"
#include "text/path_text.hpp"
#include "walker/scan_repository.hpp"

extern char** environ;

namespace walker_oracle {
namespace {

namespace fs = std::filesystem;

// True if a piece of the path is exactly ".git", or if the last name has an extension listed in
// BINARY_EXTENSIONS. For "a/.git/x" the pieces read are "a" and then ".git", which ends the
// search.
bool dropped_by_the_walk_itself(const std::string& path) {
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    std::string_view piece = std::string_view(path).substr(start, slash - start);
    if (piece == ".git")
      return true;
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
  std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  auto extension = condensa::file_name_extension(name);
  if (!extension)
    return false;
  std::string lower = condensa::unicode_lower(*extension);
  return std::find(condensa::BINARY_EXTENSIONS.begin(), condensa::BINARY_EXTENSIONS.end(), lower) !=
         condensa::BINARY_EXTENSIONS.end();
}

}  // namespace

// Returns the standard output of the program, or nothing if it cannot be started, is ended by a
// signal or exits above highest_success. With a limit of 1, exit codes 0 and 1 both yield the
// output. args must hold at least the program name.
std::optional<std::string> run_in(const fs::path& cwd, const std::vector<std::string>& args,
                                  int highest_success) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[65536];
  ssize_t got;
  // End of input comes only once every write end is closed, which is why the parent closes its own
  // copy first. Reading before waitpid matters as well: a child blocked on a full pipe would never
  // exit.
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
    out.append(buffer, static_cast<size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > highest_success)
    return std::nullopt;
  return out;
}

bool program_answers(const std::string& program) {
  return run_in("/", {program, "--version"}).has_value();
}

std::set<std::string> comparable_files(const std::string& listing, char separator) {
  std::set<std::string> files;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find(separator, start);
    // For a last entry without a separator, end is npos and substr stops at the end of the
    // listing.
    std::string entry = listing.substr(start, end - start);
    if (!entry.empty() && !dropped_by_the_walk_itself(entry))
      files.insert(entry);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return files;
}

std::set<std::string> walked_files(const fs::path& root, bool include_hidden,
                                   bool respect_gitignore) {
  condensa::WalkOptions options;
  options.include_hidden = include_hidden;
  options.respect_gitignore = respect_gitignore;
  std::set<std::string> files;
  for (const condensa::ScannedFile& file : condensa::scan_repository(root, options))
    files.insert(file.relative_path);
  return files;
}

std::string describe_tree(const fs::path& base) {
  std::string text;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // Of a repository's own folder only what names ignore rules.
    std::string name = entry.path().filename().string();
    // Skipped entries are not descended into, while files inside "info" still appear because their
    // parent is no longer ".git".
    if (entry.path().parent_path().filename() == ".git" && name != "config" && name != "info") {
      it.disable_recursion_pending();
      continue;
    }
    text += '[';
    text += fs::relative(entry.path(), base).string();
    text += ']';
    // Links are tested first because is_regular_file follows them and would print the target's
    // content.
    if (entry.is_symlink()) {
      text += " -> ";
      text += fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      text += "  [";
      text += testing_support::read_file(entry.path());
      text += ']';
    }
    text += "\n";
  }
  return text;
}

}  // namespace walker_oracle
