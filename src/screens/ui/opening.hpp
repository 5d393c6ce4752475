#pragma once
// Opening links and folders through the application's opener, so that a test's stand-in sees what
// a click would open.

#include <filesystem>
#include <string_view>

#include "app/state/manager_app.hpp"

namespace kdx {

// The application's opener, or the desktop's when it has none.
Opener& app_opener(const ManagerApp& app);

}  // namespace kdx
