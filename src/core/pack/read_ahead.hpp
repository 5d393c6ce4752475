#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "core/error.hpp"

namespace kdx {

// Hands out a stream's bytes piece by piece, in order. With `ahead`, a second thread reads the
// next pieces into spare buffers while the caller works on the current one (hashing it, say), so
// the two overlap; without it, or when no thread can be started, each piece is read when asked
// for. Reading stops after `stop` bytes, at the end of the stream or at its first error.
class ReadAhead {
 public:
  // Reads up to buffer.size() bytes into the buffer; 0 at the end of the stream.
  using Reader = std::function<CoreResult<std::size_t>(std::span<std::uint8_t>)>;

  ReadAhead(Reader read, std::uint64_t stop, bool ahead);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the reading thread and waits for it.
  ~ReadAhead();

  // The next piece, valid until the next call; empty at the end.
  CoreResult<std::span<const std::uint8_t>> next();

 private:
  static constexpr std::size_t PIECE = 256 * 1024;
  static constexpr std::size_t SLOTS = 4;

  struct Slot {
    std::vector<std::uint8_t> bytes;
    std::size_t size = 0;  // 0 marks the end
    std::optional<CoreError> error;
  };

  // Reads the next piece into `slot`; true when it ends the stream.
  bool fill(Slot& slot);
  void produce();
  CoreResult<std::span<const std::uint8_t>> hand_out(const Slot& slot);

  Reader read_;
  std::uint64_t stop_ = 0;
  std::uint64_t produced_ = 0;  // only the reading side touches it
  std::array<Slot, SLOTS> slots_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t full_ = 0;  // filled slots, the one the caller holds included
  std::size_t head_ = 0;  // the slot the caller takes next
  std::size_t tail_ = 0;  // the slot the reader fills next
  bool holding_ = false;  // the caller holds slot head_
  bool cancelled_ = false;
  bool broken_ = false;  // the reading thread failed outside the stream's own errors
  std::thread thread_;
};

}  // namespace kdx
