/*
 * Exercises the channel that make_channel returns as a sender and receiver pair. Senders can be
 * copied, and the channel closes when the last attached one goes; messages queued by then still
 * come out before Closed is reported. Losing the receiver frees what is queued and makes later
 * sends return false. The first tests run on one thread with try_receive, and the later ones use
 * threads to check waking, per-producer order and shutdown from either side.
 */
#include "support/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace zarovadav2::support {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderThenClosesOnceEverySenderIsGone) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::Empty);
  {
    // The copy counts as a sender of its own, so its end at the brace must leave the channel open
    // while the first sender lives.
    Sender<int> copy = sender;
    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(copy.send(2));
  }
  EXPECT_TRUE(sender.send(3));
  {
    Sender<int> gone = std::move(sender);  // moving hands the sender's place over
  }
  // The close is already in effect here, yet the three queued messages must come out first; Closed
  // may appear once the queue is empty.
  for (int expected : {1, 2, 3}) {
    ReceiveResult<int> got = receiver.try_receive();
    ASSERT_EQ(got.status, ReceiveStatus::Received);
    EXPECT_EQ(*got.value, expected);
  }
  EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::Closed);
  EXPECT_EQ(receiver.receive(), std::nullopt);
  EXPECT_EQ(receiver.receive_for(1s).status, ReceiveStatus::Closed);
}

TEST(Channel, SendsAfterTheReceiverIsGoneAreDropped) {
  auto [sender, receiver] = make_channel<std::shared_ptr<int>>();
  auto payload = std::make_shared<int>(5);
  EXPECT_TRUE(sender.send(payload));
  { Receiver<std::shared_ptr<int>> gone = std::move(receiver); }
  // One owner is the local payload; a second would mean that the queued copy outlived the
  // receiver.
  EXPECT_EQ(payload.use_count(), 1) << "queued messages are freed with the receiver";
  EXPECT_FALSE(sender.send(payload));
  // A refused send must not keep its copy of the pointer, so the count is still 1.
  EXPECT_EQ(payload.use_count(), 1);
}

TEST(Channel, DetachedEndsBehaveAsClosed) {
  Sender<int> sender;
  Receiver<int> receiver;
  EXPECT_FALSE(sender.send(1));
  EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::Closed);
  EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(Channel, CarriesMoveOnlyValues) {
  auto [sender, receiver] = make_channel<std::unique_ptr<int>>();
  sender.send(std::make_unique<int>(9));
  ReceiveResult<std::unique_ptr<int>> got = receiver.try_receive();
  ASSERT_EQ(got.status, ReceiveStatus::Received);
  EXPECT_EQ(**got.value, 9);
}

TEST(Channel, TimedReceiveWaitsThenWakesForAMessageOrTheClose) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_EQ(receiver.receive_for(20ms).status, ReceiveStatus::Empty);

  // The thread gets a copy, so its end does not close the channel and the original can serve the
  // second half.
  std::thread producer([s = sender] {
    std::this_thread::sleep_for(20ms);
    s.send(42);
  });
  ReceiveResult<int> got = receiver.receive_for(10s);
  producer.join();
  ASSERT_EQ(got.status, ReceiveStatus::Received);
  EXPECT_EQ(*got.value, 42);

  auto start = std::chrono::steady_clock::now();
  // The lambda is mutable because moving out of s changes the capture; the channel closes when
  // dropped goes out of scope.
  std::thread closer([s = std::move(sender)]() mutable {
    std::this_thread::sleep_for(20ms);
    Sender<int> dropped = std::move(s);
  });
  EXPECT_EQ(receiver.receive_for(10s).status, ReceiveStatus::Closed);
  // The close comes after about 20ms, so 5s leaves room for a slow machine while still catching a
  // receiver that sleeps out its 10s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  closer.join();
}

TEST(Channel, ManyProducersKeepTheirOwnOrderAndCloseTogether) {
  constexpr int kProducers = 4;
  constexpr int kMessages = 20000;
  auto [sender, receiver] = make_channel<std::pair<int, int>>();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([s = sender, p] {
      for (int i = 0; i < kMessages; ++i)
        s.send({p, i});
    });
  }
  { Sender<std::pair<int, int>> last = std::move(sender); }

  std::vector<int> next(kProducers, 0);
  int total = 0;
  while (std::optional<std::pair<int, int>> message = receiver.receive()) {
    auto [p, i] = *message;
    // next[p] is the index due from producer p, so a lost, repeated or reordered message fails
    // here, while producers may interleave freely.
    ASSERT_EQ(i, next[p]) << "producer " << p;
    ++next[p];
    ++total;
  }
  for (std::thread& t : producers)
    t.join();
  EXPECT_EQ(total, kProducers * kMessages);
  EXPECT_EQ(receiver.try_receive().status, ReceiveStatus::Closed);
}

TEST(Channel, ReceiverLeavingWhileProducersRunIsSafe) {
  constexpr int kProducers = 3;
  auto [sender, receiver] = make_channel<int>();
  // Each producer sends until a send is refused; the deadline turns a send that is never refused
  // into a failure in place of a hang.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::atomic<int> refused{0};
  std::atomic<int> timed_out{0};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([s = sender, deadline, &refused, &timed_out] {
      while (s.send(1)) {
        if (std::chrono::steady_clock::now() > deadline) {
          ++timed_out;
          return;
        }
      }
      ++refused;
    });
  }
  // Assigning a detached sender gives up the test's own place, leaving just the producers' copies.
  sender = Sender<int>();
  std::this_thread::sleep_for(5ms);
  { Receiver<int> gone = std::move(receiver); }
  for (std::thread& t : producers)
    t.join();
  // Each producer must have left its loop through a refused send, giving 3 refusals and no
  // timeouts.
  EXPECT_EQ(refused.load(), kProducers);
  EXPECT_EQ(timed_out.load(), 0);
}

}  // namespace
}  // namespace zarovadav2::support
