/*
 * Runs the built program as a child process and hands back its exit status, both output streams
 * and peak memory. The two public runners differ only in whether they pass a deadline to the
 * shared spawn step, which sends output to files in a temporary folder, waits for the child to
 * end, and only then reads those files. Because the output goes to files and not pipes, a child
 * that prints a lot cannot block on a full pipe while this side waits.
 */
#include "cli/run_binary.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "common/temp_dir.hpp"

extern char** environ;

namespace testing_support {

namespace {

// Waits for `pid`, killing its process group (the runner and the program) once `deadline` (when
// given) has passed.
void wait_for(pid_t pid, std::optional<std::chrono::seconds> deadline, BinaryRun& run) {
  const auto end = std::chrono::steady_clock::now() + deadline.value_or(std::chrono::seconds(0));
  int status = 0;
  while (true) {
    // With a deadline the call returns 0 at once while the child runs, so the loop can check the
    // clock; without one it blocks until the child ends.
    const pid_t ended = ::waitpid(pid, &status, deadline ? WNOHANG : 0);
    if (ended == pid)
      break;
    if (ended < 0 && errno != EINTR)
      return;
    // The loop goes on after the kill so that the child is still reaped; `timed_out` keeps the
    // signal from being sent twice.
    if (deadline && std::chrono::steady_clock::now() >= end && !run.timed_out) {
      run.timed_out = true;
      ::kill(-pid, SIGKILL);
    }
    if (deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A signal death is reported as a shell does: SIGKILL (9) gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

BinaryRun spawn_and_wait(const std::vector<std::string>& arguments, const std::string& cwd,
                         const std::vector<std::string>& env,
                         std::optional<std::chrono::seconds> deadline) {
  TempDir capture;
  std::string out_path = (capture.path() / "out").string();
  std::string err_path = (capture.path() / "err").string();
  std::string peak_path = (capture.path() / "peak").string();
  // The program runs under peak_exec: spawned from this process directly, its peak would count
  // this process's own (see peak_exec.cpp).
  std::vector<std::string> argv = {PEAK_EXEC, peak_path, PARCELON_EXE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envs;
  // Compares names only, so "HOME=/x" or a bare "HOME" in `env` drops the inherited HOME and no
  // name appears twice because of it.
  auto overridden = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('='));
    for (const auto& e : env) {
      if (e.substr(0, e.find('=')) == name)
        return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e))
      envs.emplace_back(*e);
  }
  for (const auto& e : env) {
    if (e.find('=') != std::string::npos)
      envs.push_back(e);  // a bare NAME unsets it
  }
  // These pointers lead into the strings of `argv` and `envs`, which must stay unchanged until the
  // spawn returns.
  std::vector<char*> cargv, cenv;
  for (auto& a : argv)
    cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : envs)
    cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // File actions run in the order added, so the change of folder comes after the opens and does
  // not affect their paths.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // A process group of its own, so that a deadline ends the runner and the program together.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // 0 makes the child's pid its group id, which is what lets `wait_for` signal `-pid`.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  BinaryRun run;
  int rc = posix_spawn(&pid, PEAK_EXEC, &actions, &attributes, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // A failed spawn leaves the default status of -1 and empty outputs.
  if (rc != 0)
    return run;
  wait_for(pid, deadline, run);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  if (std::ifstream peak(peak_path); !(peak >> run.max_rss_kib))
    run.max_rss_kib = 0;
  return run;
}

}  // namespace

BinaryRun run_parcelon(const std::vector<std::string>& arguments, const std::string& cwd,
                       const std::vector<std::string>& env) {
  return spawn_and_wait(arguments, cwd, env, std::nullopt);
}

BinaryRun run_parcelon_within(std::chrono::seconds deadline,
                              const std::vector<std::string>& arguments, const std::string& cwd,
                              const std::vector<std::string>& env) {
  return spawn_and_wait(arguments, cwd, env, deadline);
}

std::string without_log_lines(const std::string& out) {
  static const std::regex log_line(R"(^\S*\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+Z.*$)");
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line)) {
    if (std::regex_match(line, log_line))
      continue;
    // Each kept line ends in a line break, even if the last one had none.
    kept += line + "\n";
  }
  return kept;
}

}  // namespace testing_support
