#pragma once

// A zenity stand-in first on PATH: every run's arguments are kept for calls(); a file dialog
// prints the text of the next answer and ends with its code (1 is zenity's cancel), a message
// box ends with 0 (closed). A dialog without an answer left prints nothing and ends with 0.

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fake_program.hpp"
#include "common/temp_dir.hpp"

namespace testing_support {

class FakeZenity {
 public:
  FakeZenity() {
    const std::string folder = dir_.path().string();
    // Answers are files answer.1, answer.2, ... taken in order; `next` counts the dialogs.
    // Each argument ends with a NUL and each run with \001, so line feeds in texts survive.
    write_program(dir_, "bin/zenity",
                  "#!/bin/sh\n"
                  "d='" +
                      folder +
                      "'\n"
                      "for a in \"$@\"; do printf '%s\\000' \"$a\"; done >> \"$d/calls\"\n"
                      "printf '\\001' >> \"$d/calls\"\n"
                      "[ \"$1\" = --file-selection ] || exit 0\n"
                      "n=$(($(cat \"$d/next\" 2>/dev/null || echo 0) + 1))\n"
                      "echo $n > \"$d/next\"\n"
                      "if [ -f \"$d/answer.$n\" ]; then cat \"$d/answer.$n\"; "
                      "exit $(cat \"$d/code.$n\"); fi\n"
                      "exit 0\n");
  }

  // The next unanswered run prints `path` and a line feed (a chosen file).
  void choose(const std::filesystem::path& path) { answer(path.string() + "\n", 0); }
  void cancel() { answer("", 1); }

  // Each run's arguments.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> runs;
    std::error_code error;
    if (!std::filesystem::exists(dir_.path() / "calls", error))
      return runs;
    std::vector<std::string> run;
    std::string argument;
    for (char c : read_file(dir_.path() / "calls")) {
      if (c == '\0') {
        run.push_back(std::move(argument));
        argument.clear();
      } else if (c == '\1') {
        runs.push_back(std::move(run));
        run.clear();
      } else {
        argument += c;
      }
    }
    return runs;
  }

  const std::filesystem::path& folder() const { return dir_.path(); }

 private:
  void answer(const std::string& text, int code) {
    ++answers_;
    dir_.write("answer." + std::to_string(answers_), text);
    dir_.write("code." + std::to_string(answers_), std::to_string(code));
  }

  TempDir dir_;
  int answers_ = 0;
  ScopedEnv path_{"PATH", path_with_first(dir_.path() / "bin").c_str()};
};

}  // namespace testing_support
