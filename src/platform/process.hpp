#pragma once

// Child processes without a shell: the request (program, arguments, streams, time limit), how a
// child ended and what it wrote, and starting, running and detaching one.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/error.hpp"

namespace zarovadav2::platform {

// Where one standard stream of a child goes.
enum class StreamMode {
  Pipe,     // stdin: `stdin_bytes` are written, then the pipe is closed; stdout/stderr: captured
  Null,     // /dev/null
  Inherit,  // this process's own stream
};

// One child process to run. There is no shell anywhere: `program` and `arguments` become the
// child's argv exactly as given.
struct ProcessRequest {
  // A bare name is looked up with `find_in_path`; a name holding '/' is used as it stands
  // (relative to this process's working folder, not to `working_directory`).
  std::string program;
  std::vector<std::string> arguments;  // argv[1..]; argv[0] is `program`
  std::optional<std::filesystem::path> working_directory;
  // Set in the child on top of this process's environment, replacing variables of the same name.
  std::vector<std::pair<std::string, std::string>> environment_additions;

  std::string stdin_bytes;
  StreamMode stdin_mode = StreamMode::Pipe;
  StreamMode stdout_mode = StreamMode::Pipe;
  StreamMode stderr_mode = StreamMode::Pipe;

  // When the child has not ended by then, it is killed with SIGKILL (and reaped).
  std::optional<std::chrono::milliseconds> time_limit;
};

// How a child ended: exactly one of the two is set.
struct ProcessExit {
  std::optional<int> exit_code;
  std::optional<int> signal;

  bool success() const { return exit_code == 0; }
};

// "exit code: 2", or "signal: 9 (SIGKILL)".
std::string describe_exit(const ProcessExit& exit);

struct ProcessOutput {
  ProcessExit exit;
  std::string stdout_bytes;  // empty unless stdout_mode is Pipe
  std::string stderr_bytes;  // empty unless stderr_mode is Pipe
  // False when the child closed its stdin (or ended) before taking all of `stdin_bytes`;
  // `stdin_error` then holds the system's reason ("Broken pipe").
  bool stdin_fully_written = true;
  std::string stdin_error;
  bool timed_out = false;
};

struct ChildState;

// A started child. `wait` sees it through to its end; one dropped without `wait` is killed and
// reaped, so no child outlives its handle as a zombie.
class ChildProcess {
 public:
  explicit ChildProcess(std::unique_ptr<ChildState> state);
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();

  int pid() const;

  // Writes stdin while draining stdout and stderr (so neither side can block the other on a full
  // pipe), reads both to their end and waits for the child. A child that fails, ends early or
  // never reads its stdin is an ordinary output for the caller to judge; an error value means a
  // pipe or the wait itself failed, and the child has then been killed and reaped. Once only.
  support::Result<ProcessOutput> wait();

 private:
  std::unique_ptr<ChildState> state_;
};

// Starts the child with its streams connected as asked. The error value says why it could not be
// started (not found on PATH, the system's reason); nothing is left running then.
support::Result<ChildProcess> start_process(const ProcessRequest& request);

// `start_process`, then `wait`.
support::Result<ProcessOutput> run_process(const ProcessRequest& request);

// Starts the child and returns at once; streams asked to be pipes go to /dev/null instead. A
// background thread waits for it, so it never lingers as a zombie; its exit status is only logged.
support::Result<void> spawn_detached(const ProcessRequest& request);

// Ignores SIGPIPE for the whole process, so a child that closes its stdin early turns our write
// into an EPIPE error instead of killing us. The program entry calls it once; the process runner
// makes sure of it too. Children get the default disposition back.
void ignore_sigpipe();

}  // namespace zarovadav2::platform
