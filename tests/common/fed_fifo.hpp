#pragma once

#include <filesystem>
#include <string_view>
#include <thread>

namespace testing_support {

// A FIFO holding `bytes`, whose write end stays open until a reader has taken them all and is then
// closed, so that the reader next finds the end: what a shell's `<(printf ...)` hands a program.
// The write end is closed after 30 seconds whatever happens, so a reader that never comes or
// never finishes cannot hang the test.
class FedFifo {
 public:
  FedFifo(std::filesystem::path path, std::string_view bytes);
  ~FedFifo();
  FedFifo(const FedFifo&) = delete;
  FedFifo& operator=(const FedFifo&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::thread closer_;
};

}  // namespace testing_support
