/*
 * Converts a JournalRecord to and from the JSON text of the journal file. Enumerations travel as
 * names taken from two tables whose order matches the enumerators, so one index serves both
 * writing and reading. Tracked files are written as objects inside the two arrays staged_files and
 * registry_files. Writing runs inside a single lambda whose first failure becomes a CoreError.
 * Reading declares each field together with its presence and lets the reader fill the record.
 */
#include "core/manager/journal_record.hpp"

#include "base/try.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"

namespace kdx {

namespace {

// Position equals enumerator value: Install is 0 and gives "install". A new enumerator needs its
// name at the same position.
constexpr std::string_view operation_names[] = {"install", "update", "remove"};
// Seven names for the seven states; RollingBack, value 6, gives "rolling_back".
constexpr std::string_view state_names[] = {"preparing",         "staging_files", "swapping_files", "rebuilding_registry",
                                            "swapping_registry", "committed",     "rolling_back"};

void write_json_field_journal_operation(JsonWriter& w, std::string_view key, JournalOperation operation) {
  write_json_field_str(w, key, journal_operation_name(operation));
}

void write_json_field_journal_state(JsonWriter& w, std::string_view key, JournalState state) {
  write_json_field_str(w, key, journal_state_name(state));
}

// Only the path fields can fail, because a path must be valid UTF-8, so only they are checked; the
// string and bool writers return nothing.
JsonStatus serialize_tracked_file(JsonWriter& w, const TrackedFile& file) {
  w.begin_object();
  KDX_TRY(write_json_field_opt_path(w, "tmp_path", file.tmp_path));
  KDX_TRY(write_json_field_path(w, "final_path", file.final_path));
  KDX_TRY(write_json_field_opt_path(w, "backup_path", file.backup_path));
  write_json_field_opt_str(w, "sha256", file.sha256);
  write_json_field_bool(w, "existed_before", file.existed_before);
  json_pretty_end_object(w);
  return {};
}

JsonStatus write_json_field_tracked_files(JsonWriter& w, std::string_view key, const std::vector<TrackedFile>& files) {
  w.key(key);
  w.begin_array();
  // The first file that fails ends the loop and the error goes up to serialize_journal_record,
  // which drops the half-written text.
  for (const auto& file : files) KDX_TRY(serialize_tracked_file(w, file));
  w.end_array();
  return {};
}

}  // namespace

std::string_view journal_operation_name(JournalOperation operation) {
  // The enumerator's value indexes the table: Remove is 2 and gives "remove".
  return operation_names[static_cast<std::size_t>(operation)];
}

std::string_view journal_state_name(JournalState state) { return state_names[static_cast<std::size_t>(state)]; }

JsonStatus read_json_value(JsonReader& r, JournalOperation& out) {
  // read_enum gives the position of the matched name in the table, which is cast back: "update" is
  // position 1 and becomes Update.
  out = static_cast<JournalOperation>(KDX_TRY(r.read_enum(operation_names)));
  return {};
}

JsonStatus read_json_value(JsonReader& r, JournalState& out) {
  out = static_cast<JournalState>(KDX_TRY(r.read_enum(state_names)));
  return {};
}

JsonStatus read_json_value(JsonReader& r, TrackedFile& out) {
  // tmp_path, backup_path and sha256 may be absent; a missing final_path or existed_before fails
  // the whole entry.
  return r.read_record("struct TrackedFile", {
                                                 json_field("tmp_path", JsonPresence::Optional, out.tmp_path),
                                                 json_field("final_path", JsonPresence::Required, out.final_path),
                                                 json_field("backup_path", JsonPresence::Optional, out.backup_path),
                                                 json_field("sha256", JsonPresence::Optional, out.sha256),
                                                 json_field("existed_before", JsonPresence::Required, out.existed_before),
                                             });
}

JsonResult<JournalRecord> read_journal_record(JsonReader& r) {
  JournalRecord record;
  // All seven fields are required, so a journal lacking any of them does not parse and cannot be
  // rolled back from.
  KDX_TRY(r.read_record("struct JournalRecord",
                        {
                            json_field("tx_id", JsonPresence::Required, record.tx_id),
                            json_field("operation", JsonPresence::Required, record.operation),
                            json_field("stage_id", JsonPresence::Required, record.stage_id),
                            json_field("state", JsonPresence::Required, record.state),
                            json_field("staged_files", JsonPresence::Required, record.staged_files),
                            json_field("registry_files", JsonPresence::Required, record.registry_files),
                            json_field("created_at_unix", JsonPresence::Required, record.created_at_unix),
                        }));
  return record;
}

CoreResult<std::string> serialize_journal_record(const JournalRecord& record) {
  JsonWriter w;
  // Invoking the lambda at once lets KDX_TRY return early from the writing steps while the writer
  // stays outside it, so take() can still be called.
  auto written = [&]() -> JsonStatus {
    w.begin_object();
    write_json_field_str(w, "tx_id", record.tx_id);
    write_json_field_journal_operation(w, "operation", record.operation);
    write_json_field_str(w, "stage_id", record.stage_id);
    write_json_field_journal_state(w, "state", record.state);
    KDX_TRY(write_json_field_tracked_files(w, "staged_files", record.staged_files));
    KDX_TRY(write_json_field_tracked_files(w, "registry_files", record.registry_files));
    write_json_field_u64(w, "created_at_unix", record.created_at_unix);
    json_pretty_end_object(w);
    return {};
  }();
  // A JSON writer failure, such as a non-UTF-8 path, is reported as a CoreError.
  if (!written) return tl::unexpected(to_core_error(written.error()));
  // Taking from the writer as an rvalue moves the finished text out rather than copying it.
  return std::move(w).take();
}

CoreResult<JournalRecord> parse_journal_record(std::span<const std::uint8_t> bytes) {
  // The whole byte span is one document read by read_journal_record; any reader error becomes
  // CoreError::Json.
  return read_json_document<JournalRecord>(bytes, read_journal_record).map_error(to_core_error);
}

}  // namespace kdx
