/*
 * Tests opening a path or link with the desktop's `xdg-open`, without starting a real application.
 * The fixture points PATH at a private folder and can put a small shell script there under that
 * name, which writes down its arguments and ends as the test wants. Each test then calls
 * `open_externally` and compares the result, the recorded arguments or the log lines. The cases
 * are a success, a failing opener, a missing one and one that keeps running.
 */
#include "app/external.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "common/fake_program.hpp"
#include "common/log_capture.hpp"
#include "common/temp_dir.hpp"

namespace zarovadav2::external {
namespace {

using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;

class OpenExternallyTest : public ::testing::Test {
 protected:
  // A stand-in xdg-open that records its arguments, waits `seconds`, then ends with `code`.
  void install(int code, int seconds = 0) {
    std::string record = (temp_.path() / "args").string();
    // `printf` writes one line per argument, so a target split at its spaces would show up as
    // several lines. `sleep` is given by its full path because PATH holds only the private folder.
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n" +
                         (seconds > 0 ? "/bin/sleep " + std::to_string(seconds) + "\n" : "") +
                         "exit " + std::to_string(code) + "\n";
    testing_support::write_program(temp_, "bin/xdg-open", script);
  }
  bool logged(const std::string& line) const {
    return std::find(log_.lines.begin(), log_.lines.end(), line) != log_.lines.end();
  }

  // The order of the members matters: `path_` is built from `temp_`, and being destroyed first it
  // restores PATH before the folder is removed.
  TempDir temp_;
  ScopedEnv path_{"PATH", (temp_.path() / "bin").c_str()};
  records_testing::LogCapture log_;
};

TEST_F(OpenExternallyTest, TargetIsOneArgumentAndSuccessIsLogged) {
  install(0);
  // Spaces, a semicolon, `$( )`, quotes and `&` all mean something to a shell. They arrive
  // unchanged only if the target is passed as an argument and not as part of a command line.
  const std::string targets[] = {(temp_.path() / "a file with spaces; $(rm x) \"q\".txt").string(),
                                 "https://example.invalid/docs?a=1&b=2"};
  for (const std::string& target : targets) {
    // Without this, lines left by the first target would still be there for the second one's
    // checks. The argument file needs no clearing, as the script overwrites it.
    log_.lines.clear();
    support::Result<void> opened = app::open_externally(target);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(read_file(temp_.path() / "args"), target + "\n");
    EXPECT_TRUE(logged("info|zarovadav2::external|Requesting to open path externally: " + target));
    EXPECT_TRUE(
        logged("info|zarovadav2::external|Successfully dispatched open command for: " + target));
  }
}

// The exit code ends up in the reason, and the same reason is used twice: in the error handed back
// and in the log line.
TEST_F(OpenExternallyTest, FailingOpenerGivesTheLauncherText) {
  install(4);
  std::string target = "/no/such/file";
  support::Result<void> opened = app::open_externally(target);
  ASSERT_FALSE(opened.ok());
  std::string reason = "Launcher xdg-open \"/no/such/file\" failed with exit code: 4";
  EXPECT_EQ(opened.error().message(),
            "Could not open '/no/such/file' with the default application. System error: " + reason);
  EXPECT_TRUE(
      logged("error|zarovadav2::external|Failed to open path '/no/such/file' "
             "externally: " +
             reason));
}

// `install` is not called, so the search along PATH finds nothing. The error then names the
// missing program in place of an exit code.
TEST_F(OpenExternallyTest, MissingOpenerIsTheSystemError) {
  support::Result<void> opened = app::open_externally("/tmp");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message(),
            "Could not open '/tmp' with the default application. System error: cannot find "
            "'xdg-open' on PATH");
}

// The script sleeps for 10 s while the call waits 200 ms at most. The limit of 8 s leaves room for
// a slow machine and still fails a call that waits for the script to end.
TEST_F(OpenExternallyTest, OpenerThatStaysIsLeftRunningAndCountsAsDispatched) {
  install(0, 10);
  auto started = std::chrono::steady_clock::now();
  support::Result<void> opened = app::open_externally("/tmp/x", std::chrono::milliseconds(200));
  EXPECT_TRUE(opened.ok());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

}  // namespace
}  // namespace zarovadav2::external
