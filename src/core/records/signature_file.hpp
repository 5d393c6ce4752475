#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/json/error.hpp"

namespace kdx {

class JsonReader;

// The detached-signature record of "signature.sig" and "catalog.json.sig". The reader checks
// presence and JSON types only; verify_signature_file judges the values.
struct SignatureFile {
  std::uint32_t format_version = 0;
  std::string algorithm;
  std::string signer;
  std::string public_key;  // hexadecimal
  std::string signature;   // hexadecimal
  bool operator==(const SignatureFile&) const = default;
};

// Reading: all five members required; unknown members skipped; the array form lists the five
// values in order.
JsonStatus read_json_value(JsonReader& r, SignatureFile& out);
// The bytes of a signature record: one record, then only white space.
JsonResult<SignatureFile> parse_signature_file(std::span<const std::uint8_t> bytes);

}  // namespace kdx
