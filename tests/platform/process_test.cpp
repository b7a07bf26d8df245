#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "common/fake_program.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::platform {
namespace {

using testing_support::path_with_first;
using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

bool is_reaped(pid_t pid) {
  // A zombie still answers a null signal; only a reaped child is gone.
  return kill(pid, 0) == -1 && errno == ESRCH;
}

// Only for a child that has ended on its own: one killed early may not have written the file yet.
bool is_reaped(const std::filesystem::path& pid_file) {
  return is_reaped(static_cast<pid_t>(std::stoi(read_file(pid_file))));
}

class ProcessTest : public ::testing::Test {
 protected:
  // The child is steered through its environment, which leaves the arguments and stdin free for
  // the tests to choose.
  ProcessRequest standin(std::vector<std::pair<std::string, std::string>> settings) const {
    ProcessRequest request;
    request.program = "condensa";
    request.environment_additions = std::move(settings);
    request.environment_additions.emplace_back("CONDENSA_STANDIN_PID_FILE", pid_file().string());
    return request;
  }
  std::filesystem::path pid_file() const { return temp_.path() / "pid"; }
  std::filesystem::path record(const char* name) const { return temp_.path() / name; }

  TempDir temp_;
  ScopedEnv path_{"PATH", path_with_first(CONDENSA_STANDIN_DIR).c_str()};
};

TEST_F(ProcessTest, PassesArgvStdinAndWorkingFolderExactly) {
  std::filesystem::path work = temp_.mkdir("work dir");
  // These would be split, dropped or expanded if the command passed through a shell: spaces, an
  // empty argument, a command substitution and separators.
  std::vector<std::string> arguments = {
      "pack",    "a folder/with space", "", "$(touch pwned)", "a;b|c > out",
      "--stdin", "gr\xc3\xbc\xc3\x9f"};
  // At 300,000 bytes this exceeds a usual pipe buffer, so it cannot be handed over in a single
  // write before the output is read.
  std::string input;
  for (int i = 0; i < 300'000; ++i)
    input += static_cast<char>(i % 256);  // NUL bytes and invalid UTF-8 included

  ProcessRequest request = standin({{"CONDENSA_STANDIN_ARGV_FILE", record("argv").string()},
                                    {"CONDENSA_STANDIN_STDIN_FILE", record("stdin").string()},
                                    {"CONDENSA_STANDIN_CWD_FILE", record("cwd").string()},
                                    {"CONDENSA_STANDIN_OUTPUT", "echo"}});
  request.arguments = arguments;
  request.stdin_bytes = input;
  request.working_directory = work;
  auto output = run_process(request);

  ASSERT_TRUE(output.ok()) << output.error().render();
  EXPECT_EQ(output->exit.exit_code, 0);
  EXPECT_FALSE(output->exit.signal);
  EXPECT_TRUE(output->stdin_fully_written);
  EXPECT_FALSE(output->timed_out);
  EXPECT_EQ(output->stdout_bytes, input);
  EXPECT_EQ(read_file(record("stdin")), input);
  std::string expected_argv;
  // Ending each argument with a NUL keeps the empty one visible, as two NULs in a row, and shows
  // exactly where the others end.
  for (const std::string& argument : arguments)
    expected_argv += argument + '\0';
  EXPECT_EQ(read_file(record("argv")), expected_argv);
  // The child reports its folder with symbolic links resolved, so the expected path is made
  // canonical too.
  EXPECT_EQ(read_file(record("cwd")), std::filesystem::canonical(work).string());
  // A shell would have run the touch command and left this file in the working folder.
  EXPECT_FALSE(std::filesystem::exists(work / "pwned"));
  EXPECT_TRUE(is_reaped(pid_file()));
}

TEST_F(ProcessTest, EnvironmentAdditionsReplaceInheritedVariables) {
  ScopedEnv inherited("CONDENSA_STANDIN_STDOUT", "from this process");
  auto plain = run_process(standin({}));
  ASSERT_TRUE(plain.ok()) << plain.error().render();
  EXPECT_EQ(plain->stdout_bytes, "from this process");

  // The variable is still set in this process, so the request's value has to take its place in the
  // child's environment, not just stand beside it.
  auto replaced = run_process(standin({{"CONDENSA_STANDIN_STDOUT", "from the request"}}));
  ASSERT_TRUE(replaced.ok()) << replaced.error().render();
  EXPECT_EQ(replaced->stdout_bytes, "from the request");
}

TEST_F(ProcessTest, FloodOnBothStreamsWhileStdinIsWrittenFinishes) {
  // The child writes this much to both streams. A parent that finished one stream, or all of
  // stdin, before turning to the next could wait forever on a child blocked by a full pipe.
  constexpr size_t kFloodBytes = 50'000'000;
  std::string input(3'000'000, 'p');
  ProcessRequest request = standin({{"CONDENSA_STANDIN_OUTPUT", "flood"},
                                    {"CONDENSA_STANDIN_FLOOD_BYTES", std::to_string(kFloodBytes)},
                                    {"CONDENSA_STANDIN_STDIN_FILE", record("stdin").string()}});
  request.stdin_bytes = input;
  auto output = run_process(request);

  ASSERT_TRUE(output.ok()) << output.error().render();
  EXPECT_EQ(output->exit.exit_code, 0);
  EXPECT_TRUE(output->stdin_fully_written);
  ASSERT_EQ(output->stdout_bytes.size(), kFloodBytes);
  ASSERT_EQ(output->stderr_bytes.size(), kFloodBytes);
  // Samples 51 positions instead of comparing 50 million bytes twice. The step is not a multiple
  // of 26, so neighbouring samples expect different letters: index 0 holds a, and index 999,983
  // leaves remainder 23, which is x.
  for (size_t i = 0; i < kFloodBytes; i += 999'983) {
    ASSERT_EQ(output->stdout_bytes[i], static_cast<char>('a' + i % 26)) << i;
    ASSERT_EQ(output->stderr_bytes[i], static_cast<char>('a' + i % 26)) << i;
  }
  EXPECT_EQ(read_file(record("stdin")).size(), input.size());
}

TEST_F(ProcessTest, ChildEndingWithoutReadingStdinIsAnOutputNotACrash) {
  ProcessRequest request = standin({{"CONDENSA_STANDIN_SKIP_STDIN", "1"},
                                    {"CONDENSA_STANDIN_STDERR", "no input wanted\n"},
                                    {"CONDENSA_STANDIN_EXIT_CODE", "3"}});
  request.stdin_bytes = std::string(4'000'000, 'x');  // far more than a pipe holds
  auto output = run_process(request);

  ASSERT_TRUE(output.ok()) << output.error().render();
  EXPECT_FALSE(output->stdin_fully_written);
  // Writing to a pipe that has no reader fails with EPIPE when SIGPIPE is ignored. That text is
  // kept beside the exit code and stderr, so the child's own explanation is not lost.
  EXPECT_EQ(output->stdin_error, "Broken pipe");
  EXPECT_EQ(output->exit.exit_code, 3);
  EXPECT_EQ(output->stderr_bytes, "no input wanted\n");
  EXPECT_TRUE(is_reaped(pid_file()));

  // A short input may or may not fit in the pipe before the child leaves; either way the run
  // ends normally.
  request.stdin_bytes = "x";
  auto small = run_process(request);
  ASSERT_TRUE(small.ok()) << small.error().render();
  EXPECT_EQ(small->exit.exit_code, 3);
}

TEST_F(ProcessTest, ExitCodesAndSignalsAreDecoded) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    // A child either exits or is killed by a signal, so one of these two is set and the other
    // stays empty.
    std::optional<int> exit_code;
    std::optional<int> signal;
    std::string description;
    std::string stderr_bytes;
  };
  Case cases[] = {
      {{{"CONDENSA_STANDIN_EXIT_CODE", "2"}, {"CONDENSA_STANDIN_STDERR", "bad flag\n"}},
       2,
       std::nullopt,
       "exit code: 2",
       "bad flag\n"},
      {{{"CONDENSA_STANDIN_EXIT_CODE", "255"}}, 255, std::nullopt, "exit code: 255", ""},
      {{{"CONDENSA_STANDIN_SIGNAL", "15"}, {"CONDENSA_STANDIN_STDERR", "dying"}},
       std::nullopt,
       15,
       "signal: 15 (SIGTERM)",
       "dying"},
      {{{"CONDENSA_STANDIN_SIGNAL", "9"}}, std::nullopt, 9, "signal: 9 (SIGKILL)", ""},
  };
  for (const Case& c : cases) {
    auto output = run_process(standin(c.settings));
    ASSERT_TRUE(output.ok()) << output.error().render();
    EXPECT_EQ(output->exit.exit_code, c.exit_code) << c.description;
    EXPECT_EQ(output->exit.signal, c.signal) << c.description;
    // None of the cases counts as success, including those with no exit code at all.
    EXPECT_FALSE(output->exit.success());
    EXPECT_EQ(describe_exit(output->exit), c.description);
    // Output written before a fatal signal is still returned, as in the case that prints dying.
    EXPECT_EQ(output->stderr_bytes, c.stderr_bytes);
    EXPECT_TRUE(is_reaped(pid_file())) << c.description;
  }
}

