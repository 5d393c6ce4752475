#pragma once

#include <span>
#include <string>

#include <tl/expected.hpp>

#include "manager/embedded_assets.hpp"

namespace kdx {

// Checks the program's own embedded data: every embedded asset against its build-time digest,
// every built-in public key as a valid Ed25519 point, and the menu-table schedule against itself.
// The failure text names what failed.
tl::expected<void, std::string> run_integrity_self_check();

// The same checks over given data, so a damaged asset or key can be shown to fail.
tl::expected<void, std::string> check_embedded_assets(std::span<const EmbeddedAsset> assets);
tl::expected<void, std::string> check_public_keys(std::span<const std::string> keys);
tl::expected<void, std::string> check_menu_table_schedule();

}  // namespace kdx
