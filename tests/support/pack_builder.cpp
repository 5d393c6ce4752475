#include "support/pack_builder.hpp"

#include "base/digest.hpp"
#include "core/pack/manifest_rules.hpp"

namespace kdx::test {

std::vector<std::string> triplet_paths(const std::string& rally_id, const std::string& stage_id) {
  std::string stem = "stage/zz_kdx_" + rally_id + "_" + stage_id + "_P";
  return {stem + ".pak", stem + ".utoc", stem + ".ucas"};
}

StageManifest manifest_for(const std::vector<PackFile>& files, std::string rally_id, std::string stage_id) {
  StageManifest m;
  m.format_version = 1;
  m.stage_id = std::move(stage_id);
  m.rally_id = std::move(rally_id);
  m.stage_name = "Test Stage";
  m.rally_name = "Test Rally";
  m.build_number = *make_build_number(3, 2026, 12, 1, 20, 15);
  m.kdx_version = "1.0.0";
  m.game_build_id = "game-1";
  m.maker_name = "Test Maker";
  m.maker_url = "https://maker.example/stages";
  for (const auto& f : files) m.files.push_back({f.path, f.data.size(), sha256_hex(f.data)});
  m.build_id = compute_build_id(m.files);
  return m;
}

MenuCard valid_menu_card(const std::string& rally_id, const std::string& stage_id) {
  const std::string ui = "/Game/kdx/" + rally_id + "/UI/";
  const std::string own = "/Game/kdx/" + rally_id + "/" + stage_id + "/";
  auto texture = [](std::string row, std::string path) { return TextureEntry{row, "T_Template", path, "Asset"}; };
  MenuCard card;
  card.format_version = 1;
  card.level = {"Level_" + stage_id, "Template_Level", own + "Maps/Stage", "Stage"};
  card.location.row_name = "Loc_" + rally_id;
  card.location.name = "Test Location";
  card.location.logo = texture("Logo_" + rally_id, ui + "T_Logo.T_Logo");
  card.location.background = texture("Bg_" + rally_id, ui + "T_Bg.T_Bg");
  card.track = {"Track_" + stage_id, "Template_Track", "Test Track", "Map_" + stage_id, "Image_" + stage_id, "Lobby_" + stage_id};
  card.tracks_textures = {texture("Map_" + stage_id, own + "UI/T_Map.T_Map"), texture("Image_" + stage_id, own + "UI/T_Image.T_Image"),
                          texture("Lobby_" + stage_id, own + "UI/T_Lobby.T_Lobby")};
  VariantCard variant;
  variant.row_name = "Variant_" + stage_id;
  variant.template_row = "Template_Variant";
  variant.name = "Forward";
  variant.stage_name = "Test Stage";
  variant.length_km = 10.5f;
  variant.variant_image_row = "Image_" + stage_id;
  variant.lobby_variant_image_row = "Lobby_" + stage_id;
  variant.map_small_row = "Map_" + stage_id;
  variant.elevation_map_row = "Map_" + stage_id;
  card.variants = {variant};
  return card;
}

}  // namespace kdx::test
