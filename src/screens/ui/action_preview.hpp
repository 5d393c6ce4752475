#pragma once
// The action preview's card: what an install, update or removal will do, how far the pack can be
// trusted, the files it writes and the space it needs. The decision buttons sit in the footer.

#include <cstdint>
#include <optional>
#include <string>

#include "app/state/manager_app.hpp"
#include "screens/ui/colors.hpp"

namespace kdx {

// The tone of a file line's action badge: DELETE red, REPLACE and REBUILD amber, anything else cyan.
BadgeTone file_action_tone(std::string_view action);

// The width of the contact-sheet preview, 68 points high, for a texture of `width` x `height`.
float contact_sheet_preview_width(std::uint32_t width, std::uint32_t height);

// The verification block's detail text for a status and a sandbox package count.
std::string verification_detail_text(const SignatureStatus& status, std::uint64_t package_count);

// The disk-space text: the enough form when `free` covers `needed` (equal is enough), else the
// not-enough form.
std::string disk_space_text(std::uint64_t needed, std::uint64_t free, std::string_view drive);

// The card's content. The consent box writes the live screen's plan (only while it is still an
// action preview); the contact-sheet link and image fill `request` unless `render_only`.
void draw_action_preview(const ActionPlan& plan, const std::optional<TextureHandle>& preview_texture, Screen& live_screen,
                         bool render_only, std::optional<ContactSheetView>& request);

}  // namespace kdx
