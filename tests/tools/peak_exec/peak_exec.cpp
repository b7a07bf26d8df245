// Runs a program in a process of its own and reports that program's peak resident memory; for
// tests only:
//
//   peak_exec <report-file> <program> [arguments...]
//
// A program started by a large process is charged that process's peak as well: posix_spawn runs
// the child in the parent's memory until the exec, and the kernel keeps the larger of the old and
// the new peak across an exec, so the child's `ru_maxrss` is never below the parent's. This small
// process forks a child of its own, whose peak starts from the few pages this process holds, and
// runs the program there. When the program ends its peak in KiB (the `ru_maxrss` of the child,
// which takes in the children it waited for) is written to <report-file> in decimal digits, and
// this process ends as the program did: with the same exit code or killed by the same signal.
// The program dies with this process (a test that kills this one at a deadline ends both).

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

void write_report(const char* path, long max_rss_kib) {
  std::FILE* report = std::fopen(path, "w");
  if (report == nullptr)
    return;
  std::fprintf(report, "%ld\n", max_rss_kib);
  std::fclose(report);
}

[[noreturn]] void end_as(int status) {
  if (WIFEXITED(status))
    _exit(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  std::signal(signal, SIG_DFL);
  ::raise(signal);
  _exit(128 + signal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_exec <report-file> <program> [arguments...]\n");
    return 2;
  }
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    std::fprintf(stderr, "peak_exec: fork: %s\n", std::strerror(errno));
    return 127;
  }
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
      _exit(127);
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "peak_exec: cannot run %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  pid_t ended = 0;
  do {
    ended = ::wait4(child, &status, 0, &usage);
  } while (ended < 0 && errno == EINTR);
  if (ended != child)
    return 127;
  write_report(argv[1], usage.ru_maxrss);
  end_as(status);
}
