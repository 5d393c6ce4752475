#pragma once
// The body of the central panel: the notices and banners that apply, then the current screen's
// content. The child drawers fill requests and flags; the body acts on them once they return.

#include <string_view>

namespace kdx {

struct ManagerApp;
struct CardRequests;

// Draws the body inside the central scroll area, once per frame, and applies the clicks of its
// children to the application.
void draw_screen_body(ManagerApp& app);

// Acts on what the stage cards asked for in one frame, at most one request: a contact sheet beats
// a removal, which beats a legacy backup.
void apply_card_requests(ManagerApp& app, CardRequests& requests);

// The success notice's content: check mark, title and message, and "×", which sets `dismissed`.
void draw_success_notice(std::string_view title, std::string_view message, bool& dismissed);

// The dismissible notice's content: the text and DISMISS, which sets `dismissed`.
void draw_dismissible_notice(std::string_view text, bool& dismissed);

}  // namespace kdx
