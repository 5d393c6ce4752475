#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/records/signature_file.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {

// Checks a detached Ed25519 signature record ("signature.sig", "catalog.json.sig"), already
// read, over the exact stored bytes of the signed file, in the fixed order of its checks. Gives
// OfficialVerified when the key is one of `official_keys` (64 hex characters each),
// CommunitySigned for any other key, or CoreError::SignatureTampered naming the first fault.
CoreResult<SignatureStatus> check_signature_file(const SignatureFile& record, std::span<const std::uint8_t> signed_bytes,
                                                 std::span<const std::string> official_keys);

// Reads the signature record bytes and checks them as above; a reading failure is
// "malformed signature.sig JSON: {reader message}".
CoreResult<SignatureStatus> verify_signature_file(std::span<const std::uint8_t> signed_bytes,
                                                  std::span<const std::uint8_t> record_bytes,
                                                  std::span<const std::string> official_keys);

// True when some listed key has the same length as `key` and equals it ignoring ASCII case.
bool is_official_key(std::span<const std::string> official_keys, std::string_view key);

// Lower-case hexadecimal SHA-256 of the 32 key bytes.
std::string key_fingerprint(std::span<const std::uint8_t, 32> public_key);

}  // namespace kdx