TEST_F(ProcessTest, ProgramsThatCannotStartGiveErrors) {
  ProcessRequest missing;
  // A bare name is searched for on PATH and fails there with its own message. The next request
  // holds a slash, so it is tried as a path and the system's reason becomes the cause.
  missing.program = "condensa-not-installed";
  auto not_found = run_process(missing);
  ASSERT_FALSE(not_found.ok());
  EXPECT_EQ(not_found.error().message(), "cannot find 'condensa-not-installed' on PATH");

  ProcessRequest bad_path;
  bad_path.program = (temp_.path() / "absent" / "tool").string();
  auto no_file = run_process(bad_path);
  ASSERT_FALSE(no_file.ok());
  EXPECT_EQ(no_file.error().message(), "cannot start '" + bad_path.program + "'");
  EXPECT_EQ(no_file.error().causes(), std::vector<std::string>{"No such file or directory"});

  // The script exists but has no execute permission, so the cause differs from that of an absent
  // file.
  std::filesystem::path not_executable = temp_.write("script", "#!/bin/sh\n");
  ProcessRequest refused;
  refused.program = not_executable.string();
  auto denied = run_process(refused);
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error().causes(), std::vector<std::string>{"Permission denied"});

  ProcessRequest cut_short = standin({});
  // The explicit length 3 keeps the NUL and the b; a plain literal would stop after a. Arguments
  // are counted from one, so pack is 1 and this is 2. It must be refused because C strings end at
  // a NUL and the child would receive just a.
  cut_short.arguments = {"pack", std::string("a\0b", 3)};
  auto nul = run_process(cut_short);
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error().causes(), std::vector<std::string>{"argument 2 holds a NUL byte"});

  ProcessRequest no_folder = standin({});
  no_folder.working_directory = temp_.path() / "gone";
  auto no_dir = run_process(no_folder);
  ASSERT_FALSE(no_dir.ok());
  EXPECT_NE(no_dir.error().message().find("gone"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(pid_file()));
}

