#pragma once

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/file_ops.hpp"
#include "core/manager/installed_record.hpp"
#include "core/manager/recovery.hpp"
#include "platform/file_lock.hpp"

namespace kdx {

// A file moved or renamed: (old path, new path).
using PathMove = std::pair<std::filesystem::path, std::filesystem::path>;

// A record file in the records folder that could not be read or parsed, and why.
struct DamagedRecord {
  std::filesystem::path path;
  CoreError error;
  bool operator==(const DamagedRecord&) const = default;
};

// The records folder as listed: the records that read, and the record files that did not.
struct InstalledRecordList {
  std::vector<InstalledStageRecord> records;  // sorted by stage id (byte order, listing order among equal ids)
  std::vector<DamagedRecord> damaged;         // in listing order
};

// The error of a damaged record with the record's path put in front of its text, so whoever reads
// it knows which file to restore or remove.
CoreError damaged_record_error(const DamagedRecord& damaged);

// The installation context every operation of the installation manager takes: where the game
// keeps its stock containers and its ~mods folder, where the program keeps its own data, and
// whether modifying operations first make sure the game is not running. Plain immutable data;
// all durable state lives in files under these folders.
struct InstallManager {
  std::filesystem::path paks_dir;  // <game root>/acr/Content/Paks
  std::filesystem::path mods_dir;  // always paks_dir / "~mods"
  std::filesystem::path data_dir;  // the application data folder
  bool check_game_running = true;

  // The context of the game installed at `game_root`; nothing on disk is touched.
  static InstallManager for_game_root(const std::filesystem::path& game_root, std::filesystem::path data_dir,
                                      bool check_game_running);

  // Parks (appends ".kdx-off" to) or re-enables the files of the foreign pack whose stem is `stem`
  // (ASCII case ignored). Returns the renames done, in order; never replaces an existing file.
  CoreResult<std::vector<PathMove>> set_stage_parked(std::string_view stem, bool parked) const;
  // Moves every legacy single-stage file into mods_dir/_legacy_backup under a free name ending in
  // ".bak". Returns the moves done, in order; never replaces an existing backup.
  CoreResult<std::vector<PathMove>> back_up_legacy_files() const;

  // data_dir / "journal.json".
  std::filesystem::path journal_path() const;
  // data_dir / "kestrelon.lock", the file the data folder's lock is taken on.
  std::filesystem::path lock_path() const;
  // Takes the lock that lets one process at a time change ~mods and the records: every install,
  // removal, rebuild and recovery holds it from its first step to its last, so a second instance
  // of the program can neither replace the staging folder nor begin or undo a transaction under a
  // running one. Creates the data folder when missing. A lock held elsewhere is CoreError::Journal
  // "another Kestrelon instance is changing the game's files ...".
  CoreResult<FileLock> lock_data_folder() const;
  // data_dir / "kdx_cards": the installed-stage records and their contact sheets.
  std::filesystem::path cards_dir() const;
  // data_dir / "staging": where a rebuild writes the merged container before the journal moves it.
  std::filesystem::path staging_dir() const;
  // cards_dir / "<stage id>.json". Stage ids also arrive from files on disk, so the id is checked
  // against the stage-id rule, Windows device names included, before it becomes part of a path
  // (CoreError::InvalidManifest).
  CoreResult<std::filesystem::path> card_record_path(std::string_view stage_id) const;
  // cards_dir / "<stage id>_contact_sheet.jpg", with the same check.
  CoreResult<std::filesystem::path> contact_sheet_path(std::string_view stage_id) const;

  // Every file in cards_dir whose name ends in ".json", read as a record; one that cannot be read
  // or parsed is listed as damaged, and the others still count. No records folder gives an empty
  // list; a folder that cannot be listed, or a link in its place whose target is missing, is
  // CoreError::Io naming it.
  CoreResult<InstalledRecordList> list_installed_records() const;
  // The same records, or the first damaged record's error (CoreError::Io for a file that cannot be
  // read, CoreError::Json for one that does not parse) naming its file: the operations that
  // rebuild the registry from every record take none of them while one is damaged.
  CoreResult<std::vector<InstalledStageRecord>> load_installed_records() const;

  // Rolls back (or cleans up after a commit) the transaction that journal_path() describes, under
  // the data folder's lock. A refusal (see recover_journal) is an error for the caller to show.
  CoreResult<RecoveryReport> recover_pending_journal(FileOps& ops = real_file_ops()) const;
  // Deletes what failed or interrupted transactions leave in the data folder outside any journal:
  // the staging folder and the journal's own temporaries. Only when no journal is pending (its
  // roll-back may still need them) and the data folder's lock is free: while another instance
  // works, nothing is touched. Takes no lock and creates nothing when there is nothing to delete;
  // failures are ignored.
  void discard_leftovers(FileOps& ops = real_file_ops()) const;
};

}  // namespace kdx
