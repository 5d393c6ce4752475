#include "base/file.hpp"

namespace kdx {

tl::expected<std::string, std::error_code> read_file_limited(const std::filesystem::path& path, std::uint64_t max_bytes) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec) return tl::unexpected(ec);
  if (!std::filesystem::is_regular_file(status)) return tl::unexpected(std::make_error_code(std::errc::invalid_argument));
  auto file = InputFile::open(path);
  if (!file) return tl::unexpected(file.error());
  std::string text;
  std::uint8_t buffer[16384];
  for (;;) {
    auto n = file->read(buffer);
    if (!n) return tl::unexpected(n.error());
    if (*n == 0) return text;
    // The file may grow while it is read: the limit holds for the bytes actually read.
    if (text.size() + *n > max_bytes) return tl::unexpected(std::make_error_code(std::errc::file_too_large));
    text.append(reinterpret_cast<const char*>(buffer), *n);
  }
}

}  // namespace kdx
