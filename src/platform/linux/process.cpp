/*
 * Runs child processes: feeds their stdin, collects their output, enforces a time limit and reaps
 * them. start_process spawns the child and hands its pipes to a StreamPump; ChildProcess::wait
 * pumps until the pipes are closed and then waits for the exit, both against one deadline.
 * run_process joins the two steps, while spawn_detached leaves the reaping to a background thread.
 * A child must be reaped exactly once, which the reaped flag tracks for ChildProcess.
 */
#include "platform/process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/spawn.hpp"
#include "support/log.hpp"

namespace zarovadav2::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe holds 64 KiB unless enlarged; bigger reads and writes would not move more per call.
constexpr size_t kReadBytes = 64 * 1024;
constexpr size_t kWriteBytes = 64 * 1024;

constexpr support::log::Logger kLog("zarovadav2::platform");

// The child must not have been reaped yet: until then the system keeps its pid reserved, so the
// signal cannot hit an unrelated process.
ProcessExit kill_and_reap(pid_t pid) {
  kill(pid, SIGKILL);
  return reap(pid);
}

int remaining_ms(std::optional<Clock::time_point> deadline) {
  if (!deadline)
    return -1;
  // Rounded up, so 0.4 ms left gives 1 and not 0; callers take 0 to mean the deadline has passed.
  // No deadline gives -1, which poll reads as waiting without end.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Waits for the child to end within the deadline; nullopt when the deadline passed first.
std::optional<ProcessExit> reap_before(pid_t pid, std::optional<Clock::time_point> deadline) {
  if (!deadline)
    return reap(pid);
  // A pidfd becomes readable when the child ends, which lets poll wait for it with a timeout.
  // Where the call fails, the object holds -1 and the loop below checks at least every 10 ms
  // instead.
  support::FileDescriptor pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  while (true) {
    int status = 0;
    // Checked before the clock, so a child that has already ended is collected even when the
    // deadline has just passed.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return decode_wait_status(status);
    if (done < 0 && errno != EINTR)
      return reap(pid);
    // On nullopt the child is still running and unreaped; the caller has to deal with it.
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

// Feeds stdin and drains stdout and stderr, one poll round at a time, until all three are closed.
class StreamPump {
 public:
  StreamPump(ParentStreams streams, std::string stdin_bytes)
      : stdin_bytes_(std::move(stdin_bytes)),
        in_(std::move(streams.stdin_write)),
        out_(std::move(streams.stdout_read)),
        err_(std::move(streams.stderr_read)) {
    // Closing the pipe at once lets a child that reads its stdin see the end of input instead of
    // waiting for data.
    if (stdin_bytes_.empty())
      in_.reset();
  }

  bool done() const { return !in_.is_open() && !out_.is_open() && !err_.is_open(); }

  // False with `error()` set when a pipe failed.
  bool step(int timeout_ms, ProcessOutput& output) {
    // Closed streams are left out, so entries are packed and owners records which stream each one
    // belongs to.
    pollfd entries[3];
    support::FileDescriptor* owners[3];
    nfds_t count = 0;
    for (support::FileDescriptor* fd : {&in_, &out_, &err_}) {
      if (!fd->is_open())
        continue;
      entries[count] = pollfd{fd->get(), static_cast<short>(fd == &in_ ? POLLOUT : POLLIN), 0};
      owners[count++] = fd;
    }
    int ready = poll(entries, count, timeout_ms);
    if (ready < 0) {
      // An interrupted wait counts as an uneventful round; the caller works out the remaining time
      // and calls again. A timeout likewise returns true with nothing moved.
      if (errno == EINTR)
        return true;
      error_ = support::Error("cannot wait for the child's output")
                   .with_cause(support::system_error_text(errno));
      return false;
    }
    for (nfds_t i = 0; i < count; ++i) {
      // Hang-up and error flags are reported without being asked for, so any flag leads to a read
      // or write, which then reveals the end or the error.
      if (entries[i].revents == 0)
        continue;
      if (owners[i] == &in_)
        feed(output);
      else if (!drain(*owners[i], owners[i] == &out_ ? output.stdout_bytes : output.stderr_bytes))
        return false;
    }
    return true;
  }

  const support::Error& error() const { return error_; }

 private:
  // Writes at most one chunk per round so that output is drained in between; a child blocked on a
  // full stdout would otherwise never get to read more input. Of 100000 bytes, a first write that
  // takes 65536 leaves 34464 for later rounds.
  void feed(ProcessOutput& output) {
    size_t left = stdin_bytes_.size() - written_;
    ssize_t n = write(in_.get(), stdin_bytes_.data() + written_, std::min(left, kWriteBytes));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        return;
      // The child closed its stdin or ended: a fact about the child, not a failure of ours.
      output.stdin_fully_written = false;
      output.stdin_error = support::system_error_text(errno);
      in_.reset();
      return;
    }
    written_ += static_cast<size_t>(n);
    // Closing after the last byte is what tells the child that its input is complete.
    if (written_ == stdin_bytes_.size())
      in_.reset();
  }

  bool drain(support::FileDescriptor& fd, std::string& sink) {
    if (buffer_.empty())
      buffer_.resize(kReadBytes);
    ssize_t n = read(fd.get(), buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN)
        return true;
      error_ = support::Error("cannot read the child's output")
                   .with_cause(support::system_error_text(errno));
      return false;
    }
    // Zero bytes means every holder of the write end has closed it, so this stream is finished.
    if (n == 0)
      fd.reset();
    else
      sink.append(buffer_.data(), static_cast<size_t>(n));
    return true;
  }

  std::string stdin_bytes_;
  size_t written_ = 0;
  // Shared by stdout and stderr, which works because each read is appended to its sink before the
  // next one; allocated on the first read.
  std::string buffer_;
  support::FileDescriptor in_;
  support::FileDescriptor out_;
  support::FileDescriptor err_;
  support::Error error_;
};

}  // namespace

