#include "screens/ui/screen_body.hpp"

#include "app/state/manager_app.hpp"

namespace kdx {

void draw_screen_body(ManagerApp& app) { (void)app; }

}  // namespace kdx
