#pragma once
// One stage card of the stage list: title, badges, details, approval and summary on the left, the
// card's one button on the right. The card only fills requests; the screen body acts on them.

#include <optional>
#include <string>

#include "app/state/manager_app.hpp"
#include "screens/ui/colors.hpp"

namespace kdx {

// What the cards of one frame asked for; all empty at the start of the frame.
struct CardRequests {
  std::optional<ContactSheetView> contact_sheet;  // VIEW CONTACT SHEET
  std::optional<std::string> remove_stage_id;     // REMOVE
  bool backup_legacy = false;                     // BACKUP LEGACY
};

// The version badge's text: the trimmed display label (with a "v" put in front unless it starts
// with one) and the build number, or the build number alone.
std::string stage_version_text(const StageRow& row);

// The approval text: "Approved by " the approver, then " · " and the date when there is one.
std::string approval_text(const std::string& approved_by, const std::optional<std::string>& approved_date);

// The contact-sheet request of a card.
ContactSheetView stage_contact_sheet_view(const StageRow& row);

// The card's content inside its frame: the card column and the button column side by side.
void draw_stage_card_columns(const StageRow& row, const BadgeColors& surface, ManagerApp& app, bool can_act,
                             CardRequests& requests);

}  // namespace kdx
