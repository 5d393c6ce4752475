/*
 * Builds stage packs for tests: the three payload paths of a stage, a manifest that matches the
 * files it lists, a menu card that passes the registry checks, and `TestPack`, which holds a list
 * of files and turns them into zip entries on demand. `test_pack()` fills a pack with a menu card
 * and a stage container. Tests then replace or remove files, set hooks and call `write()`. Nothing
 * is derived ahead of time: the manifest, its JSON, the signature and the entries are all rebuilt
 * from `files` at each `entries()` call, so edits made after setup are always reflected.
 */
#include "support/pack_builder.hpp"

#include <algorithm>

#include "base/digest.hpp"
#include "core/json/writer.hpp"
#include "core/pack/manifest_rules.hpp"
#include "core/records/approval.hpp"

namespace kdx::test {

// The order is fixed at .pak, .utoc, .ucas, because `set_container` indexes the result by
// position. For rally "r" and stage "s" the stem is "stage/zz_kdx_r_s_P".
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
  // Each entry carries the true byte count and digest of the file's current data. The build id is
  // computed only after the whole list is filled, so it covers every file.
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
  // The track row takes the level's row name rather than a name of its own. Its map, image and
  // lobby rows are the three texture rows defined just below.
  card.track = {card.level.row_name, "Template_Track", "Test Track", "Map_" + stage_id, "Image_" + stage_id,
                "Lobby_" + stage_id};
  card.tracks_textures = {texture("Map_" + stage_id, own + "UI/T_Map.T_Map"),
                          texture("Image_" + stage_id, own + "UI/T_Image.T_Image"),
                          texture("Lobby_" + stage_id, own + "UI/T_Lobby.T_Lobby")};
  VariantCard variant;
  variant.row_name = "Variant_" + stage_id;
  variant.template_row = "Template_Variant";
  variant.surface_template_row = "Template_Variant";
  variant.name = "Forward";
  variant.stage_name = "Test Stage";
  variant.length_km = 10.5f;
  variant.variant_image_row = "Image_" + stage_id;
  variant.lobby_variant_image_row = "Lobby_" + stage_id;
  // The small map and the elevation map both point at the single "Map_<stage>" texture row, so
  // every binding resolves to one of the card's own three textures.
  variant.map_small_row = "Map_" + stage_id;
  variant.elevation_map_row = "Map_" + stage_id;
  card.variants = {variant};
  return card;
}

Bytes menu_card_json(const MenuCard& card) {
  JsonWriter w;
  serialize_menu_card(w, card);
  return to_bytes(w.text());
}

PackFile* TestPack::file(const std::string& path) {
  // Returns the first file with that exact path. The pointer becomes invalid once `files` grows,
  // for example through a later `set_file` of a new path.
  auto it = std::find_if(files.begin(), files.end(), [&](const PackFile& f) { return f.path == path; });
  return it == files.end() ? nullptr : &*it;
}

void TestPack::set_file(const std::string& path, Bytes data) {
  // Replacing keeps the file at its position in `files`, and so at the same place among the
  // archive entries. A new path goes last.
  if (PackFile* f = file(path))
    f->data = std::move(data);
  else
    files.push_back({path, std::move(data)});
}

void TestPack::remove_file(const std::string& path) {
  // Removes every file with that path, not only the first. An absent path leaves the list
  // unchanged.
  std::erase_if(files, [&](const PackFile& f) { return f.path == path; });
}

void TestPack::set_container(const StageContainerSpec& spec) {
  StageContainer c = build_stage_container(spec);
  // Uses the pack's `rally_id` and `stage_id` as they stand now. If they change afterwards, the
  // triplet stays under the old names.
  auto paths = triplet_paths(rally_id, stage_id);
  set_file(paths[0], c.pak);
  set_file(paths[1], c.utoc);
  set_file(paths[2], c.ucas);
}

void TestPack::set_menu_card(const MenuCard& card) { set_file("menu_card.json", menu_card_json(card)); }

void TestPack::add_art_approval() { add_art_approval(to_bytes("\xFF\xD8\xFF contact sheet of the approved menu art")); }

void TestPack::add_art_approval(const Bytes& sheet) {
  MenuArtApproval a;
  a.schema = std::string(MENU_ART_APPROVAL_SCHEMA);
  a.stage_slug = stage_id;
  a.rally_slug = rally_id;
  a.approved_by = "Art Director";
  a.approved_at_utc = "2026-12-01T20:15:00Z";
  a.hero_source = "maker_render";
  a.contact_sheet_sha256 = sha256_hex(sheet);
  // These digests are taken over the file names themselves, since the pack carries no such art
  // files. Only the contact sheet digest matches bytes that are actually written below.
  for (std::string name : {"logo.png", "background.png"}) a.rally_art_sha256[name] = sha256_hex(name);
  for (std::string name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"}) a.stage_art_sha256[name] = sha256_hex(name);
  JsonWriter w;
  serialize_menu_art_approval(w, a);
  set_file("meta/menu_art_approval.json", to_bytes(w.text()));
  set_file("meta/contact_sheet_menu_art.jpg", sheet);
}

StageManifest TestPack::manifest() const {
  // Built from `files` at the moment of the call, so sizes, digests and the build id follow every
  // edit made before `write()`. `edit_manifest` then sees, and may override, those computed
  // values.
  StageManifest m = manifest_for(files, rally_id, stage_id);
  if (edit_manifest) edit_manifest(m);
  return m;
}

std::string TestPack::manifest_json() const {
  // A fixed text replaces the whole manifest, so neither `files` nor `edit_manifest` has any
  // effect on it.
  if (manifest_text) return *manifest_text;
  JsonWriter w;
  serialize_stage_manifest(w, manifest());
  return w.text();
}

std::vector<ZipEntrySpec> TestPack::entries() const {
  std::string manifest_bytes = manifest_json();
  std::vector<ZipEntrySpec> out{stored("manifest.json", manifest_bytes)};
  // The signature covers exactly the bytes stored as manifest.json, including a `manifest_text`
  // override. Any later change to that entry through `edit_entries` leaves it stale.
  if (key) out.push_back(stored("signature.sig", signature_record(*key, manifest_bytes, signer)));
  for (const auto& f : files) out.push_back(stored(f.path, f.data));
  if (edit_entries) edit_entries(out);
  return out;
}

void TestPack::write(const std::filesystem::path& path) const { write_zip(path, entries()); }

TestPack test_pack(const std::string& rally_id, const std::string& stage_id) {
  TestPack pack;
  pack.rally_id = rally_id;
  pack.stage_id = stage_id;
  // The card and the container must agree: the level path of `valid_menu_card` is the map package
  // that `stage_container_spec` places in the container.
  pack.set_menu_card(valid_menu_card(rally_id, stage_id));
  pack.set_container(stage_container_spec(rally_id, stage_id));
  return pack;
}

void write_valid_pack(const std::filesystem::path& path, std::optional<TestKey> key, const std::string& rally_id,
                      const std::string& stage_id) {
  TestPack pack = test_pack(rally_id, stage_id);
  pack.key = std::move(key);
  pack.write(path);
}

}  // namespace kdx::test
