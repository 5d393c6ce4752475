/*
 * Turns what the install manager reports into list rows. An installed record becomes a StageRow
 * with its art approval, stored contact sheet, length and size on disk. The legacy single-stage
 * files become one fixed row, and a foreign pack becomes a ForeignItem. Lookups by stage id go
 * through find_installed_row, which skips the legacy row.
 */
#include "app/stage_rows.hpp"

#include "app/plan_files.hpp"
#include "app/state/surface_label.hpp"
#include "base/file.hpp"
#include "base/text.hpp"
#include "core/manager/registry_naming.hpp"
#include "core/manager/stage_operations.hpp"
#include "core/pack/manifest_rules.hpp"
#include "core/records/approval.hpp"
#include "core/records/build_number.hpp"

namespace kdx {

namespace {

// Who approved the stage's menu art and when: the pack's approval record first, else the menu
// card's own approval fields.
void fill_art_approval(StageRow& row, const InstalledStageRecord& record) {
  // An approval record on the pack wins outright, and the menu card is not consulted even when it
  // also holds approval fields.
  if (record.menu_art_approval) {
    row.art_approved_by = record.menu_art_approval->approved_by;
    row.art_approved_date = std::string(record.menu_art_approval->approved_date());
    return;
  }
  const MenuCard& card = record.menu_card;
  // Only an explicit true counts; a missing or false flag leaves both approval fields empty.
  if (card.menu_art_approved != true) return;
  row.art_approved_by = card.menu_art_approved_by;
  // The date is filled only when the card has a timestamp, so a row can name an approver without a
  // date.
  if (card.menu_art_approved_at_utc) row.art_approved_date = std::string(approval_date_text(*card.menu_art_approved_at_utc));
}

std::uint64_t installed_size(const InstalledStageRecord& record, const InstallManager& manager) {
  std::uint64_t total = 0;
  for (const auto& name : record.mod_files) {
    // A name that does not resolve to a path adds nothing; for example, resolved files of 3 and 5
    // bytes give a total of 8.
    auto path = record_mod_file_path(manager, name);
    if (path) total += size_on_disk(*path);
  }
  return total;
}

std::optional<SharedBytes> stored_contact_sheet(const InstallManager& manager, const std::string& stage_id) {
  auto path = manager.contact_sheet_path(stage_id);
  if (!path) return std::nullopt;
  // A sheet that is missing, unreadable or over CONTACT_SHEET_LIMIT leaves the row without art
  // rather than failing the row.
  auto bytes = read_file_bytes_limited(*path, CONTACT_SHEET_LIMIT);
  if (!bytes) return std::nullopt;
  return SharedBytes(std::move(*bytes));
}

}  // namespace

StageRow stage_row_from_record(const InstalledStageRecord& record, const InstallManager& manager) {
  const StageManifest& manifest = record.manifest;
  StageRow row;
  row.stage_id = manifest.stage_id;
  row.rally_id = manifest.rally_id;
  row.rally_name = manifest.rally_name;
  row.stage_name = manifest.stage_name;
  row.maker_name = manifest.maker_name;
  row.build_number = format_build_number(manifest.build_number);
  row.short_build_id = std::string(manifest.short_build_id());
  row.maker_url = manifest.maker_url;
  row.display_label = manifest.display_label;
  row.summary = manifest.summary;
  row.surface_label = surface_label(record.menu_card);
  fill_art_approval(row, record);
  row.contact_sheet_jpeg = stored_contact_sheet(manager, manifest.stage_id);
  row.signature_status = record.signature_status;
  // The length comes from the first variant only, and without variants it keeps its default.
  if (!record.menu_card.variants.empty()) row.length_km = record.menu_card.variants.front().length_km;
  row.installed_bytes = installed_size(record, manager);
  // A stage counts as a draft when either the record or its menu card is on the draft channel.
  row.is_draft = record.channel == ReleaseChannel::Draft || record.menu_card.channel == ReleaseChannel::Draft;
  return row;
}

const StageRow* find_installed_row(std::span<const StageRow> rows, std::string_view stage_id) {
  for (const StageRow& row : rows)
    if (!row.is_legacy && row.stage_id == stage_id) return &row;
  return nullptr;
}

StageRow legacy_stage_row(std::span<const std::filesystem::path> legacy_files) {
  StageRow row;
  // The legacy row carries fixed texts, and only its size depends on the files found.
  row.stage_id = "zz_tellune_s_vi5morvaze_p";
  row.rally_id = "tellune";
  row.rally_name = "Legacy Single-Stage Install";
  row.stage_name = "zz_tellune_s_vi5morvaze_P (Legacy VI5)";
  row.maker_name = "Original VI5 release";
  row.build_number = "legacy-single-stage";
  row.short_build_id = "unmanaged";
  row.summary =
      "Legacy single-stage VI5 files detected in ~mods. Back them up safely or install an updated VI5 pack to "
      "migrate.";
  row.surface_label = "TARMAC";
  for (const auto& path : legacy_files) row.installed_bytes += size_on_disk(path);
  row.is_legacy = true;
  return row;
}

ForeignItem foreign_item_from_pack(const ForeignPack& pack, std::span<const std::string> included_stems) {
  ForeignItem item;
  item.stem = pack.stem;
  item.label = pack.label;
  item.reason = pack.reason;
  item.file_count = pack.files.size();
  item.is_registry = pack.is_registry;
  item.parked = pack.parked;
  item.is_version_2 = pack.is_version_2;
  // A parked pack is never included, even when its stem is listed.
  item.included = !pack.parked && matches_any_stem(pack.stem, included_stems);
  return item;
}

}  // namespace kdx
