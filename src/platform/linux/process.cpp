#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/executable_search.hpp"
#include "support/log.hpp"

extern char** environ;

namespace zarovadav2::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kChunkBytes = 64 * 1024;

const log::Logger& logger() {
  static const log::Logger* instance = new log::Logger("zarovadav2::platform");
  return *instance;
}

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Our end and the child's end of one standard stream's pipe.
struct StreamPipe {
  FileDescriptor parent_end;
  FileDescriptor child_end;
};

// A pipe end below 3 would be dup2-ed onto itself in the child and keep its close-on-exec flag;
// this happens when this process runs with a standard stream closed.
Result<FileDescriptor> above_standard_streams(FileDescriptor fd) {
  if (fd.get() > STDERR_FILENO)
    return fd;
  int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0)
    return Error("cannot create a pipe").with_cause(system_error_text(errno));
  return FileDescriptor(moved);
}

// Both ends close on exec, so no other child started meanwhile by another thread inherits them.
Result<StreamPipe> make_pipe(bool parent_writes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return Error("cannot create a pipe").with_cause(system_error_text(errno));
  FileDescriptor read_end(fds[0]);
  FileDescriptor write_end(fds[1]);
  auto read_moved = above_standard_streams(std::move(read_end));
  if (!read_moved)
    return std::move(read_moved).error();
  auto write_moved = above_standard_streams(std::move(write_end));
  if (!write_moved)
    return std::move(write_moved).error();
  StreamPipe pipe;
  pipe.parent_end = parent_writes ? std::move(*write_moved) : std::move(*read_moved);
  pipe.child_end = parent_writes ? std::move(*read_moved) : std::move(*write_moved);
  if (fcntl(pipe.parent_end.get(), F_SETFL, O_NONBLOCK) != 0)
    return Error("cannot create a pipe").with_cause(system_error_text(errno));
  return pipe;
}

struct ChildStreams {
  std::optional<StreamPipe> in;
  std::optional<StreamPipe> out;
  std::optional<StreamPipe> err;
};

Result<void> make_stream_pipes(const ProcessRequest& request, ChildStreams& streams) {
  struct Wanted {
    StreamMode mode;
    bool parent_writes;
    std::optional<StreamPipe>& slot;
  };
  Wanted wanted[] = {{request.stdin_mode, true, streams.in},
                     {request.stdout_mode, false, streams.out},
                     {request.stderr_mode, false, streams.err}};
  for (Wanted& stream : wanted) {
    if (stream.mode != StreamMode::Pipe)
      continue;
    auto pipe = make_pipe(stream.parent_writes);
    if (!pipe)
      return std::move(pipe).error();
    stream.slot = std::move(*pipe);
  }
  return {};
}

Result<std::string> resolve_program(const std::string& program) {
  if (program.empty())
    return Error("cannot start a program with an empty name");
  if (program.find('/') != std::string::npos) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(program, ec);
    if (ec)
      return Error::format("cannot start '{}'", program).with_cause(ec.message());
    return absolute.string();
  }
  std::optional<std::filesystem::path> found = find_in_path(program);
  if (!found)
    return Error::format("cannot find '{}' on PATH", program);
  return found->string();
}

// This process's environment with the additions laid over it.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = std::any_of(additions.begin(), additions.end(),
                                [&](const auto& addition) { return addition.first == name; });
    if (!replaced)
      entries.emplace_back(text);
  }
  for (const auto& [name, value] : additions)
    entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> null_terminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

