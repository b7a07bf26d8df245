/*
 * Starts a child with posix_spawn and returns its pid with our ends of its pipes. spawn_child
 * checks the request, creates a pipe for each stream that wants one, and lets start_child resolve
 * the program, build the argument and environment arrays and spawn. Pipe ends are owned by
 * FileDescriptor objects throughout, so an early return closes what was opened. decode_wait_status
 * and reap handle the other end of a child's life.
 */
#include "platform/linux/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/executable_search.hpp"
#include "support/log.hpp"

extern char** environ;

namespace zarovadav2::platform {

namespace {

constexpr support::log::Logger kLog("zarovadav2::platform");

// Our end and the child's end of one standard stream's pipe.
struct StreamPipe {
  support::FileDescriptor parent_end;
  support::FileDescriptor child_end;
};

// A pipe end below 3 would be dup2-ed onto itself in the child and keep its close-on-exec flag;
// this happens when this process runs with a standard stream closed.
support::Result<support::FileDescriptor> above_standard_streams(support::FileDescriptor fd) {
  if (fd.get() > STDERR_FILENO)
    return fd;
  // Yields the lowest free descriptor from 3 upwards, again closed on exec; the old one is closed
  // when the parameter goes out of scope.
  int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0)
    return support::Error("cannot create a pipe").with_cause(support::system_error_text(errno));
  return support::FileDescriptor(moved);
}

// Both ends close on exec, so no other child started meanwhile by another thread inherits them.
support::Result<StreamPipe> make_pipe(bool parent_writes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return support::Error("cannot create a pipe").with_cause(support::system_error_text(errno));
  // Both ends get an owner before anything else can fail, so the error returns below leak neither.
  support::FileDescriptor read_end(fds[0]);
  support::FileDescriptor write_end(fds[1]);
  auto read_moved = above_standard_streams(std::move(read_end));
  if (!read_moved)
    return std::move(read_moved).error();
  auto write_moved = above_standard_streams(std::move(write_end));
  if (!write_moved)
    return std::move(write_moved).error();
  StreamPipe pipe;
  pipe.parent_end = parent_writes ? std::move(*write_moved) : std::move(*read_moved);
  pipe.child_end = parent_writes ? std::move(*read_moved) : std::move(*write_moved);
  // Only our end is non-blocking, so the pump cannot get stuck on one stream while another needs
  // service. The two ends have separate status flags, so the child still sees ordinary blocking
  // streams.
  if (fcntl(pipe.parent_end.get(), F_SETFL, O_NONBLOCK) != 0)
    return support::Error("cannot create a pipe").with_cause(support::system_error_text(errno));
  return pipe;
}

// A slot is filled exactly when make_stream_pipes succeeds and that stream's mode is Pipe;
// connect_stream relies on this.
struct ChildStreams {
  std::optional<StreamPipe> in;
  std::optional<StreamPipe> out;
  std::optional<StreamPipe> err;
};

support::Result<void> make_stream_pipes(const ProcessRequest& request, ChildStreams& streams) {
  struct Wanted {
    StreamMode mode;
    bool parent_writes;
    std::optional<StreamPipe>& slot;
  };
  // The flag gives the direction: we write to the child's stdin and read from its stdout and
  // stderr.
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

support::Result<std::string> resolve_program(const std::string& program) {
  if (program.empty())
    return support::Error("cannot start a program with an empty name");
  // A name with a slash skips PATH and is made absolute against our own working folder. The child
  // may change folder before the program is executed, and a relative path would then be looked up
  // in the wrong place.
  if (program.find('/') != std::string::npos) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(program, ec);
    if (ec)
      return support::Error::format("cannot start '{}'", program).with_cause(ec.message());
    return absolute.string();
  }
  std::optional<std::filesystem::path> found = find_in_path(program);
  if (!found)
    return support::Error::format("cannot find '{}' on PATH", program);
  return found->string();
}

// This process's environment with the additions laid over it.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& additions) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    // An inherited variable that is also in the additions is dropped, because a second entry of
    // the same name would leave it open which one the child sees. With PATH=/a inherited and
    // PATH=/b added, only PATH=/b remains.
    bool replaced = std::any_of(additions.begin(), additions.end(),
                                [&](const auto& addition) { return addition.first == name; });
    if (!replaced)
      entries.emplace_back(text);
  }
  for (const auto& [name, value] : additions)
    entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into the given strings, so the vector must outlive the result and stay
// unchanged while it is in use.
std::vector<char*> null_terminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Ties the two posix_spawn objects to a scope, so they are destroyed on each return path. Copying
// is ruled out because a copy would destroy the same underlying data twice.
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

