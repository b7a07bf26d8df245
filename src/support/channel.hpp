#pragma once

// The channel the background threads send their messages on: an unbounded queue from any number
// of senders, on any threads, to one receiver, with the receiver's wake call.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zarovadav2::support {

// An unbounded queue from any number of senders to one receiver, in the order each sender sent.
// The channel closes for the receiver once every sender is gone (messages already queued are still
// delivered) and for the senders once the receiver is gone (their sends are then dropped).

enum class ReceiveStatus {
  Received,
  Empty,   // nothing queued (or nothing arrived before the timeout); senders remain
  Closed,  // nothing queued and every sender is gone: nothing will ever arrive
};

template <typename T>
struct ReceiveResult {
  ReceiveStatus status = ReceiveStatus::Empty;
  std::optional<T> value;  // set exactly when status is Received
};

namespace channel_detail {

template <typename T>
struct State {
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<T> queue;
  std::size_t senders = 1;
  bool receiver_alive = true;
  // Called after every send and when the last sender goes, on the sender's thread.
  void (*wake)() = nullptr;
};

}  // namespace channel_detail

template <typename T>
class Receiver;

template <typename T>
class Sender {
 public:
  // A sender attached to no channel: every send is dropped.
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) { add_sender(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      Sender copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // Queues `value`; returns false (and drops it) when the receiver is gone.
  bool send(T value) const {
    if (!state_)
      return false;
    void (*wake)() = nullptr;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive)
        return false;
      state_->queue.push_back(std::move(value));
      wake = state_->wake;
    }
    state_->arrived.notify_one();
    if (wake)
      wake();
    return true;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  void add_sender() {
    if (!state_)
      return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void release() {
    if (!state_)
      return;
    bool last;
    void (*wake)() = nullptr;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
      wake = state_->wake;
    }
    if (last) {
      state_->arrived.notify_all();
      if (wake)
        wake();
    }
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <typename T>
class Receiver {
 public:
  // A receiver attached to no channel: always closed.
  Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Sets a function that wakes this receiver's reader (a waiting event loop) whenever a message
  // arrives or the channel closes. It must be cheap and safe to call from any thread.
  void set_wake(void (*wake)()) {
    if (!state_)
      return;
    std::lock_guard lock(state_->mutex);
    state_->wake = wake;
  }

  ReceiveResult<T> try_receive() {
    if (!state_)
      return {ReceiveStatus::Closed, std::nullopt};
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // Waits up to `timeout` for a message; Empty means none arrived in time.
  template <typename Rep, typename Period>
  ReceiveResult<T> receive_for(std::chrono::duration<Rep, Period> timeout) {
    if (!state_)
      return {ReceiveStatus::Closed, std::nullopt};
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait_for(lock, timeout, [&] { return ready_locked(); });
    return take_locked();
  }

  // Waits for a message; nullopt once the channel is closed and drained.
  std::optional<T> receive() {
    if (!state_)
      return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->arrived.wait(lock, [&] { return ready_locked(); });
    return take_locked().value;
  }

 private:
  template <typename U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel();
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  bool ready_locked() const { return !state_->queue.empty() || state_->senders == 0; }

  ReceiveResult<T> take_locked() {
    if (!state_->queue.empty()) {
      ReceiveResult<T> result{ReceiveStatus::Received, std::move(state_->queue.front())};
      state_->queue.pop_front();
      return result;
    }
    return {state_->senders == 0 ? ReceiveStatus::Closed : ReceiveStatus::Empty, std::nullopt};
  }

  void release() {
    if (!state_)
      return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace zarovadav2::support
