/*
 * Puts text on the desktop clipboard by feeding it to an external command-line tool on stdin.
 * open_clipboard picks the tool from the session variables and PATH and wraps it in a Clipboard,
 * and set_text runs that tool once per call. copy_generated_context_to_clipboard chains both steps
 * for a single text. Failures travel back as error results with the step that failed as context.
 */
#include "platform/clipboard.hpp"

#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/executable_search.hpp"
#include "platform/process.hpp"

namespace zarovadav2::platform {

namespace {

// A clipboard program that has not taken the text by then is stuck, not slow.
constexpr std::chrono::seconds kClipboardTimeLimit{10};

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset, so WAYLAND_DISPLAY= does not select the
  // Wayland branch.
  return value != nullptr && *value != '\0';
}

std::optional<ClipboardTool> find_tool(const char* name, std::vector<std::string> arguments) {
  std::optional<std::filesystem::path> program = find_in_path(name);
  if (!program)
    return std::nullopt;
  return ClipboardTool{*program, std::move(arguments)};
}

support::Result<ClipboardTool> choose_clipboard_tool() {
  bool wayland = is_set("WAYLAND_DISPLAY");
  bool x11 = is_set("DISPLAY");
  if (!wayland && !x11)
    return support::Error("no graphical session: neither WAYLAND_DISPLAY nor DISPLAY is set");
  if (wayland) {
    if (auto tool = find_tool("wl-copy", {"--type", "text/plain;charset=utf-8"}))
      return *tool;
    // With DISPLAY also set, the X11 tools below are still worth trying, so a missing wl-copy is
    // final only without it.
    if (!x11)
      return support::Error("wl-copy was not found on PATH (it comes with wl-clipboard)");
  }
  if (auto tool = find_tool("xclip", {"-selection", "clipboard"}))
    return *tool;
  if (auto tool = find_tool("xsel", {"--clipboard", "--input"}))
    return *tool;
  return support::Error(wayland ? "none of wl-copy, xclip and xsel was found on PATH"
                                : "neither xclip nor xsel was found on PATH");
}

}  // namespace

support::Result<void> Clipboard::set_text(std::string_view text) const {
  ProcessRequest request;
  request.program = tool_.program.string();
  request.arguments = tool_.arguments;
  request.stdin_bytes = std::string(text);
  // The program leaves a child behind to own the selection; that child keeps any pipe on its
  // stdout or stderr open, so reading them would wait until the selection is taken over.
  request.stdout_mode = StreamMode::Null;
  request.stderr_mode = StreamMode::Null;
  request.time_limit = kClipboardTimeLimit;

  std::string name = tool_.program.filename().string();
  auto output = run_process(request);
  if (!output)
    return std::move(output).error();
  // The timeout is tested first because a tool killed at the limit also carries a failed exit,
  // which would otherwise hide the real reason.
  if (output->timed_out)
    return support::Error::format("{} did not finish within {} seconds", name,
                                  kClipboardTimeLimit.count());
  // Tested before the exit status, so a tool that closed its stdin early and still ended with
  // success is reported as a failure.
  if (!output->stdin_fully_written)
    return support::Error::format("{} did not take the whole text", name)
        .with_cause(output->stdin_error);
  if (!output->exit.success())
    return support::Error::format("{} failed with {}", name, describe_exit(output->exit));
  return {};
}

support::Result<Clipboard> open_clipboard() {
  auto tool = choose_clipboard_tool();
  if (!tool)
    return std::move(tool).error().context("Failed to access clipboard");
  return Clipboard(std::move(*tool));
}

support::Result<void> copy_generated_context_to_clipboard(std::string_view text) {
  auto clipboard = open_clipboard();
  if (!clipboard)
    return std::move(clipboard).error();
  return clipboard->set_text(text).context("Failed to copy generated context to clipboard");
}

}  // namespace zarovadav2::platform
