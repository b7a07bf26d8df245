/*
 * Checks that opening a file or address starts xdg-open in the background, passes the target as
 * one argument and reports a later failure through the log. The fixture makes PATH a single
 * temporary folder, into which install puts a fake xdg-open that records what it was given. As the
 * call returns before the fake has finished, the tests poll for its files, its end or its log
 * message.
 */
#include "platform/opener.hpp"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/fake_program.hpp"
#include "common/temp_dir.hpp"
#include "support/log.hpp"

namespace zarovadav2::platform {
namespace {

using testing_support::read_file;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::write_program;

// Polls every 10 milliseconds and gives up after about 10 seconds, so a passing test waits little
// longer than it must.
template <typename Condition>
bool eventually(Condition condition) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class OpenerTest : public ::testing::Test {
 protected:
  // A fake xdg-open that records its arguments and process id, lingers, then ends with `code`.
  void install(int code) {
    std::string record = (temp_.path() / "xdg-open").string();
    // The arguments go to a temporary name and are moved into place after the process id is
    // written, so once the .args file exists both records are complete. The tools mv and sleep
    // have full paths because PATH holds just the fake's folder.
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record +
                         ".args.tmp'\necho $$ > '" + record + ".pid'\n/bin/mv '" + record +
                         ".args.tmp' '" + record + ".args'\n/bin/sleep 1\nexit " +
                         std::to_string(code) + "\n";
    write_program(temp_, "bin/xdg-open", script);
  }
  std::filesystem::path args_file() const { return temp_.path() / "xdg-open.args"; }
  pid_t recorded_pid() const { return std::stoi(read_file(temp_.path() / "xdg-open.pid")); }

  // Must stay above path_, whose initialiser uses it.
  TempDir temp_;
  ScopedEnv path_{"PATH", (temp_.path() / "bin").c_str()};
};

TEST_F(OpenerTest, StartsTheOpenerWithoutWaitingAndReapsIt) {
  install(0);
  std::string target = (temp_.path() / "a file with spaces; $(x).txt").string();
  auto started = std::chrono::steady_clock::now();
  auto result = open_with_default_application(target);
  auto returned_after = std::chrono::steady_clock::now() - started;

  ASSERT_TRUE(result.ok()) << result.error().render();
  EXPECT_LT(returned_after, std::chrono::milliseconds(900));  // the fake lingers for a second
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(args_file()); }));
  EXPECT_EQ(read_file(args_file()), target + "\n");
  pid_t pid = recorded_pid();
  // Signal 0 still succeeds for a zombie, so ESRCH shows that the child was reaped as well as
  // ended.
  EXPECT_TRUE(eventually([&] { return kill(pid, 0) == -1 && errno == ESRCH; }));
}

TEST_F(OpenerTest, AddressesAndDashedNamesStayOneArgument) {
  install(0);
  struct Case {
    std::string target;
    std::string passed;
  };
  // A leading dash would make the target look like an option, so a relative name gets ./ in front.
  Case cases[] = {{"https://example.invalid/docs?a=1&b=2", "https://example.invalid/docs?a=1&b=2"},
                  {"--help", "./--help"}};
  for (const Case& c : cases) {
    // Without this, the record of the previous case would end the wait at once.
    std::filesystem::remove(args_file());
    ASSERT_TRUE(open_with_default_application(c.target).ok());
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(args_file()); }));
    EXPECT_EQ(read_file(args_file()), c.passed + "\n");
  }
}

TEST_F(OpenerTest, FailureOfTheOpenerIsLogged) {
  install(4);
  std::mutex mutex;
  std::string warning;
  support::log::set_capture(
      [&](support::log::Level level, std::string_view, std::string_view message) {
        // The warning may arrive on another thread, so writer and reader share this lock.
        std::lock_guard<std::mutex> lock(mutex);
        if (level == support::log::Level::Warn)
          warning = message;
      });
  // Success here means that the opener started; its exit code comes later, in the log.
  ASSERT_TRUE(open_with_default_application("/no/such/file").ok());
  bool logged = eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return !warning.empty();
  });
  support::log::set_capture(nullptr);
  ASSERT_TRUE(logged);
  EXPECT_EQ(warning,
            "xdg-open (pid " + std::to_string(recorded_pid()) + ") ended with exit code: 4");
}

TEST_F(OpenerTest, MissingOpenerOrEmptyTargetIsAnError) {
  // install has not run yet, so the one folder on PATH holds no xdg-open.
  auto missing = open_with_default_application("/tmp");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "cannot find 'xdg-open' on PATH");

  install(0);
  auto empty = open_with_default_application("");
  ASSERT_FALSE(empty.ok());
  EXPECT_FALSE(std::filesystem::exists(args_file()));
}

}  // namespace
}  // namespace zarovadav2::platform
