#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A small HTTP/1.1 server on 127.0.0.1 with a free port, run by the test itself. It records every
// request and answers with the scripted statuses in turn (500 once the script is used up); a
// status of 0 means "never answer": the connection is held open without a reply.
class LoopbackCollector {
 public:
  static constexpr int never_answer = 0;

  struct Request {
    std::string method;
    std::string target;
    std::string content_type;
    std::string body;
  };

  explicit LoopbackCollector(std::vector<int> statuses);
  ~LoopbackCollector();
  LoopbackCollector(const LoopbackCollector&) = delete;
  LoopbackCollector& operator=(const LoopbackCollector&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<Request> requests() const;

 private:
  void serve();
  void handle(int connection);
  int next_status();

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<int> statuses_;
  size_t next_status_ = 0;
  std::vector<Request> requests_;
  std::thread thread_;
};

// A loopback port that nothing listens on (bound once, then released).
std::uint16_t closed_loopback_port();

}  // namespace testing_support
