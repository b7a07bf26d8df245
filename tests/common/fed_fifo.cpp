#include "common/fed_fifo.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testing_support {

FedFifo::FedFifo(std::filesystem::path path, std::string_view bytes) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0600) != 0)
    throw std::runtime_error("mkfifo failed");
  // Open for reading and writing, a FIFO opens at once and keeps its bytes until a reader takes
  // them: the bytes wait in it before the reader starts.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    throw std::runtime_error("cannot feed the FIFO");
  closer_ = std::thread([fd] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int waiting = 1;
    while (std::chrono::steady_clock::now() < deadline && ::ioctl(fd, FIONREAD, &waiting) == 0 &&
           waiting > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::close(fd);
  });
}

FedFifo::~FedFifo() {
  closer_.join();
}

}  // namespace testing_support
