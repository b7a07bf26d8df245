// A stand-in for the external engine tool, for tests only. It behaves as its environment asks:
//
//   CONDENSA_STANDIN_ARGV_FILE   write argv[1..] there, each argument followed by a NUL byte
//   CONDENSA_STANDIN_STDIN_FILE  write everything read from stdin there
//   CONDENSA_STANDIN_RUNS_FILE   append argv[1..] there as one line, blank-separated, per run
//   CONDENSA_STANDIN_CWD_FILE    write the working folder there
//   CONDENSA_STANDIN_FDS_FILE    write the open descriptors there, one number a line
//   CONDENSA_STANDIN_PID_FILE    write the process id there
//   CONDENSA_STANDIN_SIGPIPE_FILE  write "ignored" or "default": how SIGPIPE is handled
//   CONDENSA_STANDIN_SKIP_STDIN  "1": close stdin without reading it (and record nothing)
//   CONDENSA_STANDIN_OUTPUT      "blank": only whitespace on stdout; "invalid-utf8": bytes that
//                                are not UTF-8; "flood": CONDENSA_STANDIN_FLOOD_BYTES (default
//                                50,000,000) on stdout and as many on stderr, interleaved in 64 KiB
//                                chunks, before stdin is read; "echo": stdin back on stdout;
//                                otherwise the value of CONDENSA_STANDIN_STDOUT
//   CONDENSA_STANDIN_STDERR      printed on stderr
//   CONDENSA_STANDIN_SLEEP_MS    sleep that long before ending
//   CONDENSA_STANDIN_SIGNAL      end by this signal
//   CONDENSA_STANDIN_EXIT_CODE   end with this exit code (default 0)
//
// The flood byte at offset i of either stream is 'a' + i % 26.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      std::exit(90);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void record(const char* variable_name, std::string_view content, const char* mode = "wb") {
  std::string path = variable(variable_name);
  if (path.empty())
    return;
  FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr)
    std::exit(91);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

std::string read_stdin() {
  std::string bytes;
  char buffer[65536];
  while (true) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

std::string open_descriptors() {
  std::string lines;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr)
    return lines;
  int own = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
      continue;
    lines += entry->d_name;
    lines += '\n';
  }
  closedir(dir);
  return lines;
}

void flood(size_t bytes_per_stream) {
  constexpr size_t kChunk = 64 * 1024;
  std::string chunk(kChunk + 26, '\0');
  for (size_t i = 0; i < chunk.size(); ++i)
    chunk[i] = static_cast<char>('a' + i % 26);
  for (size_t offset = 0; offset < bytes_per_stream; offset += kChunk) {
    size_t size = std::min(kChunk, bytes_per_stream - offset);
    std::string_view piece(chunk.data() + offset % 26, size);
    write_all(STDOUT_FILENO, piece);
    write_all(STDERR_FILENO, piece);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    arguments += argv[i];
    arguments += '\0';
  }
  record("CONDENSA_STANDIN_ARGV_FILE", arguments);
  std::string run_line;
  for (int i = 1; i < argc; ++i)
    run_line += std::string(i > 1 ? " " : "") + argv[i];
  record("CONDENSA_STANDIN_RUNS_FILE", run_line + "\n", "ab");
  record("CONDENSA_STANDIN_FDS_FILE", open_descriptors());
  record("CONDENSA_STANDIN_PID_FILE", std::to_string(getpid()));
  struct sigaction sigpipe {};
  sigaction(SIGPIPE, nullptr, &sigpipe);
  record("CONDENSA_STANDIN_SIGPIPE_FILE", sigpipe.sa_handler == SIG_IGN ? "ignored" : "default");
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr)
    record("CONDENSA_STANDIN_CWD_FILE", cwd);

  std::string output = variable("CONDENSA_STANDIN_OUTPUT");
  if (output == "flood") {
    std::string size = variable("CONDENSA_STANDIN_FLOOD_BYTES");
    flood(size.empty() ? 50'000'000 : std::strtoull(size.c_str(), nullptr, 10));
  }

  std::string input;
  if (variable("CONDENSA_STANDIN_SKIP_STDIN") == "1") {
    close(STDIN_FILENO);
  } else {
    input = read_stdin();
    record("CONDENSA_STANDIN_STDIN_FILE", input);
  }

  if (output == "blank")
    write_all(STDOUT_FILENO, "\n  \n\t\n");
  else if (output == "invalid-utf8")
    write_all(STDOUT_FILENO, "block \xff\xfe\xc3 end\n");
  else if (output == "echo")
    write_all(STDOUT_FILENO, input);
  else if (output != "flood")
    write_all(STDOUT_FILENO, variable("CONDENSA_STANDIN_STDOUT"));
  write_all(STDERR_FILENO, variable("CONDENSA_STANDIN_STDERR"));

  std::string sleep_ms = variable("CONDENSA_STANDIN_SLEEP_MS");
  if (!sleep_ms.empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(sleep_ms.c_str())));

  std::string signal_number = variable("CONDENSA_STANDIN_SIGNAL");
  if (!signal_number.empty()) {
    int number = std::atoi(signal_number.c_str());
    signal(number, SIG_DFL);
    raise(number);
  }
  std::string exit_code = variable("CONDENSA_STANDIN_EXIT_CODE");
  return exit_code.empty() ? 0 : std::atoi(exit_code.c_str());
}
