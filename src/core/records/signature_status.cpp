/*
 * Names a SignatureStatus by its variant index, so the kind list must follow the alternative
 * order; only the official and catalog alternatives count as verified.
 */
#include "core/records/signature_status.hpp"

namespace kdx {

std::string_view signature_status_kind(const SignatureStatus& status) {
  static constexpr std::string_view kinds[] = {"official_verified", "catalog_verified", "community_signed",
                                               "unsigned"};
  return kinds[status.index()];
}

bool signature_status_is_verified(const SignatureStatus& status) {
  return std::holds_alternative<OfficialVerified>(status) || std::holds_alternative<CatalogVerified>(status);
}

}  // namespace kdx
