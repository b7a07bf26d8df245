/*
 * Background threads and the window thread share two atomics: the installed wake function and a
 * pending flag that collapses repeated requests into one.
 */
#include "app/window_wake.hpp"

#include <atomic>

namespace zarovadav2::app {
namespace {

std::atomic<void (*)()> g_waker{nullptr};
std::atomic<bool> g_wake_pending{false};

}  // namespace

void set_window_waker(void (*wake)()) {
  g_waker.store(wake);
}

void wake_window() {
  if (g_wake_pending.exchange(true))
    return;
  if (void (*wake)() = g_waker.load())
    wake();
}

bool take_window_wake() {
  return g_wake_pending.exchange(false);
}

}  // namespace zarovadav2::app
