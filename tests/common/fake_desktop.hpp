/*
 * Stands in for the desktop in tests: what the code under test shows, asks for or copies lands in
 * plain vectors, and two optionals set beforehand decide the replies. A test sets the answers,
 * runs the code, then reads the vectors in call order.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/desktop.hpp"

namespace testing_support {

// Records every message box and clipboard copy; the save dialog answers `save_answer`.
class FakeDesktop final : public zarovadav2::app::Desktop {
 public:
  struct Box {
    std::string title;
    std::string text;
  };

  void show_error(std::string_view title, std::string_view text) override {
    boxes.push_back({std::string(title), std::string(text)});
  }
  std::optional<std::filesystem::path> save_file(std::string_view filter_name,
                                                 std::string_view extension,
                                                 std::string_view default_name) override {
    // Kept before the answer is given, so a dialog answered with nullopt still counts as a
    // request.
    save_requests.push_back(
        {std::string(filter_name), std::string(extension), std::string(default_name)});
    return save_answer;
  }
  zarovadav2::support::Result<void> copy_text(std::string_view text) override {
    // A failing copy returns before the text is kept, so `copies` holds only texts whose copy
    // succeeded.
    if (copy_failure)
      return zarovadav2::support::Error(*copy_failure);
    copies.emplace_back(text);
    return {};
  }

  std::vector<Box> boxes;
  std::vector<std::string> copies;
  std::vector<std::vector<std::string>> save_requests;
  std::optional<std::filesystem::path> save_answer;
  // Stays set after use: every copy fails with this text until a test resets it.
  std::optional<std::string> copy_failure;
};

}  // namespace testing_support
