#pragma once

// The application object of the main window: the state it draws and what it keeps beside it.

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/frame.hpp"
#include "app/jobs/channel.hpp"
#include "app/jobs/job_launcher.hpp"
#include "app/settings/settings.hpp"
#include "app/state/app_state.hpp"
#include "app/state/shared_bytes.hpp"
#include "app/texture.hpp"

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

struct ManagerApp {
  AppState state;
  AppSettings settings;  // written whole after each change
  std::optional<TextureHandle> qr_texture;    // the support card's QR code, uploaded on first use
  std::optional<TextureHandle> icon_texture;  // the top bar's icon, uploaded on first use
  std::map<std::string, TextureHandle> art_textures;  // decoded stage images by key; never removed
  std::optional<ContactSheetView> contact_sheet;     // the contact-sheet modal while it is open
  std::deque<std::filesystem::path> pack_queue;       // stage packs waiting for their preview, oldest first
  std::optional<Receiver<JobMessage>> operation_rx;   // present exactly while a job runs
  // Present from the start until the catalog-fetch thread has reported or gone; never set again.
  std::optional<Receiver<VersionsFetched>> versions_rx;
  bool theme_installed = false;  // theme and fonts are installed in the drawing context
  // Draws for the headless renderer: no channels, dropped files, keys, dialogs or outside effects.
  bool render_only = false;

  // Background jobs, the start and the per-frame update.
  RepaintWaker repaint_waker;  // called by every sending end, from any thread
  JobLauncher launch_job = start_detached_thread;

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
