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

}  // namespace kdx::test
