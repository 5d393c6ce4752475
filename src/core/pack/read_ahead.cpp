#include "core/pack/read_ahead.hpp"

#include <algorithm>
#include <system_error>

namespace kdx {

ReadAhead::ReadAhead(Reader read, std::uint64_t stop, bool ahead) : read_(std::move(read)), stop_(stop) {
  for (Slot& slot : slots_) slot.bytes.resize(ahead ? PIECE : 0);
  if (!ahead) return;
  try {
    thread_ = std::thread([this] { produce(); });
  } catch (const std::system_error&) {
    // No thread to be had: the pieces are read when asked for, as without `ahead`.
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ReadAhead::fill(Slot& slot) {
  if (slot.bytes.empty()) slot.bytes.resize(PIECE);
  slot.error.reset();
  slot.size = 0;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(slot.bytes.size(), stop_ - produced_));
  if (want == 0) return true;
  auto got = read_(std::span(slot.bytes).first(want));
  if (!got) {
    slot.error = std::move(got).error();
    return true;
  }
  slot.size = *got;
  produced_ += *got;
  return slot.size == 0;
}

void ReadAhead::produce() {
  try {
    for (bool last = false; !last;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return full_ < SLOTS || cancelled_; });
      if (cancelled_) return;
      Slot& slot = slots_[tail_];
      lock.unlock();
      last = fill(slot);  // slot tail_ is neither full nor held, so the caller leaves it alone
      lock.lock();
      ++full_;
      tail_ = (tail_ + 1) % SLOTS;
      changed_.notify_all();
    }
  } catch (...) {
    // A failure outside the stream's own errors (memory for an error text): the caller is told.
    std::lock_guard lock(mutex_);
    broken_ = true;
    changed_.notify_all();
  }
}

CoreResult<std::span<const std::uint8_t>> ReadAhead::hand_out(const Slot& slot) {
  if (slot.error) return tl::unexpected(*slot.error);
  return std::span<const std::uint8_t>(slot.bytes.data(), slot.size);
}

CoreResult<std::span<const std::uint8_t>> ReadAhead::next() {
  if (!thread_.joinable()) {
    fill(slots_[0]);
    return hand_out(slots_[0]);
  }
  std::unique_lock lock(mutex_);
  if (holding_) {  // the caller is done with the piece it held
    holding_ = false;
    --full_;
    head_ = (head_ + 1) % SLOTS;
    changed_.notify_all();
  }
  changed_.wait(lock, [&] { return full_ > 0 || broken_; });
  if (full_ == 0) return tl::unexpected(CoreError::pack_data_io("reading ahead failed"));
  const Slot& slot = slots_[head_];
  // The end and an error stay in place, so asking again gives them again.
  holding_ = slot.size != 0 && !slot.error;
  return hand_out(slot);
}

}  // namespace kdx