TEST_F(ProcessTest, ChildStartsWithOnlyItsStandardStreamsAndDefaultSigpipe) {
  int leaky[2];
  ASSERT_EQ(pipe(leaky), 0);  // deliberately without close-on-exec
  auto output =
      run_process(standin({{"CONDENSA_STANDIN_FDS_FILE", record("fds").string()},
                           {"CONDENSA_STANDIN_SIGPIPE_FILE", record("sigpipe").string()}}));
  // The pipe stays open in this process for the whole run, so its absence from the child's list
  // means something. It is closed before the assertions, which may leave the test early.
  close(leaky[0]);
  close(leaky[1]);
  ASSERT_TRUE(output.ok()) << output.error().render();
  EXPECT_EQ(read_file(record("fds")), "0\n1\n2\n");
  // This process ignores SIGPIPE; a child that inherited that would misbehave in its own pipes.
  EXPECT_EQ(read_file(record("sigpipe")), "default");
}

TEST_F(ProcessTest, TimeLimitKillsAndReapsTheChild) {
  ProcessRequest request = standin({{"CONDENSA_STANDIN_SLEEP_MS", "30000"}});
  // The child would sleep for 30 seconds, so the limit of 200 milliseconds has to end it.
  request.time_limit = std::chrono::milliseconds(200);
  auto started = std::chrono::steady_clock::now();
  auto child = start_process(request);
  ASSERT_TRUE(child.ok()) << child.error().render();
  // Taken from the handle, because a child killed this early may not have written its file.
  pid_t pid = child->pid();
  auto output = child->wait();

  ASSERT_TRUE(output.ok()) << output.error().render();
  EXPECT_TRUE(output->timed_out);
  EXPECT_EQ(output->exit.signal, SIGKILL);
  // The bound lies below the 30 second sleep but far above the limit, which leaves room for a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_TRUE(is_reaped(pid));
}

