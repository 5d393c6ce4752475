#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kdx {

// The official Ed25519 public keys, each 64 lower-case hexadecimal characters: a valid signature
// by one of them makes a pack or a trust catalog official.
std::span<const std::string> trusted_public_keys();

// The host name of the maker's web site, which serves the trust catalog and the versions catalog.
std::string_view maker_host();

// The support card's credit line, shown above the tip link.
std::string_view credit_line_text();
// The stage author's tip page.
std::string_view tip_link_url();
// "Created with Brightpine".
std::string_view created_with_text();
// The QR code of the tip link: a 264 x 264 one-bit palette PNG.
std::span<const std::uint8_t> tip_qr_png();

}  // namespace kdx
