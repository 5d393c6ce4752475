#pragma once
// What the Working screen shows while each kind of job runs. None of them can be cancelled once
// started; the removal and the rebuild keep their first texts until they finish.

#include <string_view>

#include "app/state/records.hpp"

namespace kdx {

// Put up by the starter of an install or update: "INSTALLING <STAGE NAME>" (a to z upper-cased,
// every other character kept), step 0.
WorkingProgress install_start_progress(std::string_view stage_name);
// The install worker's one progress message, under the starter's title and steps: step 1.
WorkingProgress install_worker_progress(std::string title, std::array<std::string, 3> steps);
WorkingProgress removal_progress(std::string_view stage_name);
WorkingProgress registry_rebuild_progress();

}  // namespace kdx
