/*
 * Converts InstalledStageRecord to and from JSON. Reading hands read_installed_stage_record to
 * read_json_document as the member reader and turns any JSON error into a CoreError with
 * to_core_error. Writing emits the members in a fixed order through the JSON writer and finishes
 * the object in pretty form.
 */
#include "core/manager/installed_record.hpp"

#include <algorithm>

#include "base/try.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace kdx {

namespace {

JsonResult<InstalledStageRecord> read_installed_stage_record(JsonReader& r) {
  InstalledStageRecord record;
  // The record starts default-constructed, so a missing Defaulted member keeps its initializer
  // (Unsigned, Release) and a missing Optional one stays nullopt; only the three Required members
  // fail the read when absent.
  KDX_TRY(r.read_record("struct InstalledStageRecord",
                        {
                            json_field("manifest", JsonPresence::Required, record.manifest),
                            json_field("menu_card", JsonPresence::Required, record.menu_card),
                            json_field("mod_files", JsonPresence::Required, record.mod_files),
                            json_field("signature_status", JsonPresence::Defaulted, record.signature_status),
                            json_field("channel", JsonPresence::Defaulted, record.channel),
                            json_field("menu_art_approval", JsonPresence::Optional, record.menu_art_approval),
                        }));
  return record;
}

}  // namespace

CoreResult<std::string> InstalledStageRecord::to_pretty_json() const {
  JsonWriter w;
  w.begin_object();
  write_json_field_manifest(w, "manifest", manifest);
  write_json_field_menu_card(w, "menu_card", menu_card);
  write_json_field_string_list(w, "mod_files", mod_files);
  write_json_field_signature_status(w, "signature_status", signature_status);
  write_json_field_channel(w, "channel", channel);
  // Leaving the member out is enough: the reader treats "menu_art_approval" as Optional, so an
  // absent approval reads back as nullopt.
  if (menu_art_approval) write_json_field_opt_approval(w, "menu_art_approval", menu_art_approval);
  json_pretty_end_object(w);
  return std::move(w).take();
}

CoreResult<InstalledStageRecord> parse_installed_stage_record(std::span<const std::uint8_t> bytes) {
  return read_json_document<InstalledStageRecord>(bytes, read_installed_stage_record).map_error(to_core_error);
}

// Compares stage ids with ==, byte for byte and case-sensitive; an empty span gives false.
bool records_contain_stage(std::span<const InstalledStageRecord> records, std::string_view stage_id) {
  return std::any_of(records.begin(), records.end(),
                     [&](const InstalledStageRecord& record) { return record.manifest.stage_id == stage_id; });
}

}  // namespace kdx
