/*
 * Checks how threads are started under a name: the full name goes to the log, while the system
 * gets a shortened one that the thread reads back itself. CapturedLog gathers the log lines, and
 * the tests join the thread before they compare anything. The last two tests lower the address
 * space limit in a child process so that no thread can start; there start_named_thread ends the
 * program, while try_start_named_thread returns an error.
 */
#include "support/named_thread.hpp"

#include <pthread.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/log.hpp"

namespace zarovadav2::support {
namespace {

// Linux allows 16 bytes for a thread name, the closing null included. report_generat0 has exactly
// 15 and stays whole. Fourteen letters and a two-byte character make 16, and a cut at 15 would
// split that character, so it is dropped entirely.
TEST(NamedThread, SystemNameIsCutTo15BytesOnACharacterBoundary) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"metrics_flush", "metrics_flush"},
      {"report_generat0", "report_generat0"},
      {"condensa_internal_scan", "condensa_intern"},
      {"tree_secret_indicator_scan", "tree_secret_ind"},
      {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},
      {"", ""},
  };
  for (const auto& [name, system] : cases)
    EXPECT_EQ(system_thread_name(name), system);
}

// Collects log lines while it lives. The destructor sets no capture instead of putting an earlier
// one back, so two of these must not overlap. The callback keeps this, which stays valid because
// the mutex member rules out copies and moves.
class CapturedLog {
 public:
  CapturedLog() {
    support::log::set_capture(
        [this](support::log::Level, std::string_view target, std::string_view message) {
          std::lock_guard lock(mutex_);
          lines_.push_back(std::string(target) + " " + std::string(message));
        });
  }
  ~CapturedLog() { support::log::set_capture(nullptr); }
  std::vector<std::string> lines() {
    // Returns a copy made under the lock, so the caller can read it while other threads still log.
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST(NamedThread, RunsTheBodyUnderItsNameAndLogsTheFullName) {
  CapturedLog log;
  std::string seen_name;
  auto owned = std::make_unique<int>(3);  // move-only bodies are accepted
  std::thread thread = start_named_thread(
      "compression_token_comparison", "Failed to spawn compression comparison thread",
      [&seen_name, owned = std::move(owned)] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen_name = std::string(buffer) + "/" + std::to_string(*owned);
      });
  // The join orders the body's write to seen_name before the read below; without it the two would
  // race.
  thread.join();
  EXPECT_EQ(seen_name, "compression_tok/3");
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"zarovadav2::support Thread compression_token_comparison "
                                     "started (system name compression_tok)"});
}

TEST(NamedThread, AnEscapingExceptionEndsOnlyThatThread) {
  CapturedLog log;
  Result<std::thread> started =
      try_start_named_thread("live_context_preview", [] { throw std::runtime_error("boom"); });
  ASSERT_TRUE(started.ok());
  // An exception leaving a std::thread's function calls std::terminate, so getting past this join
  // already shows it was caught inside the thread.
  started->join();
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[1],
      "zarovadav2::support Thread live_context_preview ended with an uncaught exception: boom");
}

// Leaves too little address space for another thread's stack.
void exhaust_address_space() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  // The first field of statm is the mapped size in pages. The limit is set 1 MiB above it.
  const rlim_t bytes = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  struct rlimit limit = {bytes + (1 << 20), bytes + (1 << 20)};
  // Soft and hard limit drop together, which an unprivileged process cannot undo, so this belongs
  // in a death test's child only.
  setrlimit(RLIMIT_AS, &limit);
}

TEST(NamedThreadDeathTest, AThreadThatCannotStartStopsTheProgramWithTheCallersMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        exhaust_address_space();
        std::thread t = start_named_thread("condensa_generator",
                                           "Failed to spawn Condensa generator thread", [] {});
        t.join();
      },
      "^Failed to spawn Condensa generator thread: Resource temporarily unavailable\n$");
}

TEST(NamedThreadDeathTest, TryStartReportsTheSystemError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 only if the start failed with the expected message.
  // A thread that did start is joined first, since destroying a joinable one would terminate the
  // child.
  EXPECT_EXIT(
      {
        exhaust_address_space();
        Result<std::thread> started = try_start_named_thread("metrics_flush", [] {});
        bool refused =
            !started.ok() && started.error().message() == "Resource temporarily unavailable";
        if (started.ok())
          started->join();
        std::_Exit(refused ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zarovadav2::support
