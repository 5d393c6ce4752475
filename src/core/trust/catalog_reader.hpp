#pragma once

#include <cstdint>
#include <span>

#include "core/json/error.hpp"
#include "core/trust/catalog.hpp"

namespace kdx {

// Reads "catalog.json" as one JSON TrustCatalog (object or array form) with the record rules;
// the members' values are checked by verify_trust_catalog, not here.
JsonResult<TrustCatalog> parse_trust_catalog(std::span<const std::uint8_t> bytes);

}  // namespace kdx
