#pragma once

// The system clipboard through a clipboard program (wl-copy, xclip or xsel): picking the program
// and putting text on the clipboard.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace zarovadav2::platform {

// The clipboard program of this session and the arguments that make it take text on stdin.
struct ClipboardTool {
  std::filesystem::path program;
  std::vector<std::string> arguments;
};

// The system clipboard, reached through a clipboard program (wl-copy under Wayland, else xclip or
// xsel under X11).
class Clipboard {
 public:
  explicit Clipboard(ClipboardTool tool) : tool_(std::move(tool)) {}

  const ClipboardTool& tool() const { return tool_; }

  // Puts `text` on the clipboard as plain text. The error says how the program failed.
  support::Result<void> set_text(std::string_view text) const;

 private:
  ClipboardTool tool_;
};

// Picks the clipboard program from WAYLAND_DISPLAY, DISPLAY and PATH. Fails with "Failed to
// access clipboard", the reason (no display, no program) as cause.
support::Result<Clipboard> open_clipboard();

// Opens the clipboard and puts `text` on it; a refusal fails with "Failed to copy generated context
// to clipboard", the reason as cause. The command line's copy of a generated context block.
support::Result<void> copy_generated_context_to_clipboard(std::string_view text);

}  // namespace zarovadav2::platform
