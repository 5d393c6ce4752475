#pragma once

#include <filesystem>

#include "platform/block_codec.hpp"

namespace kdx {

// The Oodle block decompressor, served by the Oodle runtime library. The library is looked for in
// one folder only, the program's own, never in a folder that outside input names, and it is loaded
// afresh for each state. Without it every state fails with a description that says so.
class OodleCodec final : public BlockCodec {
 public:
  OodleCodec();
  // Looks in `folder` instead of the program's folder (for tests).
  explicit OodleCodec(std::filesystem::path folder) : folder_(std::move(folder)) {}
  tl::expected<std::unique_ptr<BlockDecompressor>, std::string> create_state() const override;

 private:
  std::filesystem::path folder_;
};

// The folder that holds the running program's executable; empty when the system cannot tell.
std::filesystem::path program_folder();

}  // namespace kdx