int connect_stream(SpawnSetup& setup, int target_fd, StreamMode mode,
                   const std::optional<StreamPipe>& pipe) {
  switch (mode) {
    case StreamMode::Pipe:
      return posix_spawn_file_actions_adddup2(setup.actions(), pipe->child_end.get(), target_fd);
    case StreamMode::Null:
      return posix_spawn_file_actions_addopen(setup.actions(), target_fd, "/dev/null",
                                              target_fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    case StreamMode::Inherit:
      return 0;
  }
  return 0;
}

int prepare_spawn(SpawnSetup& setup, const ProcessRequest& request, const ChildStreams& streams) {
  if (int rc = connect_stream(setup, STDIN_FILENO, request.stdin_mode, streams.in))
    return rc;
  if (int rc = connect_stream(setup, STDOUT_FILENO, request.stdout_mode, streams.out))
    return rc;
  if (int rc = connect_stream(setup, STDERR_FILENO, request.stderr_mode, streams.err))
    return rc;
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
  // Descriptors opened elsewhere without close-on-exec (by a library, say) stay with us too.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(setup.actions(), STDERR_FILENO + 1))
    return rc;
#endif
  if (request.working_directory) {
    if (int rc = posix_spawn_file_actions_addchdir_np(setup.actions(),
                                                      request.working_directory->c_str()))
      return rc;
  }
  // An ignored SIGPIPE would be inherited across exec and break the child's own pipelines.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  if (int rc = posix_spawnattr_setsigdefault(setup.attributes(), &defaults))
    return rc;
  if (int rc = posix_spawnattr_setsigmask(setup.attributes(), &empty_mask))
    return rc;
  return posix_spawnattr_setflags(setup.attributes(),
                                  POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

Result<pid_t> spawn_child(const ProcessRequest& request, ChildStreams& streams) {
  ignore_sigpipe();
  auto path = resolve_program(request.program);
  if (!path)
    return std::move(path).error();

  std::vector<std::string> argv_strings;
  argv_strings.reserve(request.arguments.size() + 1);
  argv_strings.push_back(request.program);
  argv_strings.insert(argv_strings.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv = null_terminated(argv_strings);
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  if (!request.environment_additions.empty()) {
    env_strings = child_environment(request.environment_additions);
    envp = null_terminated(env_strings);
  }

  SpawnSetup setup;
  pid_t pid = -1;
  int rc = prepare_spawn(setup, request, streams);
  if (rc == 0) {
    // The path is already resolved, so the spawn does no search of its own.
    rc = posix_spawn(&pid, path->c_str(), setup.actions(), setup.attributes(), argv.data(),
                     envp.empty() ? environ : envp.data());
  }
  if (rc != 0) {
    Error error = request.working_directory ? Error::format("cannot start '{}' in '{}'", *path,
                                                            request.working_directory->string())
                                            : Error::format("cannot start '{}'", *path);
    return std::move(error).with_cause(system_error_text(rc));
  }
  for (std::optional<StreamPipe>* pipe : {&streams.in, &streams.out, &streams.err}) {
    if (*pipe)
      (*pipe)->child_end.reset();
  }
  logger().debug("Started {} (pid {})", *path, pid);
  return pid;
}

ProcessExit decode_status(int status) {
  ProcessExit exit;
  if (WIFEXITED(status))
    exit.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit.signal = WTERMSIG(status);
  return exit;
}

// Blocks until the child has ended; it is gone from the process table afterwards.
ProcessExit reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      logger().error("Waiting for child {} failed: {}", pid, system_error_text(errno));
      return ProcessExit{};
    }
  }
  return decode_status(status);
}

ProcessExit kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  return reap(pid);
}

int remaining_ms(std::optional<Clock::time_point> deadline) {
  if (!deadline)
    return -1;
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits for the child to end within the deadline; nullopt when the deadline passed first.
std::optional<ProcessExit> reap_before(pid_t pid, std::optional<Clock::time_point> deadline) {
  if (!deadline)
    return reap(pid);
  FileDescriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  while (true) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return decode_status(status);
    if (done < 0 && errno != EINTR)
      return reap(pid);
    int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0)
      return std::nullopt;
    if (pidfd.is_open()) {
      pollfd entry{pidfd.get(), POLLIN, 0};
      poll(&entry, 1, wait_ms);
    } else {
      poll(nullptr, 0, std::min(wait_ms, 10));
    }
  }
}

// Feeds stdin and drains stdout and stderr until all three are closed or the deadline passes.
class StreamPump {
 public:
  StreamPump(ChildStreams& streams, const std::string& stdin_bytes, ProcessOutput& output)
      : stdin_bytes_(stdin_bytes), output_(output) {
    if (streams.in)
      in_ = std::move(streams.in->parent_end);
    if (streams.out)
      out_ = std::move(streams.out->parent_end);
    if (streams.err)
      err_ = std::move(streams.err->parent_end);
    if (stdin_bytes_.empty())
      in_.reset();
  }

  bool done() const { return !in_.is_open() && !out_.is_open() && !err_.is_open(); }

