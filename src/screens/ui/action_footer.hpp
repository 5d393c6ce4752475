#pragma once
// The decision row of an action preview: the primary button that starts the plan, RECHECK SPACE
// when the drive is too full, CANCEL, and the disk-space indicator at the right edge.

#include <cstdint>
#include <string_view>

#include "app/state/manager_app.hpp"

namespace kdx {

class Row;

// The gates of the primary button, computed each frame from the footer's copy of the plan.
struct FooterGates {
  bool space_ok = false;       // the free space is at least what the plan needs
  bool needs_consent = false;  // an install or update of an unverified pack
  bool primary_enabled = false;
  bool operator==(const FooterGates&) const = default;
};

FooterGates footer_gates(const ManagerApp& app, const ActionPlan& plan);

// The footer's row over the whole content area of its panel. At most one click is acted on.
void draw_action_footer(ManagerApp& app, const ActionPlan& plan, const FooterGates& gates);

// At the right edge of `row`: the needed and free sizes, or the red badge when space is short.
void draw_insufficient_space_badge(Row& row, bool space_ok, std::uint64_t bytes_needed, std::uint64_t bytes_free,
                                   std::string_view drive);

}  // namespace kdx
