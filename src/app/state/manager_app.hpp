#pragma once

// The application object of the main window: the state it draws and what it keeps beside it.

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "app/frame.hpp"
#include "app/jobs/channel.hpp"
#include "app/jobs/job_launcher.hpp"
#include "app/services.hpp"
#include "app/start_options.hpp"
#include "app/settings/settings.hpp"
#include "app/state/app_state.hpp"
#include "app/state/shared_bytes.hpp"
#include "app/texture.hpp"
#include "core/manager/install_manager.hpp"

namespace kdx {

// The open contact-sheet modal.
struct ContactSheetView {
  std::string texture_name;  // key of the image in `art_textures`
  std::string title;
  std::string caption;       // shown before the note on the embedded, verified image
  SharedBytes image_bytes;   // the contact-sheet image file (JPEG)
  bool operator==(const ContactSheetView&) const = default;
};

// The one message of the catalog-fetch thread: the download has ended, whatever it gave.
struct VersionsFetched {};

// What the foreign-pack list recorded in one frame: ticking or clearing a pack's include box, and
// parking or re-enabling a pack.
struct ForeignIncludeChange {
  std::string stem;
  bool included = false;
  bool operator==(const ForeignIncludeChange&) const = default;
};
struct ForeignParkToggle {
  std::string stem;
  bool park = false;  // true parks the pack, false re-enables it
  bool operator==(const ForeignParkToggle&) const = default;
};
struct ForeignPackClicks {
  std::optional<ForeignIncludeChange> include;
  std::optional<ForeignParkToggle> park;
  bool operator==(const ForeignPackClicks&) const = default;
};

struct ManagerApp {
  AppState state;
  AppSettings settings;  // written whole after each change
  // False while an unusable settings file could not be moved aside: no save may replace it.
  bool settings_saving_allowed = true;
  std::optional<TextureHandle> qr_texture;    // the support card's QR code, uploaded on first use
  std::optional<TextureHandle> icon_texture;  // the top bar's icon, uploaded on first use
  // Decoded stage images by key and image digest; dropped on refresh and when a preview closes.
  std::map<std::string, TextureHandle> art_textures;
  // The keys, under the same form, of images that did not decode: a damaged image is tried once
  // instead of on every frame that shows it.
  std::set<std::string> undecodable_art;
  std::optional<ContactSheetView> contact_sheet;     // the contact-sheet modal while it is open
  std::deque<std::filesystem::path> pack_queue;       // stage packs waiting for their preview, oldest first
  std::optional<Receiver<JobMessage>> operation_rx;   // present exactly while a job runs
  // Present from the start until the catalog-fetch thread has reported or gone; never set again.
  std::optional<Receiver<VersionsFetched>> versions_rx;
  bool theme_installed = false;  // theme and fonts are installed in the drawing context
  // Draws for the headless renderer: no channels, dropped files, keys, dialogs or outside effects.
  bool render_only = false;
  AppServices services = default_app_services();

  // The operations the screens and the per-frame update call on the main thread. Each absorbs its
  // failures into the state it shows; while a job runs, those that would change the screen, the
  // game folder or ~mods do nothing.

  // The installation context of the current game folder; none while no game folder is known.
  std::optional<InstallManager> install_manager() const;
  // Brings the whole state in line with the disk: game, journal, installed stages, ~mods, screen.
  // While a job runs it does nothing, so the job's channel is closed before the refresh that
  // follows the job's outcome.
  void refresh();
  // Verifies a pack and shows what installing it would do, or why it cannot be installed.
  void prepare_pack_preview(std::filesystem::path pack_path);
  // Shows the legacy single-stage files that block an install of `pending_pack`.
  void show_legacy_conflict(std::optional<std::filesystem::path> pending_pack,
                            std::optional<std::string> pending_label);
  // Shows what removing an installed stage would do, or says why it cannot start.
  void prepare_remove_preview(const std::string& stage_id);
  // Ends a preview that failed for a reason the player must mend outside the program (a folder, a
  // disk, a damaged record): the pack queue is emptied, the notice added and the state refreshed,
  // which shows the stage list.
  void refuse_preview(const std::string& notice);
  // The file dialog for a stage pack, whose choice is previewed.
  void pick_pack_file();
  // The folder dialog for the game folder, whose valid choice is stored and refreshed.
  void locate_game_folder();
  // Whether the park and enable buttons of the foreign-pack list can be used now.
  bool foreign_pack_controls_enabled() const;
  // Applies what the foreign-pack list recorded in one frame: an include change alone when there is
  // one, else a park toggle while the game does not run; each saves what changed and refreshes.
  // Nothing happens for a draw-only object or while a job runs.
  void apply_foreign_pack_clicks(const ForeignPackClicks& clicks);
  // The texture of a stage image (a contact sheet), decoded and uploaded on first use and cached
  // under `key` together with the image's digest; none when the image cannot be decoded.
  std::optional<TextureHandle> load_stage_art_texture(std::string_view key, const SharedBytes& image);
  // Releases every cached stage image texture and forgets which images did not decode; the stage
  // rows upload theirs again when drawn.
  void drop_art_textures();
  // Leaves an action preview, the legacy conflict or a rejected pack (CANCEL, Esc): the pack queue
  // is emptied, the stage list shown and the preview's image textures released.
  void close_preview();
  // Writes the settings to "settings.json" of the data folder unless saving is not allowed; a
  // failure is ignored and the change stays in memory.
  void persist_settings();

  // Background jobs, the start and the per-frame update.
  RepaintWaker repaint_waker;  // called by every sending end, from any thread
  JobLauncher launch_job = start_detached_thread;

  // Builds the application object of the main window: settings, the initial state, the integrity
  // self-check's outcome, the catalog-fetch thread, the first refresh, then the packs of the command
  // line (the program's path first) and of the program folder, queued and the first previewed when
  // the stage list is usable. Fails only when the fetch thread cannot be started.
  static tl::expected<ManagerApp, std::string> create(std::span<const std::string> command_line,
                                                      AppServices services, StartOptions options);
  // Takes the oldest pack off the queue and previews it; nothing when the queue is empty.
  void preview_next_queued_pack();
  // A job runs while its channel's receiving end is held.
  bool job_running() const { return operation_rx.has_value(); }
  // Carries out a confirmed plan (a copy of the one on screen) on a worker thread: install or update
  // of its pack, or removal of its stage. Refused while a job runs, without a game folder, and for
  // an unverified install whose consent is not given; undecided foreign packs ask first.
  void start_operation(ActionPlan plan);
  // Rebuilds the merged registry container on a worker thread; refused while a job runs or without
  // a game folder. Its callers ask about undecided foreign packs first.
  void start_registry_rebuild();
  // One frame: takes what the background threads sent, the dropped files and the keys, then calls
  // the drawer's steps in order. Never waits.
  FrameResult update(const FrameInput& input, FrameDrawer& drawer);
};

}  // namespace kdx