  // One poll round; false with `error_` set when a pipe failed.
  bool step(int timeout_ms) {
    pollfd entries[3];
    FileDescriptor* owners[3];
    nfds_t count = 0;
    for (FileDescriptor* fd : {&in_, &out_, &err_}) {
      if (!fd->is_open())
        continue;
      entries[count] = pollfd{fd->get(), static_cast<short>(fd == &in_ ? POLLOUT : POLLIN), 0};
      owners[count++] = fd;
    }
    int ready = poll(entries, count, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR)
        return true;
      error_ = Error("cannot wait for the child's output").with_cause(system_error_text(errno));
      return false;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (entries[i].revents == 0)
        continue;
      bool ok = owners[i] == &in_ ? feed() : drain(*owners[i]);
      if (!ok)
        return false;
    }
    return true;
  }

  const Error& error() const { return error_; }

 private:
  bool feed() {
    size_t left = stdin_bytes_.size() - written_;
    ssize_t n = write(in_.get(), stdin_bytes_.data() + written_, std::min(left, kChunkBytes));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        return true;
      // The child closed its stdin or ended: a fact about the child, not a failure of ours.
      output_.stdin_fully_written = false;
      output_.stdin_error = system_error_text(errno);
      in_.reset();
      return true;
    }
    written_ += static_cast<size_t>(n);
    if (written_ == stdin_bytes_.size())
      in_.reset();
    return true;
  }

  bool drain(FileDescriptor& fd) {
    std::string& sink = &fd == &out_ ? output_.stdout_bytes : output_.stderr_bytes;
    char buffer[kChunkBytes];
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        return true;
      error_ = Error("cannot read the child's output").with_cause(system_error_text(errno));
      return false;
    }
    if (n == 0)
      fd.reset();
    else
      sink.append(buffer, static_cast<size_t>(n));
    return true;
  }

  const std::string& stdin_bytes_;
  ProcessOutput& output_;
  size_t written_ = 0;
  FileDescriptor in_;
  FileDescriptor out_;
  FileDescriptor err_;
  Error error_;
};

std::optional<Clock::time_point> deadline_of(const ProcessRequest& request) {
  if (!request.time_limit)
    return std::nullopt;
  return Clock::now() + *request.time_limit;
}

}  // namespace

void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

std::string describe_exit(const ProcessExit& exit) {
  if (exit.exit_code)
    return fmt::format("exit code: {}", *exit.exit_code);
  if (exit.signal) {
    const char* name = sigabbrev_np(*exit.signal);
    if (name == nullptr)
      return fmt::format("signal: {}", *exit.signal);
    return fmt::format("signal: {} (SIG{})", *exit.signal, name);
  }
  return "unknown exit status";
}

Result<ProcessOutput> run_process(const ProcessRequest& request) {
  ChildStreams streams;
  if (auto made = make_stream_pipes(request, streams); !made)
    return std::move(made).error().context(fmt::format("cannot start '{}'", request.program));
  auto deadline = deadline_of(request);
  auto pid = spawn_child(request, streams);
  if (!pid)
    return std::move(pid).error();

  ProcessOutput output;
  StreamPump pump(streams, request.stdin_bytes, output);
  while (!pump.done()) {
    int timeout_ms = remaining_ms(deadline);
    if (timeout_ms == 0) {
      output.timed_out = true;
      break;
    }
    if (!pump.step(timeout_ms)) {
      kill_and_reap(*pid);
      return pump.error().context(fmt::format("running '{}' failed", request.program));
    }
  }
  if (!output.timed_out) {
    if (std::optional<ProcessExit> exit = reap_before(*pid, deadline)) {
      output.exit = *exit;
      return output;
    }
    output.timed_out = true;
  }
  logger().debug("{} ran past its time limit and is killed", request.program);
  output.exit = kill_and_reap(*pid);
  return output;
}

Result<void> spawn_detached(const ProcessRequest& request) {
  ProcessRequest detached = request;
  for (StreamMode* mode : {&detached.stdin_mode, &detached.stdout_mode, &detached.stderr_mode}) {
    if (*mode == StreamMode::Pipe)
      *mode = StreamMode::Null;
  }
  ChildStreams no_pipes;
  auto pid = spawn_child(detached, no_pipes);
  if (!pid)
    return std::move(pid).error();
  auto wait_for_child = [pid = *pid, program = request.program] {
    ProcessExit exit = reap(pid);
    if (!exit.success())
      logger().warn("{} (pid {}) ended with {}", program, pid, describe_exit(exit));
  };
  try {
    std::thread(wait_for_child).detach();
  } catch (const std::system_error& error) {
    // Without a thread to wait in, waiting here is the only way not to leave a zombie behind.
    logger().warn("Cannot start a thread to wait for {}: {}", request.program, error.what());
    wait_for_child();
  }
  return {};
}

}  // namespace zarovadav2::platform
