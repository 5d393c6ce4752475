/*
 * Fixed trust and credit data built into the program: the official signing keys, the maker's host,
 * the support card's texts and link, and the tip QR image, whose bytes come from an embedded
 * symbol and its size.
 */
#include "core/trust/catalog_data.hpp"

#include <array>

namespace kdx {

namespace embedded {
extern const std::uint8_t tip_qr_png[];
extern const std::size_t tip_qr_png_size;
}  // namespace embedded

std::span<const std::string> trusted_public_keys() {
  // The array is built once, on the first call, and lives for the whole process, so the span
  // returned to callers stays valid.
  static const std::array<std::string, 1> keys = {
      "380360247442010b0828377dfd9e49269ac109c005b2a1fc50abd9d3765ce21b",
  };
  return keys;
}

std::string_view maker_host() { return "brightpine.example"; }

std::string_view credit_line_text() { return "Enjoying these stages? Tip the stage author."; }

std::string_view tip_link_url() { return "https://brightpine.example/tip"; }

std::string_view created_with_text() { return "Created with Brightpine"; }

std::span<const std::uint8_t> tip_qr_png() { return {embedded::tip_qr_png, embedded::tip_qr_png_size}; }

}  // namespace kdx