struct ChildState {
  std::string program;
  pid_t pid = -1;
  std::optional<Clock::time_point> deadline;
  StreamPump pump;
  bool reaped = false;
};

ChildProcess::ChildProcess(std::unique_ptr<ChildState> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

// A child that was never waited for is killed here, so dropping the object leaves neither a
// running process nor a zombie. A moved-from object has no state and does nothing.
ChildProcess::~ChildProcess() {
  if (state_ && !state_->reaped)
    kill_and_reap(state_->pid);
}

int ChildProcess::pid() const {
  return state_->pid;
}

// Can deliver a result once. A timeout is not an error: it returns the output gathered so far with
// timed_out set and the exit of the killed child.
support::Result<ProcessOutput> ChildProcess::wait() {
  ChildState& state = *state_;
  if (state.reaped)
    return support::Error::format("'{}' (pid {}) was already waited for", state.program, state.pid);
  ProcessOutput output;
  // The pipes close when their last holder does, so a grandchild that inherited stdout can keep
  // this loop going after the child itself has ended.
  while (!state.pump.done()) {
    int timeout_ms = remaining_ms(state.deadline);
    if (timeout_ms == 0) {
      output.timed_out = true;
      break;
    }
    if (!state.pump.step(timeout_ms, output)) {
      // Reaped before returning, and marked so, to keep the destructor from signalling a pid that
      // may by then belong to another process.
      kill_and_reap(state.pid);
      state.reaped = true;
      return state.pump.error().context(fmt::format("running '{}' failed", state.program));
    }
  }
  if (!output.timed_out) {
    // A child may close its streams and keep running. The deadline is the same one, so with a 10
    // second limit and 9 spent pumping, 1 second is left here.
    if (std::optional<ProcessExit> exit = reap_before(state.pid, state.deadline)) {
      state.reaped = true;
      output.exit = *exit;
      return output;
    }
    output.timed_out = true;
  }
  kLog.debug("{} ran past its time limit and is killed", state.program);
  output.exit = kill_and_reap(state.pid);
  state.reaped = true;
  return output;
}

support::Result<ChildProcess> start_process(const ProcessRequest& request) {
  // Taken before the spawn, so the time needed to start the child counts towards the limit.
  std::optional<Clock::time_point> deadline;
  if (request.time_limit)
    deadline = Clock::now() + *request.time_limit;
  auto child = spawn_child(request);
  if (!child)
    return std::move(child).error();
  return ChildProcess(std::make_unique<ChildState>(
      ChildState{request.program, child->pid, deadline,
                 StreamPump(std::move(child->streams), request.stdin_bytes)}));
}

support::Result<ProcessOutput> run_process(const ProcessRequest& request) {
  auto child = start_process(request);
  if (!child)
    return std::move(child).error();
  return child->wait();
}

support::Result<void> spawn_detached(const ProcessRequest& request) {
  ProcessRequest detached = request;
  for (StreamMode* mode : {&detached.stdin_mode, &detached.stdout_mode, &detached.stderr_mode}) {
    // Nobody would read or feed these pipes, so the streams go to the null device; Inherit is left
    // as asked.
    if (*mode == StreamMode::Pipe)
      *mode = StreamMode::Null;
  }
  auto child = spawn_child(detached);
  if (!child)
    return std::move(child).error();
  // The pid and the name are captured by value because the thread may outlive the request.
  auto wait_for_child = [pid = child->pid, program = request.program] {
    ProcessExit exit = reap(pid);
    if (!exit.success())
      kLog.warn("{} (pid {}) ended with {}", program, pid, describe_exit(exit));
  };
  try {
    std::thread(wait_for_child).detach();
  } catch (const std::system_error& error) {
    // Without a thread to wait in, waiting here is the only way not to leave a zombie behind.
    kLog.warn("Cannot start a thread to wait for {}: {}", request.program, error.what());
    wait_for_child();
  }
  return {};
}

// Writing to a pipe whose reader is gone would otherwise end this whole process; with the signal
// ignored the write fails with an error, which the pump records. The setting applies to the entire
// process and is made once.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}

std::string describe_exit(const ProcessExit& exit) {
  if (exit.exit_code)
    return fmt::format("exit code: {}", *exit.exit_code);
  if (exit.signal) {
    // The name comes without its prefix, so signal 9 reads as signal: 9 (SIGKILL).
    const char* name = sigabbrev_np(*exit.signal);
    if (name == nullptr)
      return fmt::format("signal: {}", *exit.signal);
    return fmt::format("signal: {} (SIG{})", *exit.signal, name);
  }
  return "unknown exit status";
}

}  // namespace zarovadav2::platform
