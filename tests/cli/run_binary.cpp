#include "cli/run_binary.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/temp_dir.hpp"

extern char** environ;

namespace testing_support {

BinaryRun run_parcelon(const std::vector<std::string>& arguments, const std::string& cwd,
                       const std::vector<std::string>& env) {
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
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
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
