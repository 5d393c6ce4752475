/*
 * Uses the app's own opener, or the system's when unset.
 */
#include "screens/ui/opening.hpp"

namespace kdx {

Opener& app_opener(const ManagerApp& app) { return app.services.opener ? *app.services.opener : system_opener(); }

}  // namespace kdx
