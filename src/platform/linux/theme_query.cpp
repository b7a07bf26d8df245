/*
 * Finds the desktop's colour scheme by running gdbus, then gsettings, as child processes and
 * parsing what they print. A query started early runs on its own thread and leaves its future in a
 * mutex-guarded pointer; the next caller takes it out and waits on it. With none pending, the
 * caller runs the same query on its own thread.
 */
#include "platform/theme_query.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/process.hpp"

namespace zarovadav2::platform {
namespace {

// Applies to each child, and the two run in turn, so a full query can take about 800 ms.
constexpr std::chrono::milliseconds kQueryTimeLimit{400};

std::optional<std::string> run_query(std::string program, std::vector<std::string> arguments) {
  ProcessRequest request;
  request.program = std::move(program);
  request.arguments = std::move(arguments);
  request.stdin_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  request.time_limit = kQueryTimeLimit;
  support::Result<ProcessOutput> output = run_process(request);
  if (!output.ok() || output->timed_out || !output->exit.success())
    return std::nullopt;
  return std::move(output->stdout_bytes);
}

// The session bus's address, or the per-user socket where systemd puts it.
bool session_bus_present() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address)
    return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && ::access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

// A portal answer is final even when it is NoPreference; gsettings is asked only after a failed or
// unparsable reply.
std::optional<ColourSchemePreference> ask_desktop() {
  if (!session_bus_present())
    return std::nullopt;
  if (std::optional<std::string> reply = run_query(
          "gdbus",
          {"call", "--session", "--timeout", "1", "--dest", "org.freedesktop.portal.Desktop",
           "--object-path", "/org/freedesktop/portal/desktop", "--method",
           "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme"})) {
    if (std::optional<ColourSchemePreference> answer = parse_portal_reply(*reply))
      return answer;
  }
  if (std::optional<std::string> reply =
          run_query("gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"}))
    return parse_gsettings_reply(*reply);
  return std::nullopt;
}

std::mutex g_pending_mutex;
// Owned, null when nothing is pending. A raw pointer runs no destructor at exit, where a
// std::async future would block until its thread ends.
std::future<std::optional<ColourSchemePreference>>* g_pending = nullptr;

}  // namespace

std::optional<ColourSchemePreference> parse_portal_reply(std::string_view reply) {
  const std::size_t tag = reply.find("uint32 ");
  // In "(<<uint32 1>>,)" the tag is at 3, so the digit is at 3 + 7 = 10; a reply ending right
  // after the tag is refused before indexing.
  if (tag == std::string_view::npos || tag + 7 >= reply.size())
    return std::nullopt;
  switch (reply[tag + 7]) {
    case '1':
      return ColourSchemePreference::Dark;
    case '2':
      return ColourSchemePreference::Light;
    case '0':
      return ColourSchemePreference::NoPreference;
  }
  return std::nullopt;
}

std::optional<ColourSchemePreference> parse_gsettings_reply(std::string_view reply) {
  if (reply.find("'prefer-dark'") != std::string_view::npos)
    return ColourSchemePreference::Dark;
  if (reply.find("'prefer-light'") != std::string_view::npos)
    return ColourSchemePreference::Light;
  if (reply.find("'default'") != std::string_view::npos)
    return ColourSchemePreference::NoPreference;
  return std::nullopt;
}

std::optional<ColourSchemePreference> query_colour_scheme() {
  std::unique_ptr<std::future<std::optional<ColourSchemePreference>>> pending;
  {
    std::lock_guard lock(g_pending_mutex);
    // Emptying the slot under the lock gives the future to one caller; a second concurrent caller
    // finds null and asks for itself. The wait comes after the lock is released, so it holds up no
    // other caller.
    pending.reset(std::exchange(g_pending, nullptr));
  }
  return pending ? pending->get() : ask_desktop();
}

void start_colour_scheme_query() {
  std::lock_guard lock(g_pending_mutex);
  // An untaken query, even a finished one, makes another start do nothing. The async policy
  // matters: a deferred task would not run until get().
  if (!g_pending)
    g_pending = new std::future<std::optional<ColourSchemePreference>>(
        std::async(std::launch::async, ask_desktop));
}

}  // namespace zarovadav2::platform
