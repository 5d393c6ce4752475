#pragma once

#include <cstdint>
#include <string>

namespace kdx {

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

}  // namespace kdx