TEST_F(ProcessTest, ChildDroppedWithoutWaitingIsKilledAndReaped) {
  pid_t pid = 0;
  {
    auto child = start_process(standin({{"CONDENSA_STANDIN_SLEEP_MS", "30000"}}));
    ASSERT_TRUE(child.ok()) << child.error().render();
    pid = child->pid();
    // Waits up to about 10 seconds for the child's file, so that the drop below hits a program
    // already running and not one still starting.
    ASSERT_TRUE([&] {
      for (int i = 0; i < 1000 && !std::filesystem::exists(pid_file()); ++i)
        usleep(10'000);
      return std::filesystem::exists(pid_file());
    }());
  }
  // The handle went out of scope above without a wait, so its destructor has to have both killed
  // and reaped the child by now.
  EXPECT_TRUE(is_reaped(pid));
}

TEST_F(ProcessTest, ChildIsWaitedForOnce) {
  auto child = start_process(standin({{"CONDENSA_STANDIN_STDOUT", "once"}}));
  ASSERT_TRUE(child.ok()) << child.error().render();
  auto first = child->wait();
  ASSERT_TRUE(first.ok()) << first.error().render();
  EXPECT_EQ(first->stdout_bytes, "once");
  // The child is already reaped, and the system may reuse its process id, so a second wait must
  // give an error.
  EXPECT_FALSE(child->wait().ok());
}

TEST_F(ProcessTest, NullStreamsDiscardAndGiveEndOfFile) {
  ProcessRequest request = standin({{"CONDENSA_STANDIN_STDOUT", "discarded"},
                                    {"CONDENSA_STANDIN_STDERR", "discarded too"},
                                    {"CONDENSA_STANDIN_STDIN_FILE", record("stdin").string()}});
  request.stdin_mode = StreamMode::Null;
  request.stdout_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  // With stdin set to Null these bytes have nowhere to go, and the child reads end of file at
  // once.
  request.stdin_bytes = "never sent";
  auto output = run_process(request);

  ASSERT_TRUE(output.ok()) << output.error().render();
  EXPECT_EQ(output->exit.exit_code, 0);
  EXPECT_EQ(output->stdout_bytes, "");
  EXPECT_EQ(output->stderr_bytes, "");
  EXPECT_EQ(read_file(record("stdin")), "");
}

}  // namespace
}  // namespace zarovadav2::platform
