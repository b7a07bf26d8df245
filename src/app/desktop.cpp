/*
 * Implements `Desktop` on the platform's message box, save dialog and clipboard. The class is
 * hidden in this file and reached through `system_desktop`, so callers depend on the interface
 * alone.
 */
#include "app/desktop.hpp"

#include "platform/clipboard.hpp"
#include "platform/message_box.hpp"
#include "support/log.hpp"

namespace zarovadav2::app {
namespace {

constexpr support::log::Logger kLog("zarovadav2::app::actions");

class SystemDesktop final : public Desktop {
 public:
  void show_error(std::string_view title, std::string_view text) override {
    support::Result<void> shown =
        platform::show_message_box(platform::MessageLevel::Error, title, text);
    // The caller gets no error back, so the log line repeats the title and text the user could not
    // see.
    if (!shown.ok())
      kLog.error("{}: {} (the message box could not be shown: {})", title, text,
                 shown.error().message());
  }

  std::optional<std::filesystem::path> save_file(std::string_view filter_name,
                                                 std::string_view extension,
                                                 std::string_view default_name) override {
    support::Result<std::optional<std::filesystem::path>> chosen = platform::save_file_dialog(
        {filter_name, extension}, default_name, platform::MissingExtension::KeepAsChosen);
    // A dialog that fails gives the same absent path as a cancelled one, so callers handle one
    // case.
    if (!chosen.ok())
      return std::nullopt;
    return *chosen;
  }

  support::Result<void> copy_text(std::string_view text) override {
    // The clipboard is opened anew for each copy, and no handle is kept between calls.
    support::Result<platform::Clipboard> clipboard = platform::open_clipboard();
    if (!clipboard.ok())
      return std::move(clipboard).error();
    return clipboard->set_text(text);
  }
};

}  // namespace

std::shared_ptr<Desktop> system_desktop() {
  return std::make_shared<SystemDesktop>();
}

}  // namespace zarovadav2::app
