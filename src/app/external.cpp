/*
 * Starts the desktop's opener for a target and turns the way it ends into a result. The child is
 * waited for on a detached thread, while the caller waits on a future for a limited time. A start
 * failure, a failed wait and an unsuccessful exit all go through `failed`, which logs and builds
 * the error; an opener still running counts as success.
 */
#include "app/external.hpp"

#include <fmt/format.h>

#include <future>
#include <memory>
#include <string>

#include "platform/opener.hpp"
#include "platform/process.hpp"
#include "support/log.hpp"
#include "support/named_thread.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::external");

// For messages only, never executed: arguments are wrapped in quotes without escaping, as in
// `xdg-open "/tmp/a b"`.
std::string command_line(const platform::ProcessRequest& request) {
  std::string line = request.program;
  for (const std::string& argument : request.arguments)
    line += fmt::format(" \"{}\"", argument);
  return line;
}

// Waits up to `wait` for the opener; nothing means it is still running (and being waited for
// on a thread of its own, so it never lingers as a zombie).
support::Result<std::optional<platform::ProcessExit>> wait_for_opener(
    platform::ChildProcess child, std::chrono::milliseconds wait) {
  // The promise and the child are shared with the waiting thread, because after a timeout this
  // function returns while that thread still uses both.
  auto ended = std::make_shared<std::promise<support::Result<platform::ProcessOutput>>>();
  // A future taken from a promise does not block when destroyed, unlike one from `std::async`.
  // That is what lets this function return while the opener runs on.
  std::future<support::Result<platform::ProcessOutput>> outcome = ended->get_future();
  auto holder = std::make_shared<platform::ChildProcess>(std::move(child));
  support::Result<std::thread> waiter = support::try_start_named_thread(
      "opener-wait", [holder, ended] { ended->set_value(holder->wait()); });
  if (!waiter) {
    // Without a thread to wait in, waiting here is the only way to judge the opener.
    support::Result<platform::ProcessOutput> output = holder->wait();
    // The error here means that waiting itself failed. An opener that ended badly is still a
    // value, judged by the caller from its exit.
    if (!output)
      return std::move(output).error();
    return std::optional<platform::ProcessExit>(output->exit);
  }
  // Must be detached before `waiter` is destroyed, since destroying a joinable `std::thread` ends
  // the program.
  waiter->detach();
  if (outcome.wait_for(wait) != std::future_status::ready)
    return std::optional<platform::ProcessExit>();
  support::Result<platform::ProcessOutput> output = outcome.get();
  if (!output)
    return std::move(output).error();
  return std::optional<platform::ProcessExit>(output->exit);
}

support::Result<void> failed(std::string_view target, const std::string& reason) {
  kLog.error("Failed to open path '{}' externally: {}", target, reason);
  return support::Error::format(
      "Could not open '{}' with the default application. System error: {}", target, reason);
}

}  // namespace

support::Result<void> open_externally(std::string_view target, std::chrono::milliseconds wait) {
  kLog.info("Requesting to open path externally: {}", target);
  platform::ProcessRequest request = platform::default_application_request(target);
  support::Result<platform::ChildProcess> child = platform::start_process(request);
  if (!child)
    return failed(target, child.error().message());
  support::Result<std::optional<platform::ProcessExit>> exit =
      wait_for_opener(std::move(child).value(), wait);
  if (!exit)
    return failed(target, exit.error().message());
  // An empty `exit` means still running, so it has to be ruled out before the inner value is read.
  if (exit->has_value() && !(*exit)->success()) {
    return failed(target, fmt::format("Launcher {} failed with {}", command_line(request),
                                      platform::describe_exit(**exit)));
  }
  if (!exit->has_value())
    kLog.info("The opener for {} is still running; it is left to finish", target);
  kLog.info("Successfully dispatched open command for: {}", target);
  return {};
}

}  // namespace zarovadav2::app
