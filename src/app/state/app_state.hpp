#pragma once

// The state the window is drawn from: the current screen with its data, and everything the screens
// show around it. Plain values throughout, so the headless renderer and the per-frame update can
// copy a whole state or a part of it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/state/path_texts.hpp"
#include "app/state/records.hpp"

namespace kdx {

namespace screen_kind {

// The start-up screen, until the first refresh replaces it.
struct FirstStart {
  std::string status;
  bool operator==(const FirstStart&) const = default;
};

// The refresh found no game.
struct GameNotFound {
  std::string searched;  // where the search looked
  bool operator==(const GameNotFound&) const = default;
};

// The stage list, the normal screen.
struct Stages {
  bool operator==(const Stages&) const = default;
};

// An install, update or removal waits for confirmation.
struct ActionPreview {
  ActionPlan plan;
  bool operator==(const ActionPreview&) const = default;
};

// A job runs.
struct Working {
  WorkingProgress progress;
  bool operator==(const Working&) const = default;
};

// An interrupted transaction waits for its roll-back.
struct JournalRecovery {
  std::string stage_id;
  std::string operation_text;  // "Install", "Update", "Remove"
  std::string state_text;      // "StagingFiles", ...
  std::string message;
  bool operator==(const JournalRecovery&) const = default;
};

// Legacy single-stage files block an install.
struct LegacyConflict {
  std::vector<std::string> legacy_files;
  std::filesystem::path mods_dir;
  std::optional<std::filesystem::path> pending_pack;
  std::optional<std::string> pending_label;
  bool operator==(const LegacyConflict&) const = default;
};

// A pack was rejected.
struct BrokenPack {
  std::string file_name;
  std::string message;
  bool tampered = false;
  bool operator==(const BrokenPack&) const = default;
};

// The integrity self-check of the program's own embedded data failed.
struct IntegrityCheckFailed {
  std::string message;  // what failed
  bool operator==(const IntegrityCheckFailed&) const = default;
};

using Variant = std::variant<FirstStart, GameNotFound, Stages, ActionPreview, Working, JournalRecovery, LegacyConflict,
                             BrokenPack, IntegrityCheckFailed>;

}  // namespace screen_kind

// The screen of the central panel; the variant alone decides which drawer runs.
struct Screen : screen_kind::Variant {
  using screen_kind::Variant::Variant;
  using FirstStart = screen_kind::FirstStart;
  using GameNotFound = screen_kind::GameNotFound;
  using Stages = screen_kind::Stages;
  using ActionPreview = screen_kind::ActionPreview;
  using Working = screen_kind::Working;
  using JournalRecovery = screen_kind::JournalRecovery;
  using LegacyConflict = screen_kind::LegacyConflict;
  using BrokenPack = screen_kind::BrokenPack;
  using IntegrityCheckFailed = screen_kind::IntegrityCheckFailed;
};

// The include-or-park question about undecided foreign packs.
struct ForeignPrompt {
  std::vector<std::string> stems;
  std::optional<std::filesystem::path> pending_pack;  // none when a registry rebuild waits
  bool operator==(const ForeignPrompt&) const = default;
};

// The two lines of the success notice of a finished job.
struct ResultBanner {
  std::string title;
  std::string text;
  bool operator==(const ResultBanner&) const = default;
};

// A game build the program has not been verified against.
struct GameBuildMismatch {
  std::string detected;  // the game's build, or "unknown"
  std::string verified;  // the last build the program was verified against
  bool operator==(const GameBuildMismatch&) const = default;
};

struct AppState {
  Screen screen;
  std::optional<std::filesystem::path> game_root;
  std::optional<std::string> game_build;
  std::optional<std::filesystem::path> mods_dir;
  std::string game_drive;  // the volume's name shown with the free space
  std::optional<std::string> selected_stage_id;  // the stage the Delete key removes
  std::vector<StageRow> stage_rows;
  std::vector<ForeignItem> foreign_items;
  std::optional<ForeignPrompt> foreign_prompt;
  std::optional<ResultBanner> result_banner;
  std::optional<CompetingRegistry> competing_registry;
  std::optional<std::string> acr_daily_notice;
  std::optional<GameBuildMismatch> game_build_mismatch;
  std::optional<std::string> status_notice;
  std::uint64_t free_space = 0;  // bytes free on the volume of ~mods
  bool game_running = false;
  bool offline = false;
  bool about_open = false;
  std::string stage_filter;  // text typed into the stage list's filter box
  bool updates_dismissed = false;  // the stage-updates banner was dismissed
  PathStyle path_style = system_path_style();  // how every path and search place is written

  // The state of a fresh start, before the first refresh.
  static AppState initial();
  // Puts `text` into the status notice, after the notice already shown unless that holds it.
  void add_status_notice(const std::string& text);

  bool operator==(const AppState&) const = default;
};

}  // namespace kdx
