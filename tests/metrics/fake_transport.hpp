/*
 * Takes the place of the network in client tests by answering with a fixed status and holding
 * callers at a gate. One mutex and one condition variable serve both directions: a request wakes
 * the waiting test, and open() wakes the held requests.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "metrics/transport.hpp"

namespace testing_support {

// Records requests and answers one fixed status; while closed, each request waits (at most five
// seconds) until the test opens the gate.
class GatedTransport final : public zarovadav2::metrics::MetricsTransport {
 public:
  explicit GatedTransport(std::uint16_t status, bool open = true) : status_(status), open_(open) {}

  zarovadav2::support::Result<std::uint16_t> post_json(const std::string& url,
                                                       const std::string& body,
                                                       std::chrono::milliseconds) override {
    std::unique_lock lock(mutex_);
    urls_.push_back(url);
    bodies_.push_back(body);
    changed_.notify_all();
    // The request is already stored, so wait_for_requests can succeed while the caller is held.
    // Waiting releases the mutex, which open() needs; after the time limit the status is returned
    // even with the gate closed.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return open_; });
    return status_;
  }

  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  bool wait_for_requests(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5),
                             [&] { return bodies_.size() >= count; });
  }

  size_t request_count() {
    std::lock_guard lock(mutex_);
    return bodies_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint16_t status_;
  bool open_;
  std::vector<std::string> urls_;
  std::vector<std::string> bodies_;
};

}  // namespace testing_support
