#pragma once
// The pieces of the stage list around the cards: the header with its filter box, the content of the
// stage-updates banner, the rally group headers and the empty state with its drop icon.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/state/manager_app.hpp"
#include "screens/ui/banner.hpp"

namespace kdx {

// From this many rows on, the list header shows the filter box.
inline constexpr std::size_t FILTER_BOX_MIN_ROWS = 5;

// "INSTALLED STAGES" and, with enough rows, the filter box editing `filter` at the row's right end.
void draw_stage_list_header(std::string& filter, std::span<const StageRow> rows);

// The stage-updates banner's content: title, message, OPEN COMMUNITY STAGES > and "×".
void draw_updates_banner_row(std::string_view title, std::string_view message, bool& dismiss_clicked,
                             bool& open_clicked);

// "{n} STAGE(S)  •  {size}" at the right end of the row, the upper-cased rally name cut to the rest.
void draw_rally_group_row(std::size_t row_count, std::uint64_t total_bytes, std::string_view rally_name);

// The height of the empty list's drop zone for `available` points of height.
float empty_state_height(float available);

// The empty list's content, at least `height` tall: the drop icon, texts and the two buttons.
void draw_empty_state_frame(float height, ManagerApp& app);

}  // namespace kdx
