#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace kdx {

// What a transaction does.
enum class JournalOperation { Install, Update, Remove };

// The last step a transaction reached; the order is the order of the steps.
enum class JournalState {
  Preparing,
  StagingFiles,
  SwappingFiles,
  RebuildingRegistry,
  SwappingRegistry,
  Committed,
  RollingBack,  // never written; read and rolled back like any uncommitted state
};

// Written names: "install", "update", "remove"; "preparing", "staging_files", ...
std::string_view journal_operation_name(JournalOperation operation);
std::string_view journal_state_name(JournalState state);

// One file a transaction adds or replaces.
struct TrackedFile {
  std::optional<std::filesystem::path> tmp_path;     // the new content beside the target, until swapped in
  std::filesystem::path final_path;                  // the target
  std::optional<std::filesystem::path> backup_path;  // where the swap moved the old target
  std::optional<std::string> sha256;                 // expected digest, then the digest read back
  bool existed_before = false;                       // anything stood at the target when staged

  bool operator==(const TrackedFile&) const = default;
};

// The journal of one transaction, as "journal.json" holds it.
struct JournalRecord {
  std::string tx_id;
  JournalOperation operation = JournalOperation::Install;
  std::string stage_id;
  JournalState state = JournalState::Preparing;
  std::vector<TrackedFile> staged_files;
  std::vector<TrackedFile> registry_files;
  std::uint64_t created_at_unix = 0;

  bool operator==(const JournalRecord&) const = default;
};

// The whole record in its stored pretty form; a path that is not valid UTF-8 fails with
// CoreError::Json "path contains invalid UTF-8 characters".
CoreResult<std::string> serialize_journal_record(const JournalRecord& record);

// Reads the bytes of a whole journal file: the record as an object or as an array of its
// members, tracked files likewise, enumerations by name (or as {"name": null}). Every failure is
// CoreError::Json with the reader's message and position.
CoreResult<JournalRecord> parse_journal_record(std::span<const std::uint8_t> bytes);

}  // namespace kdx
