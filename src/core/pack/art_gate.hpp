#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/error.hpp"
#include "core/records/menu_card.hpp"

namespace kdx {

// Package-path prefixes of the game's own interface art.
inline constexpr std::array<std::string_view, 2> STOCK_UI_PATH_PREFIXES = {"/game/data/ui/", "/game/ui/stock/"};

// Name prefixes of the game's own location textures.
inline constexpr std::array<std::string_view, 9> STOCK_LOCATION_TEXTURE_PREFIXES = {
    "t_rallywales", "t_walesrally", "t_rallydefrance", "t_alsacerally", "t_rallysweden",
    "t_swedenrally", "t_hafrensouth", "t_munster",      "t_vargasen",
};

// True when a texture reference names the game's own interface art.
bool is_stock_ui_texture(std::string_view reference);

// The gate on the bytes of "menu_card.json": one well-formed JSON value (CoreError::Json), a
// readable MenuCard, then the art rules below (CoreError::InvalidManifest).
CoreResult<void> check_menu_card_art(std::span<const std::uint8_t> bytes);

// The art rules of a read menu card: its own location art, a custom texture row behind every
// stage UI binding, no stock interface texture anywhere. CoreError::InvalidManifest.
CoreResult<void> check_menu_card_art_rules(const MenuCard& card);

// The card's level package must lie inside one of the stage's package roots. CoreError::SandboxRejected.
CoreResult<void> check_level_package_path(std::string_view rally_id, std::string_view stage_id, const MenuCard& card);

}  // namespace kdx
