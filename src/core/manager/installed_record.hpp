#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/records/approval.hpp"
#include "core/records/manifest.hpp"
#include "core/records/menu_card.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {

// What the program keeps about one installed stage, in "kdx_cards/<stage id>.json": everything
// later operations need without the pack file.
struct InstalledStageRecord {
  StageManifest manifest;
  MenuCard menu_card;
  std::vector<std::string> mod_files;  // the stage's container file names in ~mods, in manifest order
  SignatureStatus signature_status = Unsigned{};
  ReleaseChannel channel = ReleaseChannel::Release;
  std::optional<MenuArtApproval> menu_art_approval;

  // The record as pretty JSON; "menu_art_approval" is left out when absent.
  CoreResult<std::string> to_pretty_json() const;

  bool operator==(const InstalledStageRecord&) const = default;
};

// The largest record file that is read: far above any record an install writes (a manifest of at
// most 256 KiB, a menu card and the names of a stage's files).
inline constexpr std::uint64_t kRecordMaxBytes = 16777216;

// Reads one record file: members in any order, "manifest", "menu_card" and "mod_files" required,
// "signature_status" unsigned and "channel" release when missing, "menu_art_approval" optional.
// Every failure is CoreError::Json.
CoreResult<InstalledStageRecord> parse_installed_stage_record(std::span<const std::uint8_t> bytes);

// True when some record's manifest names exactly this stage id (byte for byte).
bool records_contain_stage(std::span<const InstalledStageRecord> records, std::string_view stage_id);

}  // namespace kdx
