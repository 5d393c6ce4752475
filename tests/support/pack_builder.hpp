#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/endian.hpp"
#include "core/records/manifest.hpp"
#include "core/records/menu_card.hpp"
#include "support/stage_container.hpp"
#include "support/test_keys.hpp"
#include "support/zip_writer.hpp"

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

// A menu card that passes the art gate, the level path check and the card checks of the registry
// rebuild: its own logo and background under /Game/kdx/<rally>/UI/, one custom texture row behind
// every binding, one variant, the level package inside the stage's folder, the track row named as
// the level row.
MenuCard valid_menu_card(const std::string& rally_id = "r", const std::string& stage_id = "s");

Bytes menu_card_json(const MenuCard& card);

// A stage pack under construction. `test_pack()` gives a whole valid one; tests bend any part and
// call write(). The order of write(): manifest from `files` (true sizes, digests, build id), then
// `edit_manifest`, then its JSON (or `manifest_text`), the signature over exactly those bytes when
// `key` is set, then the archive entries (manifest, signature, files in order), `edit_entries` last.
struct TestPack {
  std::string rally_id = "r";
  std::string stage_id = "s";
  std::vector<PackFile> files;
  std::optional<TestKey> key;
  std::string signer = "Test Signer";
  std::function<void(StageManifest&)> edit_manifest;
  std::optional<std::string> manifest_text;
  std::function<void(std::vector<ZipEntrySpec>&)> edit_entries;

  PackFile* file(const std::string& path);
  void set_file(const std::string& path, Bytes data);  // replaces or appends
  void remove_file(const std::string& path);
  // Replaces the stage triplet with the container built from `spec`.
  void set_container(const StageContainerSpec& spec);
  void set_menu_card(const MenuCard& card);
  // Adds a valid meta/menu_art_approval.json and the contact sheet it approves: `contact_sheet`,
  // or bytes that only begin like a JPEG.
  void add_art_approval();
  void add_art_approval(const Bytes& contact_sheet);

  StageManifest manifest() const;
  std::string manifest_json() const;
  std::vector<ZipEntrySpec> entries() const;
  void write(const std::filesystem::path& path) const;
};

// A valid unsigned pack: menu card and the stage triplet of `stage_container_spec`.
TestPack test_pack(const std::string& rally_id = "r", const std::string& stage_id = "s");

// Writes a whole valid pack in one call, signed by `key` when given.
void write_valid_pack(const std::filesystem::path& path, std::optional<TestKey> key = std::nullopt,
                      const std::string& rally_id = "r", const std::string& stage_id = "s");

}  // namespace kdx::test