// Adds the action that sets up one standard stream. Returns 0 or an error number, as the
// posix_spawn functions do, rather than setting errno.
int connect_stream(SpawnSetup& setup, int target_fd, StreamMode mode,
                   const std::optional<StreamPipe>& pipe) {
  switch (mode) {
    case StreamMode::Pipe:
      // The duplicate on the target descriptor does not carry the close-on-exec flag, so it
      // survives into the program while the original closes.
      return posix_spawn_file_actions_adddup2(setup.actions(), pipe->child_end.get(), target_fd);
    case StreamMode::Null:
      return posix_spawn_file_actions_addopen(setup.actions(), target_fd, "/dev/null",
                                              target_fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    case StreamMode::Inherit:
      return 0;
  }
  return 0;
}

// File actions run in the child in the order they are added. The streams must be connected before
// descriptors from 3 upwards are closed, because the pipe ends being duplicated lie in that range.
// The first error number stops the preparation and is returned.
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
  // The calling thread's blocked signals would be inherited as well; the empty mask lets the child
  // start with none blocked.
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  if (int rc = posix_spawnattr_setsigdefault(setup.attributes(), &defaults))
    return rc;
  if (int rc = posix_spawnattr_setsigmask(setup.attributes(), &empty_mask))
    return rc;
  // The signal set and the mask take effect only when their flags are set.
  return posix_spawnattr_setflags(setup.attributes(),
                                  POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

support::Result<pid_t> start_child(const ProcessRequest& request, ChildStreams& streams) {
  auto path = resolve_program(request.program);
  if (!path)
    return std::move(path).error();

  std::vector<std::string> argv_strings;
  argv_strings.reserve(request.arguments.size() + 1);
  // The program sees the name it was asked for as its argument zero, not the resolved path.
  argv_strings.push_back(request.program);
  argv_strings.insert(argv_strings.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv = null_terminated(argv_strings);
  std::vector<std::string> env_strings;
  std::vector<char*> envp;
  // Without additions envp stays empty and the spawn uses our environment directly. With them it
  // holds at least the closing null pointer, so testing for empty tells the cases apart.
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
  // The error number is the return value, either from the preparation or from the spawn. The
  // message names the working folder too, since a missing folder fails the same way as a missing
  // program.
  if (rc != 0) {
    support::Error error = request.working_directory
                               ? support::Error::format("cannot start '{}' in '{}'", *path,
                                                        request.working_directory->string())
                               : support::Error::format("cannot start '{}'", *path);
    return std::move(error).with_cause(support::system_error_text(rc));
  }
  // The child has its own copies by now. If we kept the write ends of its stdout or stderr open,
  // reading them would never reach the end, and a kept read end of stdin would hide that the child
  // had closed it.
  for (std::optional<StreamPipe>* pipe : {&streams.in, &streams.out, &streams.err}) {
    if (*pipe)
      (*pipe)->child_end.reset();
  }
  kLog.debug("Started {} (pid {})", *path, pid);
  return pid;
}

// The system passes arguments and variables as C strings: a NUL byte would silently cut one short.
support::Result<void> check_c_strings(const ProcessRequest& request) {
  auto has_nul = [](std::string_view text) { return text.find('\0') != std::string_view::npos; };
  auto refuse = [&](std::string_view what) {
    return support::Error::format("cannot start '{}'", request.program)
        .with_cause(fmt::format("{} holds a NUL byte", what));
  };
  if (has_nul(request.program))
    return refuse("the program name");
  for (size_t i = 0; i < request.arguments.size(); ++i) {
    // Counted from 1, so the first entry of the arguments is reported as argument 1.
    if (has_nul(request.arguments[i]))
      return refuse(fmt::format("argument {}", i + 1));
  }
  for (const auto& [name, value] : request.environment_additions) {
    // The entry is built as name=value and split at the first equals sign, so a name such as A=B
    // with value c would reach the child as variable A holding B=c.
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name))
      return support::Error::format("cannot start '{}'", request.program)
          .with_cause(fmt::format("'{}' is not an environment variable name", name));
    if (has_nul(value))
      return refuse(fmt::format("the value of {}", name));
  }
  if (request.working_directory && has_nul(request.working_directory->native()))
    return refuse("the working folder");
  return {};
}

// A stream without a pipe gives a closed descriptor, which the receiver can tell by is_open.
support::FileDescriptor parent_end(std::optional<StreamPipe>& pipe) {
  return pipe ? std::move(pipe->parent_end) : support::FileDescriptor();
}

}  // namespace

support::Result<SpawnedChild> spawn_child(const ProcessRequest& request) {
  ignore_sigpipe();
  // Checked before any pipe or process exists, so a refused request has nothing to undo.
  if (auto checked = check_c_strings(request); !checked)
    return std::move(checked).error();
  ChildStreams streams;
  if (auto made = make_stream_pipes(request, streams); !made)
    return std::move(made).error().context(fmt::format("cannot start '{}'", request.program));
  auto pid = start_child(request, streams);
  if (!pid)
    return std::move(pid).error();
  SpawnedChild child;
  child.pid = *pid;
  child.streams.stdin_write = parent_end(streams.in);
  child.streams.stdout_read = parent_end(streams.out);
  child.streams.stderr_read = parent_end(streams.err);
  return child;
}

// At most one of the two fields is set. A status that is neither a normal end nor a death by
// signal leaves both empty, which describe_exit reports as unknown.
ProcessExit decode_wait_status(int status) {
  ProcessExit exit;
  if (WIFEXITED(status))
    exit.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exit.signal = WTERMSIG(status);
  return exit;
}

ProcessExit reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // An interrupted wait is repeated. Any other failure, such as a child that was already reaped,
    // will not go away by retrying, so it is logged and gives an exit with neither field set.
    if (errno != EINTR) {
      kLog.error("Waiting for child {} failed: {}", pid, support::system_error_text(errno));
      return ProcessExit{};
    }
  }
  return decode_wait_status(status);
}

}  // namespace zarovadav2::platform
