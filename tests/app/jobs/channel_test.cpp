/*
 * Tests the channel that carries job messages from a worker thread to the frame loop. make_channel
 * returns a sender and a receiver that share one queue and an optional RepaintWaker. Each
 * successful send calls the waker, and so does the sender's close. try_receive yields a message,
 * ChannelEmpty while the sender lives, or ChannelClosed once the queue is drained after the sender
 * is gone. The tests cover ordering, closing on destruction or reassignment, failed sends once the
 * receiver is gone, and races between a worker thread and a polling main thread.
 */
#include "app/jobs/channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kdx {
namespace {

// Small helpers that test which alternative a poll result holds.
template <typename T>
bool is_empty(const ChannelPoll<T>& polled) {
  return std::holds_alternative<ChannelEmpty>(polled);
}
template <typename T>
bool is_closed(const ChannelPoll<T>& polled) {
  return std::holds_alternative<ChannelClosed>(polled);
}

// A window stand-in: counts the wake-ups and lets the main thread sleep until the next one.
class WakeCounter {
 public:
  // The lambda captures this, so the waker must not outlive its WakeCounter; it bumps the count
  // under the mutex and wakes every waiter.
  RepaintWaker waker() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++wakes_;
      woken_.notify_all();
    };
  }
  // Waits until more than `seen` wake-ups have happened and gives their count.
  int wait_beyond(int seen) {
    std::unique_lock lock(mutex_);
    // The predicate also catches wake-ups that came before the wait began. The 20-second limit
    // turns a lost wake-up into a failed expectation instead of a hang.
    bool woke = woken_.wait_for(lock, std::chrono::seconds(20), [&] { return wakes_ > seen; });
    EXPECT_TRUE(woke) << "no wake-up came";
    return wakes_;
  }
  int count() {
    std::lock_guard lock(mutex_);
    return wakes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
};

TEST(JobChannel, MessagesSentBeforeTheCloseComeFirstInOrder) {
  WakeCounter wakes;
  auto [sender, receiver] = make_channel<std::string>(wakes.waker());
  EXPECT_TRUE(is_empty(receiver.try_receive()));
  EXPECT_TRUE(sender.send("progress"));
  EXPECT_TRUE(sender.send("finished"));
  { auto gone = std::move(sender); }
  EXPECT_EQ(wakes.count(), 3);  // two sends and the close

  auto first = receiver.try_receive();
  ASSERT_EQ(std::get<std::string>(first), "progress");
  EXPECT_EQ(std::get<std::string>(receiver.try_receive()), "finished");
  // Closed is sticky: every poll after the drain keeps returning ChannelClosed.
  EXPECT_TRUE(is_closed(receiver.try_receive()));
  EXPECT_TRUE(is_closed(receiver.try_receive()));
}

TEST(JobChannel, ReplacingASenderClosesTheChannelItHeld) {
  auto first = make_channel<int>();
  auto second = make_channel<int>();
  first.sender.send(1);
  // Assigning over first.sender drops the end it held, so first.receiver sees 1 and then closed;
  // the moved-in sender now feeds second.receiver.
  first.sender = std::move(second.sender);
  EXPECT_EQ(std::get<int>(first.receiver.try_receive()), 1);
  EXPECT_TRUE(is_closed(first.receiver.try_receive()));
  EXPECT_TRUE(first.sender.send(2));
  EXPECT_EQ(std::get<int>(second.receiver.try_receive()), 2);
  EXPECT_TRUE(is_empty(second.receiver.try_receive()));
}

TEST(JobChannel, WithTheReceiverGoneSendsFailAndUnreadMessagesAreReleased) {
  WakeCounter wakes;
  auto [sender, receiver] = make_channel<std::shared_ptr<int>>(wakes.waker());
  auto payload = std::make_shared<int>(7);
  std::weak_ptr<int> watch = payload;
  ASSERT_TRUE(sender.send(std::move(payload)));
  { auto gone = std::move(receiver); }
  EXPECT_TRUE(watch.expired());
  // Once the receiver is gone, send reports failure by returning false.
  EXPECT_FALSE(sender.send(std::make_shared<int>(8)));
  { auto gone = std::move(sender); }
  EXPECT_EQ(wakes.count(), 1);  // the window is not woken for a channel nobody reads
}

TEST(JobChannel, AWorkerThatThrowsStillClosesItsChannel) {
  auto [sender, receiver] = make_channel<int>();
  // The inner move into owned puts the sender's destructor inside the try, so the throw closes the
  // channel while unwinding.
  std::thread worker([s = std::move(sender)]() mutable {
    try {
      auto owned = std::move(s);
      owned.send(1);
      throw std::runtime_error("the operation failed");
    } catch (const std::exception&) {
    }
  });
  worker.join();
  EXPECT_EQ(std::get<int>(receiver.try_receive()), 1);
  EXPECT_TRUE(is_closed(receiver.try_receive()));
}

// A worker sends and then drops its end while the main thread polls as a frame loop does,
// sleeping between frames until the waker calls. Repeated so that the close races every poll.
TEST(JobChannel, AWorkerSendsAndEndsWhileTheMainThreadPolls) {
  constexpr int rounds = 200;
  constexpr int messages = 5;
  for (int round = 0; round < rounds; ++round) {
    WakeCounter wakes;
    auto [sender, receiver] = make_channel<std::vector<int>>(wakes.waker());
    std::thread worker([s = std::move(sender)]() mutable {
      // Each message is 64 copies of i, so front() recovers which send it came from.
      for (int i = 0; i < messages; ++i) s.send(std::vector<int>(64, i));
    });
    std::vector<int> received;
    int seen = 0;
    bool closed = false;
    while (!closed) {
      for (;;) {
        auto polled = receiver.try_receive();
        // Empty means wait for the next frame; closed ends both loops after every queued message
        // was read.
        if (is_empty(polled)) break;
        if (is_closed(polled)) {
          closed = true;
          break;
        }
        received.push_back(std::get<std::vector<int>>(polled).front());
      }
      // Waits only for the count to pass the last one seen, so a wake-up that came between the
      // poll and the wait is not lost.
      if (!closed) seen = wakes.wait_beyond(seen);
    }
    worker.join();
    ASSERT_EQ(received, (std::vector<int>{0, 1, 2, 3, 4})) << "round " << round;
    // Five sends plus the close give 6 wake-ups.
    EXPECT_EQ(wakes.count(), messages + 1);
  }
}

TEST(JobChannel, TheReceiverMayGoAwayWhileTheWorkerStillSends) {
  for (int round = 0; round < 100; ++round) {
    WakeCounter wakes;
    auto [sender, receiver] = make_channel<std::string>(wakes.waker());
    std::thread worker([s = std::move(sender)]() mutable {
      // Sends until a send fails, which happens only once the receiver is gone.
      while (s.send(std::string(100, 'x'))) {
      }
    });
    // At least one send has happened, so the next poll holds a string.
    wakes.wait_beyond(0);
    EXPECT_TRUE(std::holds_alternative<std::string>(receiver.try_receive()));
    { auto gone = std::move(receiver); }
    worker.join();  // ends because its sends now fail
  }
}

}  // namespace
}  // namespace kdx
