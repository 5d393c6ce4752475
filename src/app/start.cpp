#include <set>

#include "app/settings/versions_catalog.hpp"
#include "app/settings/versions_fetch.hpp"
#include "app/start_packs.hpp"
#include "app/state/manager_app.hpp"

namespace kdx {

namespace {

// Packs given at start are previewed only on a stage list that can take them.
bool can_queue_start_packs(const AppState& state) {
  return std::holds_alternative<Screen::Stages>(state.screen) && state.game_root && !state.game_running &&
         !state.competing_registry && !state.game_build_mismatch;
}

// The stage ids of the installed records that read; none when they cannot be listed.
std::set<std::string> installed_stage_ids(const ManagerApp& app) {
  std::set<std::string> ids;
  auto manager = app.install_manager();
  if (!manager) return ids;
  auto list = manager->list_installed_records();
  if (!list) return ids;
  for (const auto& record : list->records) ids.insert(record.manifest.stage_id);
  return ids;
}

// Starts the one download of the catalogs; the thread owns copies of what it needs and reports its
// end over the fetch channel.
tl::expected<void, std::string> start_catalog_fetch(ManagerApp& app) {
  auto channel = make_channel<VersionsFetched>(app.repaint_waker);
  app.versions_rx = std::move(channel.receiver);
  auto fetch = [source = app.services.trust_source, trust_folder = app.services.data_dir / "trust",
                cache_path = versions_cache_path(app.services.data_dir),
                sender = std::move(channel.sender)]() mutable {
    fetch_versions_job(source, trust_folder, cache_path, [&sender] { sender.send(VersionsFetched{}); });
  };
  return app.launch_job(shareable_work(std::move(fetch)));
}

}  // namespace

tl::expected<ManagerApp, std::string> ManagerApp::create(std::span<const std::string> command_line,
                                                         AppServices services, StartOptions options) {
  ManagerApp app;
  app.services = std::move(services);
  app.repaint_waker = std::move(options.repaint_waker);
  app.launch_job = std::move(options.launch_job);
  app.state = AppState::initial();
  if (!options.self_check) {
    app.state.screen = Screen::IntegrityCheckFailed{options.self_check.error()};
    return app;
  }
  // Loaded only where its notice can be shown: an unusable file is moved aside while loading.
  LoadedSettings loaded = load_settings_file(settings_path(app.services.data_dir), *app.services.install.file_ops);
  app.settings = std::move(loaded.settings);
  app.settings_saving_allowed = loaded.saving_allowed;
  app.state.status_notice = std::move(loaded.notice);
  if (!start_catalog_fetch(app)) return tl::unexpected(std::string(kThreadStartFailed));
  app.refresh();
  // What failed or interrupted operations of earlier runs left in the data folder goes here, once,
  // not at every refresh: each time the lock is taken, an operation another instance begins at
  // that moment is refused.
  if (auto manager = app.install_manager()) manager->discard_leftovers(*app.services.install.file_ops);
  if (!can_queue_start_packs(app.state)) return app;

  const StartPacks packs = collect_start_packs(command_line, options.program_folder);
  const auto installed = packs.folder_packs.empty() ? std::set<std::string>{} : installed_stage_ids(app);
  for (auto& path : start_queue(packs, installed)) app.pack_queue.push_back(std::move(path));
  app.preview_next_queued_pack();
  return app;
}

}  // namespace kdx
