#pragma once

#include <filesystem>
#include <string>

#include "support/test_keys.hpp"

namespace kdx::test {

// A trust catalog with one approved entry for stage "s" of rally "r" (build b1-20260101-1200)
// carrying `approved_sha256`, and one revoked digest.
std::string trust_catalog_text(const std::string& approved_sha256, const std::string& revoked_sha256);

// Writes "catalog.json" holding `catalog` and its "catalog.json.sig" signed by `key` into
// `trust_folder`, as a download leaves them.
void write_trust_catalog(const std::filesystem::path& trust_folder, const TestKey& key, const std::string& catalog);

}  // namespace kdx::test
