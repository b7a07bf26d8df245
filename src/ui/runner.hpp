#pragma once

// The native window runner on GLFW, OpenGL 3 and ImGui, which owns the main thread until the
// window closes.

#include "app/window_launch.hpp"

namespace zarovadav2::ui {

// The native runner on GLFW, OpenGL 3 and ImGui: opens the window (title, inner size, minimum
// size, icon, vertical sync, X11 class "parcelon_fast"), creates the application in it and
// draws frames until the window closes. An idle window waits for events (no CPU); a background
// message wakes it; while work runs it draws every 50 ms; after input it draws the frames ImGui
// needs to settle. Every frame more than 30 s after the last save, and once at close, it writes
// its window-state files and calls the application's save; at close then `on_exit`.
// Error: GLFW's own text when no window or GL context can be made.
support::Result<void> run_native_window(app::WindowLaunch launch);

}  // namespace zarovadav2::ui
