#include "screens/ui/status_screens.hpp"

#include "app/state/manager_app.hpp"

namespace kdx {

void draw_first_start_screen(ManagerApp&) {}
void draw_first_start_status(const Screen&) {}
void draw_game_not_found_screen(ManagerApp&, const Screen::GameNotFound&) {}
void draw_game_not_found_buttons(ManagerApp&) {}
void draw_working_screen(const Screen::Working&) {}
void draw_working_progress(const WorkingProgress&) {}
void draw_working_steps(std::uint64_t, const WorkingProgress&, std::string_view) {}
void draw_broken_pack_screen(const Screen::BrokenPack&, Screen&) {}
void draw_pack_rejected(const Screen::BrokenPack&, Screen&) {}
void draw_rejection_reason(const Screen::BrokenPack&) {}
void draw_integrity_check_failed_screen(const Screen::IntegrityCheckFailed&) {}

}  // namespace kdx
