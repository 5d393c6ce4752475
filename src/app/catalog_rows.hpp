#pragma once

#include <vector>

#include "app/services.hpp"
#include "app/settings/settings.hpp"
#include "app/state/records.hpp"

namespace kdx {

// Matches the installed stage rows against the catalogs of the data folder (the local catalog the
// settings name, the cached versions catalog, the cached trust catalog): every row but the legacy
// one gets the newer build's text and page, or none when no catalog names a newer build. Nothing
// is read when there is no such row.
void apply_catalog_updates(std::vector<StageRow>& rows, const AppSettings& settings, const AppServices& services);

}  // namespace kdx
