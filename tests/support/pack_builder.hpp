#pragma once

#include <string>
#include <vector>

#include "base/endian.hpp"
#include "core/records/manifest.hpp"
#include "core/records/menu_card.hpp"

namespace kdx::test {

// One file a test pack carries besides manifest.json and signature.sig.
struct PackFile {
  std::string path;
  Bytes data;
};

// A manifest that passes every value rule, listing `files` with their true sizes and digests and
// the build id computed over them.
StageManifest manifest_for(const std::vector<PackFile>& files, std::string rally_id = "r", std::string stage_id = "s");

// The three payload paths of a stage: stage/zz_kdx_<rally>_<stage>_P.pak, .utoc, .ucas.
std::vector<std::string> triplet_paths(const std::string& rally_id, const std::string& stage_id);

// A menu card that passes the art gate and the level path check: its own logo and background under
// /Game/kdx/<rally>/ui/, one custom texture row behind every binding, one variant, the level package
// inside the stage's folder.
MenuCard valid_menu_card(const std::string& rally_id = "r", const std::string& stage_id = "s");

}  // namespace kdx::test
