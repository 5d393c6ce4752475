#pragma once
// A first-in-first-out channel from one worker thread to the main thread. The sending end moves
// into the worker; the main thread polls the receiving end once per frame without waiting. The
// channel closes when the sender is destroyed (also while a throwing worker unwinds), and the
// messages sent before that are still received first.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

namespace kdx {

// Called on the sending thread after every send and once when the channel closes, so that the
// window draws a frame and polls; not called for a send or close that finds the receiving end
// gone. It must be safe to call from any thread and must not throw.
using RepaintWaker = std::function<void()>;

// What a poll of the receiving end found: a message, nothing yet (the sender is still there), or
// the end of the channel (the sender is gone and every message has been taken).
struct ChannelEmpty {};
struct ChannelClosed {};
template <typename T>
using ChannelPoll = std::variant<T, ChannelEmpty, ChannelClosed>;

namespace detail {

template <typename T>
struct ChannelShared {
  explicit ChannelShared(RepaintWaker waker) : waker(std::move(waker)) {}
  const RepaintWaker waker;
  std::mutex mutex;
  std::deque<T> messages;
  bool sender_alive = true;
  bool receiver_alive = true;

  void wake() const {
    if (waker) waker();
  }
};

}  // namespace detail

template <typename T>
struct Channel;

// A new open channel; `waker` (may be empty) is called after each send and at the close.
template <typename T>
Channel<T> make_channel(RepaintWaker waker = {});

template <typename T>
class Sender {
 public:
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      close();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() { close(); }

  // Queues a message and wakes the window. False when the receiving end is gone: the message is
  // dropped, and the worker carries on.
  bool send(T message) {
    if (!shared_) return false;
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->receiver_alive) return false;
      shared_->messages.push_back(std::move(message));
    }
    shared_->wake();
    return true;
  }

 private:
  friend Channel<T> make_channel<T>(RepaintWaker waker);
  explicit Sender(std::shared_ptr<detail::ChannelShared<T>> shared) : shared_(std::move(shared)) {}

  void close() {
    if (!shared_) return;
    bool receiver_alive;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->sender_alive = false;
      receiver_alive = shared_->receiver_alive;
    }
    if (receiver_alive) shared_->wake();
    shared_.reset();
  }

  std::shared_ptr<detail::ChannelShared<T>> shared_;
};

template <typename T>
class Receiver {
 public:
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      drop_messages();
      shared_ = std::move(other.shared_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { drop_messages(); }

  // Takes the oldest message without waiting.
  ChannelPoll<T> try_receive() {
    if (!shared_) return ChannelClosed{};
    std::lock_guard lock(shared_->mutex);
    if (!shared_->messages.empty()) {
      ChannelPoll<T> polled(std::in_place_index<0>, std::move(shared_->messages.front()));
      shared_->messages.pop_front();
      return polled;
    }
    if (shared_->sender_alive) return ChannelEmpty{};
    return ChannelClosed{};
  }

 private:
  friend Channel<T> make_channel<T>(RepaintWaker waker);
  explicit Receiver(std::shared_ptr<detail::ChannelShared<T>> shared) : shared_(std::move(shared)) {}

  // Later sends fail; the messages still queued are released here, outside the lock.
  void drop_messages() {
    if (!shared_) return;
    std::deque<T> unread;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->receiver_alive = false;
      unread.swap(shared_->messages);
    }
    shared_.reset();
  }

  std::shared_ptr<detail::ChannelShared<T>> shared_;
};

template <typename T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;
};

template <typename T>
Channel<T> make_channel(RepaintWaker waker) {
  auto shared = std::make_shared<detail::ChannelShared<T>>(std::move(waker));
  return Channel<T>{Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace kdx
