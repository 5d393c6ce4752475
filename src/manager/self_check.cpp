/*
 * Checks the program's built-in data against itself and stops at the first failure. Embedded asset
 * bytes are rehashed with SHA-256 and compared as text with the build digest. Key strings are
 * hex-decoded and tested as Ed25519 points. Menu tables must each have a schema, a unique name and
 * a package id that recomputes from the package name.
 */
#include "manager/self_check.hpp"

#include <set>

#include <fmt/format.h>
#include <sodium.h>

#include "base/digest.hpp"
#include "base/hex.hpp"
#include "base/try.hpp"
#include "core/trust/catalog_data.hpp"
#include "registry/menu_tables.hpp"
#include "registry/name_hash.hpp"

namespace kdx {

tl::expected<void, std::string> check_embedded_assets(std::span<const EmbeddedAsset> assets) {
  for (const auto& asset : assets) {
    if (sha256_hex(asset.bytes) != asset.sha256)
      return tl::unexpected(fmt::format("embedded asset {} does not match its build digest", asset.file));
  }
  return {};
}

tl::expected<void, std::string> check_public_keys(std::span<const std::string> keys) {
  // sodium_init returns 0 on first start and 1 when already started, so only a negative value is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) return tl::unexpected(std::string("the Ed25519 library could not start"));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto bytes = from_hex(keys[i]);
    // The number in the message counts from one, so the first key in the list is reported as key
    // 1.
    if (!bytes || bytes->size() != crypto_core_ed25519_BYTES || !crypto_core_ed25519_is_valid_point(bytes->data()))
      return tl::unexpected(fmt::format("built-in public key {} is not a valid Ed25519 point", i + 1));
  }
  return {};
}

tl::expected<void, std::string> check_menu_table_schedule() {
  std::set<std::string_view> names;
  for (const auto& spec : MENU_TABLES) {
    if (spec.schema.empty()) return tl::unexpected(fmt::format("menu table {} has no properties", spec.name));
    if (!names.insert(spec.name).second) return tl::unexpected(fmt::format("menu table {} is listed twice", spec.name));
    if (compute_package_id(menu_table_package_name(spec)) != spec.package_id)
      return tl::unexpected(fmt::format("menu table {} has a package id that does not match its package name", spec.name));
  }
  return {};
}

tl::expected<void, std::string> run_integrity_self_check() {
  KDX_TRY(check_embedded_assets(embedded_assets()));
  KDX_TRY(check_public_keys(trusted_public_keys()));
  KDX_TRY(check_menu_table_schedule());
  return {};
}

}  // namespace kdx
