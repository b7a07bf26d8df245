#include "cli/run_binary.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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

// Waits for `pid`, killing it once `deadline` (when given) has passed.
void wait_for(pid_t pid, std::optional<std::chrono::seconds> deadline, BinaryRun& run) {
  const auto end = std::chrono::steady_clock::now() + deadline.value_or(std::chrono::seconds(0));
  int status = 0;
  struct rusage usage {};
  while (true) {
    const pid_t ended = ::wait4(pid, &status, deadline ? WNOHANG : 0, &usage);
    if (ended == pid)
      break;
    if (ended < 0 && errno != EINTR)
      return;
    if (deadline && std::chrono::steady_clock::now() >= end && !run.timed_out) {
      run.timed_out = true;
      ::kill(pid, SIGKILL);
    }
    if (deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.max_rss_kib = usage.ru_maxrss;
}

BinaryRun spawn_and_wait(const std::vector<std::string>& arguments, const std::string& cwd,
                         const std::vector<std::string>& env,
                         std::optional<std::chrono::seconds> deadline) {
  TempDir capture;
  std::string out_path = (capture.path() / "out").string();
  std::string err_path = (capture.path() / "err").string();
  std::vector<std::string> argv = {PARCELON_EXE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envs;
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
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  BinaryRun run;
  int rc = posix_spawn(&pid, PARCELON_EXE, &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return run;
  wait_for(pid, deadline, run);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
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
    kept += line + "\n";
  }
  return kept;
}

}  // namespace testing_support
